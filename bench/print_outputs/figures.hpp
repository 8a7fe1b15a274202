/*
 * Sorts a copy of the samples, so the caller's vector keeps its round order, and prints the result
 * in fixed columns that line up between calls.
 */
#pragma once
// Min/median/max of the rounds of a benchmark, printed on one line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vellanes::bench {

struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count averages the two middle values: 1, 2, 4, 10 gives 3.
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

inline void print_spread(const std::string& label, const std::vector<double>& values, const char* unit) {
  const Spread s = spread(values);
  std::printf("%-38s min %9.2f  median %9.2f  max %9.2f  %s\n", label.c_str(), s.min, s.median, s.max, unit);
}

}  // namespace vellanes::bench
