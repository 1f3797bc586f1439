// Whether a followed device is there: when it went away and came back, how often, and for how
// long in all, as a line of the live view. Times are the stamp clock's microseconds, shown as
// seconds since the view started.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace diagnosis_view {

class ConnectionStatus {
public:
    explicit ConnectionStatus(std::int64_t start_us) : start_us_(start_us) {}

    void disconnected(std::int64_t at_us) {
        connected_ = false;
        ++disconnections_;
        gone_at_us_ = at_us;
    }
    void reconnected(std::int64_t at_us) {
        if (connected_) return;
        connected_ = true;
        back_at_us_ = at_us;
        last_gone_us_ = at_us > gone_at_us_ ? at_us - gone_at_us_ : 0;
        gone_total_us_ += last_gone_us_;
    }
    bool connected() const { return connected_; }
    int disconnections() const { return disconnections_; }
    std::int64_t gone_total_us() const { return gone_total_us_; }

    // Empty while it never went away; else "disconnected at 12.3 s" while gone, or "back at
    // 15.6 s after 3.3 s; gone 1 time, 3.3 s in all" once it returned.
    std::string text() const {
        if (disconnections_ == 0) return "";
        char buf[96];
        if (!connected_) {
            std::snprintf(buf, sizeof buf, "disconnected at %.1f s (%d %s)", seconds(gone_at_us_ - start_us_),
                          disconnections_, disconnections_ == 1 ? "time" : "times");
        } else {
            std::snprintf(buf, sizeof buf, "back at %.1f s after %.1f s; gone %d %s, %.1f s in all",
                          seconds(back_at_us_ - start_us_), seconds(last_gone_us_), disconnections_,
                          disconnections_ == 1 ? "time" : "times", seconds(gone_total_us_));
        }
        return buf;
    }

private:
    static double seconds(std::int64_t us) { return static_cast<double>(us < 0 ? 0 : us) / 1e6; }

    std::int64_t start_us_;
    bool connected_ = true;
    int disconnections_ = 0;
    std::int64_t gone_at_us_ = 0, back_at_us_ = 0, last_gone_us_ = 0, gone_total_us_ = 0;
};

}  // namespace diagnosis_view
