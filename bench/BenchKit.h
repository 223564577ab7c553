#pragma once
// Small helpers of the latency benchmarks.
#include <algorithm>
#include <chrono>
#include <vector>

namespace BenchKit {

// Now on the system clock in ms since the epoch, with its fraction: the HTTPS double's clock.
inline double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace BenchKit
