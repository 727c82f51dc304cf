// CPU time of the calling thread: the benchmarks' programs and clients run beside a
// simulated sensor with a thread of its own, whose work is not theirs.
#pragma once

#include <ctime>

inline double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}
