/*
 * Keeps a copy of the machine's last frame and draws it through the renderer into the session's
 * output. Drawing goes through repaint(), whichever method asked for it. A failed write or flush
 * marks a full repaint as due, which holds drawing back until the backlog is empty.
 */
#include "host/terminal/presenter.h"

#include <algorithm>

namespace host::terminal {

void Presenter::present(const machine::Frame& frame, std::uint64_t now_us) {
    if (frame.row_changes != nullptr && row_changes_ && have_frame_) {
        // Only the rows written since the last frame are copied: a frame touches a few.
        for (std::size_t r = 0; r < machine::kRows; ++r) {
            if ((*frame.row_changes)[r] == (*row_changes_)[r]) continue;
            const std::size_t at = r * machine::kColumns * 2;
            std::copy_n(frame.cells.begin() + static_cast<std::ptrdiff_t>(at), machine::kColumns * 2,
                        cells_.begin() + static_cast<std::ptrdiff_t>(at));
        }
    } else {
        cells_ = frame.cells;
    }
    // Stored only after the loop above has compared against the old counters; without counters the
    // next frame is copied whole.
    if (frame.row_changes) row_changes_ = *frame.row_changes;
    else row_changes_.reset();
    cursor_visible_ = frame.cursor_visible;
    cursor_col_ = frame.cursor_col;
    cursor_row_ = frame.cursor_row;
    cursor_start_ = frame.cursor_start;
    cursor_end_ = frame.cursor_end;
    have_frame_ = true;
    repaint(now_us);
}

void Presenter::repaint(std::uint64_t now_us) {
    if (!have_frame_) return;
    // After frames were dropped the whole screen is drawn, once the terminal has caught up.
    if (repaint_due_ && session_.output().backlogged()) return;
    if (repaint_due_) note(log_, "repaint: the whole screen, after frames were dropped");
    repaint_due_ = false;
    const machine::Frame frame{cells_,      cursor_visible_, cursor_col_, cursor_row_, row_changes_ ? &*row_changes_ : nullptr,
                               cursor_start_, cursor_end_};
    shown_blink_visible_ = blink_visible(now_us);
    // render() has already recorded these cells as shown, so a refused frame must void that
    // record.
    if (!session_.write_frame(renderer_->render(frame, shown_blink_visible_))) screen_void();
}

void Presenter::screen_void() {
    // Logged once per run of drops, while repaint_due_ is still false.
    if (!repaint_due_) note(log_, "frames dropped: the terminal reads too slowly");
    renderer_->invalidate();
    repaint_due_ = true;
}

void Presenter::flush_output(std::uint64_t now_us) {
    if (!session_.output().flush()) screen_void();
    if (repaint_due_ && !session_.output().backlogged()) repaint(now_us);
}

void Presenter::refresh_blink(std::uint64_t now_us) {
    // At 456,999 us the phase is 0 (visible), at 457,000 it is 1 (blank), so a redraw follows.
    if (blinking() && blink_visible(now_us) != shown_blink_visible_) repaint(now_us);
}

}  // namespace host::terminal
