/*
 * Turns values into pixel positions and picks the round values for an axis's ticks. The scales
 * work out their constants once and are then called per value; linear_ticks() takes its step from
 * nice_ceil(), while log_ticks() walks the decades. Small tolerances keep a tick that rounding has
 * pushed just past an end.
 */
#include "diagnosis/plot_scale.h"

#include <algorithm>
#include <cmath>

namespace diagnosis::plot {

LinearScale::LinearScale(double d0, double d1, double p0, double p1)
    : d0_(d0), p0_(p0), k_(d1 != d0 ? (p1 - p0) / (d1 - d0) : 0) {}

LogScale::LogScale(double d0, double d1, double p0, double p1)
    : l0_(std::log10(d0)), l1_(std::log10(d1)), p0_(p0), p1_(p1) {}

double LogScale::operator()(double v) const {
    // Written as !(v > 0) so that NaN is caught too.
    if (!(v > 0) || l1_ == l0_) return p0_;
    const double f = std::clamp((std::log10(v) - l0_) / (l1_ - l0_), 0.0, 1.0);
    return p0_ + f * (p1_ - p0_);
}

double nice_ceil(double v) {
    if (!(v > 0)) return 1;
    // For 30 the decade is 10; 10 and 20 are too small, so 50 is returned.
    const double decade = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= v * (1 - 1e-12)) return m * decade;
    return 10 * decade;
}

std::vector<double> linear_ticks(double lo, double hi, int max_ticks) {
    std::vector<double> ticks;
    if (!(hi > lo) || max_ticks < 2) return ticks;
    // The smallest round step that gives no more than max_ticks.
    double step = nice_ceil((hi - lo) / max_ticks);
    // The ticks that fall in [lo, hi]. From 0 to 10 with max_ticks 10, step 1 gives 11, so the
    // loop goes on to step 2, which gives 6.
    const auto count = [&](double st) { return std::floor(hi / st + 1e-9) - std::ceil(lo / st - 1e-9) + 1; };
    while (count(step) > max_ticks) step = nice_ceil(step * 1.01);
    const auto first = static_cast<long long>(std::ceil(lo / step - 1e-9));
    const auto last = static_cast<long long>(std::floor(hi / step + 1e-9));
    // Multiplied, not summed, so that rounding errors do not pile up.
    for (long long i = first; i <= last; ++i) ticks.push_back(static_cast<double>(i) * step);
    return ticks;
}

std::vector<double> log_ticks(double lo, double hi) {
    std::vector<double> ticks;
    if (!(lo > 0) || !(hi > lo)) return ticks;
    // Whole decades around the range, filtered below: 3 to 40 gives 5, 10 and 20.
    const auto first = static_cast<int>(std::floor(std::log10(lo))), last = static_cast<int>(std::ceil(std::log10(hi)));
    for (int e = first; e <= last; ++e)
        for (const double m : {1.0, 2.0, 5.0}) {
            const double decade = std::pow(10.0, e);
            if (m * decade >= lo * (1 - 1e-9) && m * decade <= hi * (1 + 1e-9)) ticks.push_back(m * decade);
        }
    return ticks;
}

}  // namespace diagnosis::plot
