// The diagnosis fed live: frames go in as they arrive, and the view learns that the figures
// changed. The entry point hands it the frames of the mouse source.
#pragma once

#include <linux/input.h>

#include <span>

#include "diagnosis/mouse_diagnosis.h"

namespace diagnosis_view {

class LiveDiagnosis {
public:
    explicit LiveDiagnosis(std::int64_t chatter_threshold_us, diagnosis::Stamps stamps = diagnosis::Stamps::kBySource)
        : diagnosis_(chatter_threshold_us, stamps) {}

    void add_frame(std::span<const input_event> events) {
        diagnosis_.add_frame(events);
        changed_ = true;
    }
    void reset() {
        diagnosis_.reset();
        changed_ = true;
    }
    // Something else the view shows changed (a device went away or came back).
    void touch() { changed_ = true; }
    // True once after frames arrived (or a reset): the view draws again.
    bool take_changed() {
        const bool c = changed_;
        changed_ = false;
        return c;
    }
    const diagnosis::MouseDiagnosis& diagnosis() const { return diagnosis_; }

private:
    diagnosis::MouseDiagnosis diagnosis_;
    bool changed_ = true;
};

}  // namespace diagnosis_view
