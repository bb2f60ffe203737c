/*
 * Tests ClientCenter's dispatching with a FakeClient that writes every send attempt into a shared
 * Journal, so each test can compare the attempt sequence with what it expects. The tests expect
 * records posted before SetClient or after Stop to be dropped. They also expect a record to be
 * tried at most three times before the next one, the first client to be kept and a later one
 * destroyed, and a client set after Stop to start dispatch again. Records posted from many threads
 * must be sent once each, and Stop must return within ClientCenter::kStopBudget even when a send
 * stalls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "telemetry/client_center.h"

using kis::telvo::ClientCenter;

namespace {

// What a fake client saw: the "temp" value of every attempt, in order.
struct Journal {
  // Guards both attempts and destroyed, since the dispatcher thread writes them while the test
  // thread reads them.
  std::mutex mutex;
  std::vector<int64_t> attempts;
  // Counts FakeClient destructions, so a test can tell when the center released its client.
  int destroyed = 0;

  // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
  std::vector<int64_t> Attempts() {
    std::lock_guard<std::mutex> lock(mutex);
    return attempts;
  }
};

class FakeClient : public kis::telvo::ClientBase {
 public:
  // `accept` decides an attempt from the record's temp value and the
  // attempt's number for that record (1, 2, ...).
  FakeClient(std::shared_ptr<Journal> journal, std::function<bool(int64_t, int)> accept)
      : journal_(std::move(journal)), accept_(std::move(accept)) {}
  ~FakeClient() override {
    std::lock_guard<std::mutex> lock(journal_->mutex);
    ++journal_->destroyed;
  }
  bool Send(const TelvoRecord& record) override {
    // Index 3 is read as temp; the collector rows list the main schema's fields as show, func,
    // ver, temp.
    int64_t temp = record.Fields()[3].value;
    int attempt = 0;
    {
      std::lock_guard<std::mutex> lock(journal_->mutex);
      journal_->attempts.push_back(temp);
      // The attempt number is how often this temp has been seen, this attempt included: the second
      // send of temp 2 gives 2. This only holds because every test posts distinct temps.
      for (int64_t seen : journal_->attempts)
        attempt += seen == temp;
    }
    return accept_(temp, attempt);
  }
  bool SendRows(const std::vector<std::string>&) override { return false; }

 private:
  std::shared_ptr<Journal> journal_;
  std::function<bool(int64_t, int)> accept_;
};

// Builds a main-schema record with only temp set, so temp alone identifies it in the Journal.
TelvoRecord Event(int temp) {
  TelvoRecord record(kPicmorvMainSchema);
  record.SetInt(L"temp", temp);
  return record;
}

}  // namespace

TEST(ClientCenter, SendsAndRetries) {
  struct Case {
    const char* name;
    std::function<bool(int64_t, int)> accept;
    std::vector<int64_t> expected;  // attempts for records 1, 2, 3
  };
  // Third case: temp 2 is refused at attempt 1 and accepted at attempt 2, giving 1, 2, 2, 3. The
  // second case shows three attempts per record, after which the next record follows.
  const Case cases[] = {
      {"all accepted, in order", [](int64_t, int) { return true; }, {1, 2, 3}},
      {"always failing: three attempts each",
       [](int64_t, int) { return false; },
       {1, 1, 1, 2, 2, 2, 3, 3, 3}},
      {"second attempt succeeds, the next record follows",
       [](int64_t temp, int attempt) { return temp != 2 || attempt == 2; },
       {1, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    auto journal = std::make_shared<Journal>();
    ClientCenter center;
    // No client exists yet, so 99 must never show up in any expected list.
    center.Post(Event(99));  // before a client: dropped
    center.SetClient(std::make_unique<FakeClient>(journal, c.accept));
    for (int temp = 1; temp <= 3; ++temp)
      center.Post(Event(temp));
    center.Stop();
    EXPECT_EQ(journal->Attempts(), c.expected) << c.name;
    // Stop must have released the one client exactly once.
    EXPECT_EQ(journal->destroyed, 1) << c.name;
    center.Post(Event(4));  // after Stop: dropped
    // A second Stop must change nothing and must not fail.
    center.Stop();
    EXPECT_EQ(journal->Attempts(), c.expected) << c.name;
  }
}

TEST(ClientCenter, KeepsTheFirstClient) {
  auto first = std::make_shared<Journal>();
  auto second = std::make_shared<Journal>();
  ClientCenter center;
  center.Stop();  // never started: nothing happens
  center.SetClient(std::make_unique<FakeClient>(first, [](int64_t, int) { return true; }));
  center.SetClient(std::make_unique<FakeClient>(second, [](int64_t, int) { return true; }));
  // The second client is destroyed at once, before any record could reach it.
  EXPECT_EQ(second->destroyed, 1);
  center.Post(Event(1));
  center.Stop();
  EXPECT_EQ(first->Attempts(), std::vector<int64_t>{1});
  EXPECT_TRUE(second->Attempts().empty());

  // A client set after Stop starts the dispatcher anew.
  center.SetClient(std::make_unique<FakeClient>(second, [](int64_t, int) { return true; }));
  center.Post(Event(2));
  center.Stop();
  EXPECT_EQ(second->Attempts(), std::vector<int64_t>{2});
}

TEST(ClientCenter, ConcurrentPostsAndStop) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 40;
  auto journal = std::make_shared<Journal>();
  ClientCenter center;
  center.SetClient(std::make_unique<FakeClient>(journal, [](int64_t, int) {
    std::this_thread::yield();
    return true;
  }));

  // Posts from many threads while the worker sends: every record once.
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // Temps t*1000+i never collide across threads, so duplicates and losses can be told apart.
    posters.emplace_back([&center, t] {
      for (int i = 0; i < kPerThread; ++i)
        center.Post(Event(t * 1000 + i));
    });
  }
  for (std::thread& poster : posters)
    poster.join();
  posters.clear();

  // More posts racing Stop: each is either sent once or dropped.
  std::atomic<bool> go{false};
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&center, &go, t] {
      while (!go)
        std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i)
        center.Post(Event(100000 + t * 1000 + i));
    });
  }
  // Releasing the posters just before Stop makes their posts overlap the shutdown.
  go = true;
  center.Stop();
  for (std::thread& poster : posters)
    poster.join();
  // Stop again after the racing posts, since some may have landed after the first Stop returned.
  center.Stop();

  std::vector<int64_t> attempts = journal->Attempts();
  std::set<int64_t> unique(attempts.begin(), attempts.end());
  // A set smaller than the vector means some temp was attempted twice.
  EXPECT_EQ(unique.size(), attempts.size()) << "a record was sent twice";
  // Only the first-phase records must all arrive; the racing ones may be dropped.
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i)
      EXPECT_EQ(unique.count(t * 1000 + i), 1u) << "record " << t * 1000 + i << " was lost";
  }
}

TEST(ClientCenter, StopBudgetEndsSending) {
  // A client whose sends hold until the deadline, as a stalled collector does.
  class StalledClient : public kis::telvo::ClientBase {
   public:
    explicit StalledClient(std::atomic<int>& calls) : calls_(calls) {}
    bool Send(const TelvoRecord&) override {
      ++calls_;
      // DeadlinePassed comes from ClientBase; this send returns only once it reports true.
      while (!DeadlinePassed())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return false;
    }
    bool SendRows(const std::vector<std::string>&) override { return false; }

   private:
    std::atomic<int>& calls_;
  };
  std::atomic<int> calls{0};
  ClientCenter center;
  center.SetClient(std::make_unique<StalledClient>(calls));
  for (int temp = 1; temp <= 5; ++temp)
    center.Post(Event(temp));
  auto start = std::chrono::steady_clock::now();
  center.Stop();
  auto took = std::chrono::steady_clock::now() - start;
  // One second of slack over the budget absorbs thread start-up and the 10 ms polling.
  EXPECT_LT(took, ClientCenter::kStopBudget + std::chrono::seconds(1));
  // The first send holds until the deadline, so the other four records never reach Send.
  EXPECT_EQ(calls, 1) << "records left after the budget are dropped";
}
