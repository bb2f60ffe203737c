#pragma once
// The process-wide telemetry dispatcher: posts are queued and sent by one
// worker thread, each record tried up to three times.
//
// Lock order: the client mutex before the queue mutex. The worker takes only
// the queue mutex and never holds it while sending. Stop drains the queue
// within one total time budget, so a dead or stalled collector cannot hold
// the process at exit.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "telemetry/client.h"
#include "telemetry/record.h"

namespace kis::telvo {

class ClientCenter {
 public:
  // The time Stop grants the worker for everything still queued.
  static constexpr std::chrono::seconds kStopBudget{5};

  ClientCenter() = default;
  ClientCenter(const ClientCenter&) = delete;
  ClientCenter& operator=(const ClientCenter&) = delete;
  ~ClientCenter() { Stop(); }

  // Takes the client unless one is installed already (then it is destroyed).
  void SetClient(std::unique_ptr<ClientBase> client);
  // Dropped silently when no client is installed.
  void Post(TelvoRecord&& record);
  void Stop();

 private:
  enum State { kIdle = 0, kRunning = 1, kStopping = 3 };

  void EnsureWorker();
  void StopWorker();
  bool WaitForWork();
  void Run();
  void SendBatch(const std::vector<TelvoRecord>& batch);

  std::mutex clientMutex_;
  bool started_ = false;
  std::unique_ptr<ClientBase> client_;
  int retries_ = 0;
  std::thread worker_;

  std::mutex queueMutex_;
  int state_ = kIdle;
  std::vector<TelvoRecord> queue_;
  std::condition_variable wakeUp_;
};

}  // namespace kis::telvo

// Created on first use; lives for the whole process.
kis::telvo::ClientCenter* GetClientCenter();
// Installs the product's client in the dispatcher.
void RegisterTelvoClient();
