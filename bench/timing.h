#pragma once
// Wall-clock timing and summaries for the benchmark programs.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/paths.h"

namespace bench {

inline double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double NowSeconds() {
    return NowMs() / 1000.0;
}

// The benchmark program's own folder, which stands in for the launcher's.
inline std::string LauncherFolder() {
    char folder[kPathCapacity];
    return GetModuleDir(folder) ? std::string(folder) : std::string();
}

struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Summary Summarize(std::vector<double> samples) {
    Summary s;
    if (samples.empty()) {
        return s;
    }
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

inline void Print(const char* label, const Summary& s, size_t runs, const char* unit = "ms") {
    printf("  %-34s median %7.1f %s   min %7.1f   max %7.1f   (%zu runs)\n", label, s.median, unit,
           s.min, s.max, runs);
}

}  // namespace bench
