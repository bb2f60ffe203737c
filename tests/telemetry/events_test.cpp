/*
 * Checks that each report function turns into a record for the registered client, but only between
 * SetClient and Stop. The table and fields of each report are fixed by the expected lines.
 * KeepingClient flattens every record it gets into one text line, so the whole sequence is
 * compared in a single assertion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "telemetry/client_center.h"
#include "telemetry/events.h"

namespace {

// Keeps every record it is asked to send as "table:name=value,...".
class KeepingClient : public kis::telvo::ClientBase {
 public:
  // Holds a reference, so the vector must outlive the client that the center takes over.
  explicit KeepingClient(std::vector<std::string>& sent) : sent_(sent) {}
  bool Send(const TelvoRecord& record) override {
    std::string line = std::to_string(record.TableId()) + ":";
    for (const TelvoField& field : record.Fields())
      line += std::string(field.name.begin(), field.name.end()) + "=" +
              std::to_string(field.value) + ",";
    sent_.push_back(line);
    return true;
  }
  bool SendRows(const std::vector<std::string>&) override { return false; }

 private:
  std::vector<std::string>& sent_;
};

}  // namespace

TEST(InterfaceEvents, ReachTheDispatcherOnlyWhileItRuns) {
  std::vector<std::string> sent;
  ReportMainInit();  // before a client is registered: dropped
  GetClientCenter()->SetClient(std::make_unique<KeepingClient>(sent));
  ReportMainInit();
  ReportMainFunc(1);
  ReportMainFunc(2);
  // ReportSpecSelected reads this global; the fourth expected line carries it as temp=42.
  g_lastReportedSpecId = 42;
  ReportSpecSelected();
  ReportProcessResult(true, 0);
  ReportProcessResult(false, 2);
  GetClientCenter()->Stop();
  ReportMainFunc(2);  // after Stop: dropped
  GetClientCenter()->Stop();

  const std::vector<std::string> expected = {
      "183:show=20,func=0,ver=3,temp=0,",
      "183:show=20,func=1,ver=3,temp=0,",
      "183:show=20,func=2,ver=3,temp=0,",
      "183:show=20,func=0,ver=3,temp=42,",
      "169:egid=202,result=1,rate=0,level=0,ver=6,",
      "169:egid=202,result=2,rate=0,level=2,ver=6,",
  };
  EXPECT_EQ(sent, expected);
}
