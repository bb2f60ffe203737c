/*
 * Runs the real TelvoClient, alone or behind a ClientCenter, against a local CollectorProcess that
 * logs each request, its body check and each decoded row. ExeDataDir supplies the data folder
 * whose vemo.ini points the client at the collector's port. The tests check that each request
 * carries the public row before the event row and that only the collector's reply decides a send.
 * They also check retries, stops bounded even with a dead or silent collector, and which settings
 * values are accepted as the collector's host.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "telemetry/client_center.h"
#include "telemetry/telvo_client.h"
#include "test_support.h"

using kis::telvo::ClientCenter;
using Clock = std::chrono::steady_clock;

namespace {

TelvoRecord MainEvent(int func) {
  TelvoRecord record(kPicmorvMainSchema);
  record.SetInt(L"show", 20);
  record.SetInt(L"func", func);
  record.SetInt(L"ver", 3);
  return record;
}

// A live client against `collector`, reading its address from data\vemo.ini.
std::unique_ptr<kmorv::TelvoClient> ClientFor(const ExeDataDir& data, unsigned port) {
  // The settings are written before the client is built, so the client reads the collector's port
  // when it is created.
  data.PointAtCollector(port);
  return std::make_unique<kmorv::TelvoClient>();
}

// The event rows (the public row is checked once, in the first test).
std::vector<std::string> EventRows(const CollectorProcess& collector) {
  std::vector<std::string> rows;
  for (const std::string& row : collector.Rows()) {
    // rfind at position 0 is a prefix test; rows starting "row 1 " are the public row and are
    // skipped.
    if (row.rfind("row 1 ", 0) != 0)
      rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(Collector, QueueIsDrainedAtStop) {
  ExeDataDir data;
  CollectorProcess collector;
  ClientCenter center;
  center.SetClient(ClientFor(data, collector.Port()));
  center.Post(MainEvent(1));
  center.Post(MainEvent(2));
  TelvoRecord result(kXiaoguoSchema);
  result.SetInt(L"egid", 202);
  result.SetInt(L"result", 2);
  result.SetInt(L"level", 7);
  result.SetInt(L"ver", 6);
  center.Post(std::move(result));
  center.Stop();

  std::vector<std::string> log = collector.Log();
  // Three records sent one per request, each logging four lines: request, body check, public row
  // and event row, so 12 lines.
  ASSERT_EQ(log.size(), 12u);
  for (size_t request = 0; request < 3; ++request) {
    EXPECT_EQ(log[request * 4], "request " + std::to_string(request) + " path=/c/v2/");
    EXPECT_EQ(log[request * 4 + 1], "body ok rows=2");
    EXPECT_EQ(log[request * 4 + 2].rfind("row 1 uuid=", 0), 0u) << "public row first";
  }
  // Fields never set come out as 0, such as temp here and rate below.
  EXPECT_EQ(log[3], "row 183 show=20 func=1 ver=3 temp=0");
  EXPECT_EQ(log[7], "row 183 show=20 func=2 ver=3 temp=0");
  EXPECT_EQ(log[11], "row 169 egid=202 result=2 rate=0 level=7 ver=6");
}

TEST(Collector, RepliesDecideTheSend) {
  struct Case {
    const char* name;
    const wchar_t* arguments;
    bool sent;
  };
  const Case cases[] = {
      {"accepted", L"--mode ok", true},
      {"framed with its CRC", L"--mode framed", true},
      {"status 500 with an accepting body", L"--mode status500", true},
      {"refused", L"--mode reject", false},
      {"framed with a wrong CRC", L"--mode badcrc", false},
      {"not UTF-8", L"--mode notutf8", false},
      {"accepting text in an overlong reply", L"--mode huge", false},
  };
  ExeDataDir data;
  for (const Case& c : cases) {
    CollectorProcess collector(c.arguments);
    auto client = ClientFor(data, collector.Port());
    // Every case logs the event row, so the collector got the record even when the send counts as
    // failed; only the reply decides the result.
    EXPECT_EQ(client->Send(MainEvent(1)), c.sent) << c.name;
    EXPECT_EQ(EventRows(collector), std::vector<std::string>{"row 183 show=20 func=1 ver=3 temp=0"})
        << c.name;
  }
}

TEST(Collector, RetriesThenMovesOn) {
  struct Case {
    const char* name;
    const wchar_t* arguments;
    size_t requests;
  };
  // Two records: the first meets the refusals, the second follows.
  const Case cases[] = {
      {"accepted at the third attempt", L"--reject-first 2", 4},
      {"dropped after three attempts", L"--reject-first 3", 4},
      {"slow but in time", L"--delay-ms 300", 2},
  };
  ExeDataDir data;
  for (const Case& c : cases) {
    CollectorProcess collector(c.arguments);
    ClientCenter center;
    center.SetClient(ClientFor(data, collector.Port()));
    center.Post(MainEvent(1));
    center.Post(MainEvent(2));
    center.Stop();
    std::vector<std::string> rows = EventRows(collector);
    ASSERT_EQ(rows.size(), c.requests) << c.name;
    // Every row but the last belongs to the first record's attempts.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      EXPECT_EQ(rows[i], "row 183 show=20 func=1 ver=3 temp=0") << c.name;
    EXPECT_EQ(rows.back(), "row 183 show=20 func=2 ver=3 temp=0") << c.name;
  }
}

TEST(Collector, StopIsBoundedWithoutACollector) {
  struct Case {
    const char* name;
    bool stalled;  // accepts and never answers; otherwise nothing listens
  };
  const Case cases[] = {{"dead", false}, {"stalled", true}};
  ExeDataDir data;
  for (const Case& c : cases) {
    std::unique_ptr<CollectorProcess> collector;
    unsigned port = 0;
    {
      // The probe shuts down when this block ends, leaving a port where nothing should listen.
      CollectorProcess probe;  // a port that was free a moment ago
      port = probe.Port();
    }
    if (c.stalled) {
      collector = std::make_unique<CollectorProcess>(L"--mode silent");
      port = collector->Port();
    }
    ClientCenter center;
    center.SetClient(ClientFor(data, port));
    for (int func = 1; func <= 5; ++func)
      center.Post(MainEvent(func));
    auto start = Clock::now();
    center.Stop();
    auto took = Clock::now() - start;
    // Two seconds over the budget allow for connection attempts that are already under way.
    EXPECT_LT(took, ClientCenter::kStopBudget + std::chrono::seconds(2)) << c.name;
    if (collector) {
      EXPECT_FALSE(collector->Log().empty()) << "the stalled collector was reached";
    }
  }
}

// A send already waiting on a collector that never answers ends at the stop's
// deadline, not at the 20 s transfer limit, so the program's end is not held.
TEST(Collector, StopEndsASendUnderWay) {
  ExeDataDir data;
  CollectorProcess collector(L"--mode silent");
  ClientCenter center;
  center.SetClient(ClientFor(data, collector.Port()));
  center.Post(MainEvent(1));
  // Polls in 10 ms steps for up to 20 s until the request has reached the silent collector.
  for (int waited = 0; collector.Log().empty() && waited < 20000; waited += 10)
    Sleep(10);
  ASSERT_FALSE(collector.Log().empty()) << "the collector was not reached";
  auto start = Clock::now();
  center.Stop();
  // Far from both: the budget ends it after about 5 s, the limit after about 20 s.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(13));
}

TEST(Collector, HttpPostWithNothingListening) {
  unsigned port = 0;
  {
    CollectorProcess probe;
    port = probe.Port();
  }
  std::string reply;
  auto start = Clock::now();
  // The length argument keeps the embedded NUL, giving a two-byte body.
  EXPECT_FALSE(kis::telvo::HttpPost(L"http://127.0.0.1:" + std::to_wstring(port) + L"/c/v2/",
                                    std::string("\0x", 2), reply));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

TEST(Collector, SendRowsPutsThePublicRowFirst) {
  ExeDataDir data;
  CollectorProcess collector;
  auto client = ClientFor(data, collector.Port());
  std::string first, second;
  SerializeRow(MainEvent(5), first);
  SerializeRow(MainEvent(6), second);
  EXPECT_TRUE(client->SendRows({first, second}));
  std::vector<std::string> log = collector.Log();
  // One request: request line, body check with rows=3, public row, then the two given rows.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "body ok rows=3");
  EXPECT_EQ(log[2].rfind("row 1 uuid=", 0), 0u);
  EXPECT_EQ(log[3], "row 183 show=20 func=5 ver=3 temp=0");
  EXPECT_EQ(log[4], "row 183 show=20 func=6 ver=3 temp=0");
}

TEST(Collector, AddressFromTheSettings) {
  struct Case {
    const char* name;
    const char* ini;  // data\vemo.ini, or none
    const wchar_t* url;
  };
  // A host is taken only as a bare name or name:port; an absent value, or one with a path, query
  // or user part, falls back to the built-in URL.
  const Case cases[] = {
      {"no settings file", nullptr, L"http://telvo.lumidor.com/c/v2/"},
      {"no host", "[telemetry]\r\n", L"http://telvo.lumidor.com/c/v2/"},
      {"host and port", "[telemetry]\r\nhost=127.0.0.1:8080\r\n", L"http://127.0.0.1:8080/c/v2/"},
      {"host name", "[telemetry]\r\nhost=stats.example.org\r\n", L"http://stats.example.org/c/v2/"},
      {"a path is no host", "[telemetry]\r\nhost=evil.org/x?y=\r\n",
       L"http://telvo.lumidor.com/c/v2/"},
      {"user part is no host", "[telemetry]\r\nhost=a@evil.org\r\n",
       L"http://telvo.lumidor.com/c/v2/"},
  };
  for (const Case& c : cases) {
    ExeDataDir data;
    if (c.ini != nullptr)
      data.Write(L"vemo.ini", c.ini);
    EXPECT_EQ(ReadCollectorUrl(), c.url) << c.name;
  }
}
