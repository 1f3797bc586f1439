// The diagnosis fed live: reports go in as they arrive, and the view learns that the figures
// changed. The entry point hands it the reports of the mouse source.
#pragma once

#include <linux/input.h>

#include <span>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "diagnosis_view/time_screen.h"

namespace diagnosis_view {

class LiveDiagnosis {
public:
    explicit LiveDiagnosis(std::int64_t chatter_threshold_us, diagnosis::Stamps stamps = diagnosis::Stamps::kBySource)
        : diagnosis_(chatter_threshold_us, stamps) {
        diagnosis_.set_observer(&recent_);
    }
    // The diagnosis tells recent_ by address.
    LiveDiagnosis(const LiveDiagnosis&) = delete;
    LiveDiagnosis& operator=(const LiveDiagnosis&) = delete;

    void add_report(std::span<const input_event> events) {
        diagnosis_.add_report(events);
        changed_ = true;
    }
    void reset() {
        diagnosis_.reset();
        recent_.reset();
        changed_ = true;
    }
    // Something else the view shows changed (a device went away or came back).
    void touch() { changed_ = true; }
    // True once after reports arrived (or a reset): the view draws again.
    bool take_changed() {
        const bool c = changed_;
        changed_ = false;
        return c;
    }
    const diagnosis::MouseDiagnosis& diagnosis() const { return diagnosis_; }
    // The latest 10 s in columns, for the time view.
    const diagnosis::plot::RecentColumns& recent() const { return recent_; }

private:
    diagnosis::plot::RecentColumns recent_{kTimeColumns, kTimeSpanUs};
    diagnosis::MouseDiagnosis diagnosis_;
    bool changed_ = true;
};

}  // namespace diagnosis_view
