#pragma once
// Wall-clock timing and summaries for the benchmark programs.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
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

// How far the ratio of two series' medians moves from the runs' noise
// alone: the middle 95 % of that ratio over 2,000 resamplings of both
// series, each drawn with replacement from its runs. The seed is fixed, so
// the same runs give the same interval. A goal line whose interval holds
// the goal on both sides says nothing either way about the goal.
struct Interval {
    double low = 0;
    double high = 0;
};

inline Interval RatioOfMediansInterval(const std::vector<double>& numerator,
                                       const std::vector<double>& denominator) {
    constexpr int kResamplings = 2000;
    Interval interval;
    if (numerator.empty() || denominator.empty()) {
        return interval;
    }
    std::mt19937 random(20240531u);
    std::vector<double> ratios;
    std::vector<double> drawn;
    for (int i = 0; i < kResamplings; ++i) {
        double medians[2];
        const std::vector<double>* series[2] = {&numerator, &denominator};
        for (int s = 0; s < 2; ++s) {
            std::uniform_int_distribution<size_t> pick(0, series[s]->size() - 1);
            drawn.clear();
            for (size_t k = 0; k < series[s]->size(); ++k) {
                drawn.push_back((*series[s])[pick(random)]);
            }
            medians[s] = Summarize(drawn).median;
        }
        ratios.push_back(medians[0] / medians[1]);
    }
    std::sort(ratios.begin(), ratios.end());
    interval.low = ratios[kResamplings / 40];
    interval.high = ratios[kResamplings - 1 - kResamplings / 40];
    return interval;
}

inline void Print(const char* label, const Summary& s, size_t runs, const char* unit = "ms") {
    printf("  %-34s median %7.1f %s   min %7.1f   max %7.1f   (%zu runs)\n", label, s.median, unit,
           s.min, s.max, runs);
}

}  // namespace bench
