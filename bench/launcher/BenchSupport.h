#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Shared pieces of the launcher benchmark.
namespace bench {

using Clock = std::chrono::steady_clock;

// Median of the samples (sorted in place); the samples must not be empty.
inline double median(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whole-process figures: a start through the launcher against a direct start of the runtime.
void measureProcessCost(const std::filesystem::path& scratch, int runs);

// Time to build the options record from configuration files of the given line counts.
void measureConfigReadCost(const std::filesystem::path& scratch,
                           const std::vector<int>& lineCounts);

}  // namespace bench
