/*
 * Reduces samples to medians, quantiles, ratios and printable ranges; sorting is done on a copy
 * taken by value, so a caller's round order, which pairs samples, stays as it was.
 */
#include "bench/figures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

namespace bench {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Rounds q * n up to a rank: q 0.25 of 10 samples gives 2.5, then 3.499999, so rank 3 and v[2].
  // The clamp lifts q 0 to rank 1.
  size_t i = static_cast<size_t>(q * v.size() + 0.999999);
  return v[std::clamp<size_t>(i, 1, v.size()) - 1];
}

double ratio_of(double a, double b) {
  if (b > 0) return a / b;
  return a > 0 ? std::numeric_limits<double>::infinity() : 1;
}

std::string spread(const std::vector<double>& v, const char* format, double scale) {
  if (v.empty()) return "-";
  char out[96];
  char f[48];
  // The format is repeated three times, so it must take exactly one double: "%.2f" becomes "%.2f
  // (%.2f-%.2f)".
  snprintf(f, sizeof f, "%s (%s-%s)", format, format, format);
  snprintf(out, sizeof out, f, median(v) * scale, *std::min_element(v.begin(), v.end()) * scale,
           *std::max_element(v.begin(), v.end()) * scale);
  return out;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen, tasks;
  if (!(in >> one >> five >> fifteen >> tasks)) return "load unknown";
  return "load " + one + " " + five + " " + fifteen + " (1, 5, 15 min), runnable/all " + tasks;
}

}  // namespace bench
