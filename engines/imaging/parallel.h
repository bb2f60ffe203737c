#pragma once
// A few worker threads made once per process, for loops whose iterations are
// independent (rows of a filter, columns, output rows of a convolution). Each
// iteration computes exactly what it would on one thread, so results do not
// depend on the number of workers.
#include <functional>

namespace imaging {

// Runs body(begin, end) over [0, count) split into contiguous ranges of at
// least grain iterations, on the caller and the workers; returns when all are
// done, throwing the first exception a range threw. Nested calls run on the
// calling thread.
void ParallelFor(int count, int grain, const std::function<void(int, int)>& body);

// Workers besides the caller (at most 3; 0 runs everything on the caller, for
// tests to compare); returns the number before.
int SetWorkers(int workers);

}  // namespace imaging
