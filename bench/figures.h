// The bench's arithmetic over samples: medians, quantiles and the ratios of
// rounds taken in turn.
#pragma once
#include <string>
#include <vector>

namespace bench {

// The middle of the samples (the mean of the two middle ones for an even count); 0 when empty.
double median(std::vector<double> v);
// The value at fraction q of the sorted samples (nearest rank); 0 when empty.
double quantile(std::vector<double> v, double q);
// a / b, where 0 / 0 is 1 and x / 0 is infinite: two programs that both spent
// nothing measurable spent the same.
double ratio_of(double a, double b);
// "median (lowest-highest)" in format, each scaled; "-" when empty.
std::string spread(const std::vector<double>& v, const char* format, double scale = 1);
// The machine's load from /proc/loadavg: the three averages and the runnable count.
std::string load_average();

}  // namespace bench
