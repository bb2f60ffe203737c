#pragma once
// Turning one record into an HTTP POST: the body is the public row followed by
// the record's row; the collector's reply decides success.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "telemetry/record.h"

namespace kis::telvo {

using Clock = std::chrono::steady_clock;

class ClientBase {
 public:
  virtual bool Send(const TelvoRecord& record) = 0;
  virtual bool SendRows(const std::vector<std::string>& rows) = 0;
  // Destroyed through this interface by the dispatcher.
  virtual ~ClientBase() = default;

  // Sending stops once the deadline has passed, a transfer under way included;
  // set by the dispatcher when it is stopped, read by the sending thread.
  void SetDeadline(Clock::time_point deadline) {
    deadline_.store(deadline.time_since_epoch().count());
  }
  Clock::time_point Deadline() const {
    return Clock::time_point(Clock::duration(deadline_.load()));
  }
  bool DeadlinePassed() const { return Clock::now() >= Deadline(); }

 private:
  std::atomic<Clock::rep> deadline_{Clock::time_point::max().time_since_epoch().count()};
};

class LocalClient : public ClientBase {
 public:
  bool Send(const TelvoRecord& record) override;
  bool SendRows(const std::vector<std::string>& rows) override;

 protected:
  virtual const wchar_t* GetUrl() = 0;
  virtual bool FillPublicRow(TelvoRecord& row) = 0;
  virtual bool BuildBody(const std::vector<std::string>& rows, std::string& body) = 0;
  virtual bool CheckResponse(const std::string& reply) = 0;

 private:
  bool Post();

  TelvoRecord publicRow_;
  std::vector<std::string> rows_;
};

// POSTs `body` to `url` and collects the reply whatever the HTTP status; false
// on any transfer failure, after 20 seconds, once the deadline has passed, or
// when the reply passes 64 KiB. `deadline` (none: no deadline) is asked again
// while the transfer runs, so one brought forward ends a transfer under way.
bool HttpPost(const std::wstring& url, const std::string& body, std::string& reply,
              const std::function<Clock::time_point()>& deadline = {});

}  // namespace kis::telvo
