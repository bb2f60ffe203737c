#pragma once
// Background jobs on threads kept from earlier jobs. Under Wine a new thread
// takes 5-15 ms to begin running, a good part of a short task's wait.

#include <cstddef>
#include <functional>

// Runs `job` on a kept thread that has nothing to do, or on a new thread when
// every kept thread is busy: a job never waits for another. Returns at once.
// What the job captured is released when it returns.
void RunDetached(std::function<void()> job);

// How many kept threads wait for a job now.
size_t IdleWorkerThreads();
