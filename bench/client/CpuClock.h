// The clock the client benchmarks time with: CPU time of the calling thread, because the machine is
// shared and wall time would count other people's work.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

struct CpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<CpuClock>;
    static constexpr bool is_steady = true;
    static time_point now()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

inline double secondsSince(CpuClock::time_point start)
{
    return std::chrono::duration<double>(CpuClock::now() - start).count();
}
