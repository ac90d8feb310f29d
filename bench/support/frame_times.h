#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace norvel::bench {

// Times of one kind of step (a frame, a key press, a rebuild) in milliseconds, and the figures
// the benchmarks print of them; each figure of no times is 0.
struct FrameTimes {
  std::vector<double> ms;

  // The time below which the share `p` (0..1) of the steps lies.
  double percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
  double total() const {
    double sum = 0;
    for (double v : ms) sum += v;
    return sum;
  }
  double mean() const { return ms.empty() ? 0 : total() / static_cast<double>(ms.size()); }
  // Steps a second, had they followed one another without a pause.
  double fps() const { return total() <= 0 ? 0 : 1000.0 * static_cast<double>(ms.size()) / total(); }
};

}  // namespace norvel::bench
