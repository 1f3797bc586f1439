#include "diagnosis_view/diagnosis_view.h"

#include <utility>

#include "diagnosis_view/diagnosis_screen.h"
#include "diagnosis_view/machine_calls.h"
#include "diagnosis_view/time_screen.h"

namespace diagnosis_view {

namespace {

// The polling rate the time view marks: none without a busy interval, and none of the
// terminal's reports, stamped when read.
double polling_rate_of(const diagnosis::Figures& f) { return f.intervals.polling_rate_hz; }

}  // namespace

int run_diagnosis_view(machine::Machine& m, machine::Clock& clock, LiveDiagnosis& live, std::string_view source,
                       PacedInput& input, const ConnectionStatus* connection) {
    const std::uint8_t mode = video_mode(m);
    if (mode != machine::kModeColourText && mode != machine::kModeMonoText) {
        m.write_stdout(" The diagnosis needs a text screen of at least 80 x 24\n");
        return 1;
    }
    const bool colour = mode == machine::kModeColourText;
    DiagnosisScreen screen(source, colour);
    if (!reset_mouse(m)) {
        m.write_stdout(" Mouse not installed\n");
        return 1;
    }
    set_cursor_shape(m, 0x0F, 0x00);  // hidden
    std::uint64_t next_picture_us = 0;  // the earliest time of the next picture
    std::uint64_t changed_us = 0;       // when the figures last changed
    bool waiting = false;               // the figures changed since the last picture
    bool time_view = false, view_toggled = false;
    for (;;) {
        // The clock is read when reports came or a wait ended, not at every poll of the keys.
        const bool changed = live.take_changed() || std::exchange(view_toggled, false);
        if (changed) waiting = true;
        if (waiting && (input.take_waited() || changed)) {
            const std::uint64_t now = clock.now_us();
            if (changed) changed_us = now;
            if (now >= next_picture_us) {
                const diagnosis::Figures figures = live.diagnosis().figures();
                if (time_view)
                    draw_time_view(m.video(), live.recent(), figures, source, colour, polling_rate_of(figures));
                else
                    screen.draw(m.video(), figures, connection != nullptr ? connection->text() : std::string());
                next_picture_us = now + kPictureUs;
                waiting = false;
                input.picture_due_at(std::nullopt);
            } else {
                // Drawn within kPictureUs of the latest change, whatever comes after it.
                input.picture_due_at(next_picture_us, changed_us + kPictureUs);
            }
        }
        if (m.input_closed()) break;
        const auto key = m.peek_key();  // pumps; waits once nothing has come for a while
        if (!key) continue;
        m.wait_key();
        const int ch = *key & 0xFF;
        if (ch == 'q' || ch == 'Q') break;
        if (ch == 'r' || ch == 'R') live.reset();
        if (ch == 't' || ch == 'T') {
            time_view = !time_view;
            view_toggled = true;
        }
    }
    input.picture_due_at(std::nullopt);
    leave_view(m);
    return 0;
}

}  // namespace diagnosis_view
