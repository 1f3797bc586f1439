// Axes of the plots: a value to a pixel on a linear or a logarithmic scale, and round ticks.
#pragma once

#include <vector>

namespace diagnosis::plot {

// Maps the domain [d0, d1] onto the pixels [p0, p1] (p1 may be below p0: a y axis).
class LinearScale {
public:
    LinearScale(double d0, double d1, double p0, double p1);
    double operator()(double v) const { return p0_ + (v - d0_) * k_; }

private:
    double d0_, p0_, k_;
};

// The same in log10; values at or below zero go to the low end, and none leave [p0, p1].
class LogScale {
public:
    LogScale(double d0, double d1, double p0, double p1);
    double operator()(double v) const;

private:
    double l0_, l1_, p0_, p1_;
};

// 1, 2 or 5 x 10^k: the smallest such at least v (v > 0); 1 for v <= 0.
double nice_ceil(double v);
// Round ticks from lo to hi, 1, 2 or 5 x 10^k apart, at most max_ticks of them.
std::vector<double> linear_ticks(double lo, double hi, int max_ticks);
// 1, 2 and 5 x 10^k from lo to hi.
std::vector<double> log_ticks(double lo, double hi);

}  // namespace diagnosis::plot
