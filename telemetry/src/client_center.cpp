/*
 * Sends posted telemetry records through one client on a background worker thread. SetClient
 * installs the client and marks the center started, Post starts the worker on first use and queues
 * records, and Stop sets a deadline, joins the worker and clears everything. clientMutex_
 * serialises those three calls, while queueMutex_ guards queue_ and state_, which the worker
 * shares.
 */
#include "telemetry/client_center.h"

#include "telemetry/telvo_client.h"

namespace kis::telvo {

namespace {
// Each record gets up to three Send calls: attempt 0 plus two retries.
constexpr int kRetriesWhileStarted = 2;
}

void ClientCenter::SetClient(std::unique_ptr<ClientBase> client) {
  std::lock_guard<std::mutex> lock(clientMutex_);
  // While started, a new client is dropped, so Stop must run before replacing it.
  if (started_ || !client)
    return;
  client_ = std::move(client);
  retries_ = kRetriesWhileStarted;
  started_ = true;
}

void ClientCenter::Post(TelvoRecord&& record) {
  std::lock_guard<std::mutex> lock(clientMutex_);
  if (!started_)
    return;
  EnsureWorker();
  std::lock_guard<std::mutex> queueLock(queueMutex_);
  queue_.push_back(std::move(record));
  wakeUp_.notify_one();
}

void ClientCenter::Stop() {
  std::lock_guard<std::mutex> lock(clientMutex_);
  if (!started_)
    return;
  // Set before joining, so the draining worker gives up once the stop budget runs out.
  client_->SetDeadline(Clock::now() + kStopBudget);
  StopWorker();
  client_.reset();
  retries_ = 0;
  {
    std::lock_guard<std::mutex> queueLock(queueMutex_);
    queue_.clear();
  }
  started_ = false;
}

void ClientCenter::EnsureWorker() {
  if (worker_.joinable())
    return;
  {
    std::lock_guard<std::mutex> queueLock(queueMutex_);
    state_ = kRunning;
  }
  worker_ = std::thread(&ClientCenter::Run, this);
}

void ClientCenter::StopWorker() {
  if (!worker_.joinable())
    return;
  {
    std::lock_guard<std::mutex> queueLock(queueMutex_);
    state_ = kStopping;
    wakeUp_.notify_one();
  }
  worker_.join();
  worker_ = std::thread();
  std::lock_guard<std::mutex> queueLock(queueMutex_);
  state_ = kIdle;
}

bool ClientCenter::WaitForWork() {
  std::unique_lock<std::mutex> lock(queueMutex_);
  if (state_ == kRunning && queue_.empty())
    wakeUp_.wait(lock);
  // Once stopping, this stays true while the queue is non-empty, so queued records drain before
  // Run ends.
  return state_ == kRunning || !queue_.empty();
}

void ClientCenter::Run() {
  while (WaitForWork()) {
    std::vector<TelvoRecord> batch;
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      batch.swap(queue_);
    }
    SendBatch(batch);
  }
}

void ClientCenter::SendBatch(const std::vector<TelvoRecord>& batch) {
  // The client and retries change only while no worker exists.
  for (const TelvoRecord& record : batch) {
    for (int attempt = 0; attempt <= retries_; ++attempt) {
      if (client_->DeadlinePassed())
        return;  // the stop budget is spent: what is left is dropped
      if (client_->Send(record))
        break;
    }
  }
}

}  // namespace kis::telvo

kis::telvo::ClientCenter* GetClientCenter() {
  // Created once, thread-safely, on the first call and not deleted here.
  static kis::telvo::ClientCenter* center = new kis::telvo::ClientCenter();
  return center;
}

void RegisterTelvoClient() {
  GetClientCenter()->SetClient(std::make_unique<kmorv::TelvoClient>());
}
