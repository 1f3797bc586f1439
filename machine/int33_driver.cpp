#include "machine/int33_driver.h"

#include <algorithm>

#include "machine/scoped_value.h"

namespace machine {

namespace {

std::int16_t saturate16(int value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

int as_signed(std::uint16_t word) { return static_cast<std::int16_t>(word); }

// Condition bits of the event handler mask.
constexpr std::uint16_t kMoved = 1;
constexpr std::uint16_t kPressBits[3] = {2, 8, 32};     // left, right, middle
constexpr std::uint16_t kReleaseBits[3] = {4, 16, 64};

}  // namespace

void Int33Driver::service(Registers& r) {
    switch (r.ax) {
        case 0:  // reset: driver present? button count; every setting to its default
            if (source_buttons_ <= 0) {
                r.ax = 0;
                r.bx = 0;
                return;
            }
            reset();
            r.ax = 0xFFFF;
            r.bx = source_buttons_ >= 3 ? 3 : 2;
            return;
        case 1:  // show cursor: raise the hide level, never above 0
            if (hide_level_ < 0) ++hide_level_;
            refresh_cursor();
            return;
        case 2:  // hide cursor: lower the hide level
            --hide_level_;
            refresh_cursor();
            return;
        case 3:  // buttons held now or pressed since the last call; the position in its cell
            // A program that polls slower than a quick click would never see the press: each
            // press is kept until a poll has reported it, with the position it was made at,
            // and the release and motion that follow show at the next poll.
            r.bx = static_cast<std::uint16_t>(buttons_ | pressed_since_poll_);
            r.cx = static_cast<std::uint16_t>(snapped(pressed_since_poll_ ? pressed_pixel_x_ : pixel_x_, min_pixel_x_));
            r.dx = static_cast<std::uint16_t>(snapped(pressed_since_poll_ ? pressed_pixel_y_ : pixel_y_, min_pixel_y_));
            pressed_since_poll_ = 0;
            return;
        case 4:  // set position, clamped into the range; no mickeys, no event
            remainder_x_eighth_mickeys_ = remainder_y_eighth_mickeys_ = 0;
            set_position(as_signed(r.cx), as_signed(r.dx));
            return;
        case 7:  // horizontal range; a reversed pair is swapped
            min_pixel_x_ = std::min(as_signed(r.cx), as_signed(r.dx));
            max_pixel_x_ = std::max(as_signed(r.cx), as_signed(r.dx));
            set_position(pixel_x_, pixel_y_);
            return;
        case 8:  // vertical range
            min_pixel_y_ = std::min(as_signed(r.cx), as_signed(r.dx));
            max_pixel_y_ = std::max(as_signed(r.cx), as_signed(r.dx));
            set_position(pixel_x_, pixel_y_);
            return;
        case 10:  // text cursor: type 0 software cursor with screen and cursor masks
            if (r.bx == 0) {
                erase_cursor();
                screen_mask_ = r.cx;
                cursor_mask_ = r.dx;
                refresh_cursor();
            }
            return;
        case 11:  // motion counters since the last call; reading clears them
            r.cx = static_cast<std::uint16_t>(counter_x_mickeys_);
            r.dx = static_cast<std::uint16_t>(counter_y_mickeys_);
            counter_x_mickeys_ = counter_y_mickeys_ = 0;
            return;
        case 12:  // event handler: condition mask in CX, handler at ES:DX
            event_mask_ = r.cx;
            handler_seg_ = r.es;
            handler_off_ = r.dx;
            return;
        case 15:  // mickeys per 8 pixels; a zero or negative ratio is ignored
            if (as_signed(r.cx) > 0) mickeys_per_8_pixels_x_ = as_signed(r.cx);
            if (as_signed(r.dx) > 0) mickeys_per_8_pixels_y_ = as_signed(r.dx);
            return;
        default:  // functions the program does not use do nothing
            return;
    }
}

void Int33Driver::reset() {
    hide_level_ = -1;
    erase_cursor();
    min_pixel_x_ = 0;
    max_pixel_x_ = kScreenWidthPixels - 1;
    min_pixel_y_ = 0;
    max_pixel_y_ = kScreenHeightPixels - 1;
    pixel_x_ = kScreenWidthPixels / 2;
    pixel_y_ = kScreenHeightPixels / 2;
    mickeys_per_8_pixels_x_ = 8;
    mickeys_per_8_pixels_y_ = 16;
    remainder_x_eighth_mickeys_ = remainder_y_eighth_mickeys_ = 0;
    counter_x_mickeys_ = counter_y_mickeys_ = 0;
    pressed_since_poll_ = 0;
    event_mask_ = 0;
    screen_mask_ = kDefaultScreenMask;
    cursor_mask_ = kDefaultCursorMask;
}

// The position snapped down to its cell, but never below the range minimum: a range that
// starts inside a cell reads its minimum at that cell.
int Int33Driver::snapped(int pixel, int range_min) { return std::max(pixel & ~7, range_min); }
int Int33Driver::reported_x() const { return snapped(pixel_x_, min_pixel_x_); }
int Int33Driver::reported_y() const { return snapped(pixel_y_, min_pixel_y_); }

void Int33Driver::set_position(int pixel_x, int pixel_y) {
    pixel_x_ = pixel_x;
    pixel_y_ = pixel_y;
    clamp_position();
    refresh_cursor();
}

void Int33Driver::clamp_position() {
    pixel_x_ = std::clamp(pixel_x_, min_pixel_x_, max_pixel_x_);
    pixel_y_ = std::clamp(pixel_y_, min_pixel_y_, max_pixel_y_);
}

// Moves the cursor by mickeys x 8 / ratio per axis, keeping the signed remainder.
void Int33Driver::apply_mickeys(int dx_mickeys, int dy_mickeys) {
    const int eighths_x = dx_mickeys * 8 + remainder_x_eighth_mickeys_;
    const int eighths_y = dy_mickeys * 8 + remainder_y_eighth_mickeys_;
    const int step_x_pixels = eighths_x / mickeys_per_8_pixels_x_;
    const int step_y_pixels = eighths_y / mickeys_per_8_pixels_y_;
    remainder_x_eighth_mickeys_ = eighths_x - step_x_pixels * mickeys_per_8_pixels_x_;
    remainder_y_eighth_mickeys_ = eighths_y - step_y_pixels * mickeys_per_8_pixels_y_;
    pixel_x_ += step_x_pixels;
    pixel_y_ += step_y_pixels;
    clamp_position();
}

void Int33Driver::add_to_counters(int dx_mickeys, int dy_mickeys) {
    counter_x_mickeys_ = saturate16(counter_x_mickeys_ + dx_mickeys);
    counter_y_mickeys_ = saturate16(counter_y_mickeys_ + dy_mickeys);
}

void Int33Driver::pointer_report(const PointerReport& report) {
    const int old_pixel_x = pixel_x_, old_pixel_y = pixel_y_;
    const bool first = !have_pointer_;
    have_pointer_ = true;
    const int dx_mickeys = report.dx_mickeys, dy_mickeys = report.dy_mickeys;
    add_to_counters(dx_mickeys, dy_mickeys);
    if (first || dx_mickeys != 0 || dy_mickeys != 0) {
        if (mickeys_per_8_pixels_x_ == 8 && mickeys_per_8_pixels_y_ == 16) {
            // The default ratio keeps the cursor exactly under the pointer.
            remainder_x_eighth_mickeys_ = remainder_y_eighth_mickeys_ = 0;
            pixel_x_ = report.pixel_x;
            pixel_y_ = report.pixel_y;
            clamp_position();
        } else {
            apply_mickeys(dx_mickeys, dy_mickeys);
        }
    }
    const bool moved = dx_mickeys != 0 || dy_mickeys != 0 || pixel_x_ != old_pixel_x || pixel_y_ != old_pixel_y;
    refresh_cursor();
    report_buttons_and_call(moved ? kMoved : 0, report.buttons);
}

void Int33Driver::mickey_report(int dx_mickeys, int dy_mickeys, std::uint8_t buttons) {
    add_to_counters(dx_mickeys, dy_mickeys);
    apply_mickeys(dx_mickeys, dy_mickeys);
    refresh_cursor();
    const bool moved = dx_mickeys != 0 || dy_mickeys != 0;
    report_buttons_and_call(moved ? kMoved : 0, buttons);
}

void Int33Driver::report_buttons_and_call(std::uint16_t conditions, std::uint8_t buttons) {
    buttons &= 7;
    for (int b = 0; b < 3; ++b) {
        const int bit = 1 << b;
        if ((buttons & bit) && !(buttons_ & bit)) {
            conditions |= kPressBits[b];
            if (pressed_since_poll_ == 0) {
                pressed_pixel_x_ = pixel_x_;
                pressed_pixel_y_ = pixel_y_;
            }
            pressed_since_poll_ |= static_cast<std::uint8_t>(bit);
        }
        if (!(buttons & bit) && (buttons_ & bit)) conditions |= kReleaseBits[b];
    }
    buttons_ = buttons;
    const std::uint16_t selected = conditions & event_mask_;
    if (selected == 0 || !far_call_ || in_handler_) return;
    Registers r;
    r.ax = selected;
    r.bx = buttons_;
    r.cx = static_cast<std::uint16_t>(reported_x());
    r.dx = static_cast<std::uint16_t>(reported_y());
    r.si = static_cast<std::uint16_t>(counter_x_mickeys_);
    r.di = static_cast<std::uint16_t>(counter_y_mickeys_);
    const ScopedValue<bool> in_handler(in_handler_, true);
    far_call_(handler_seg_, handler_off_, r);
}

int Int33Driver::cursor_cell_for_position() const {
    const int col = (pixel_x_ & ~7) / 8, row = (pixel_y_ & ~7) / 8;
    if (pixel_x_ < 0 || pixel_y_ < 0 || col >= kColumns || row >= kRows) return -1;
    return row * kColumns + col;
}

void Int33Driver::refresh_cursor() {
    if (hide_level_ != 0) {
        erase_cursor();
        return;
    }
    if (cursor_cell_for_position() == drawn_cell_ && drawn_cell_ >= 0) return;
    erase_cursor();
    draw_cursor();
}

// Puts the saved cell back, unless the program has written into it since.
void Int33Driver::erase_cursor() {
    if (drawn_cell_ < 0) return;
    if (video_.read_cell(drawn_cell_) == drawn_value_) video_.write_cell_raw(drawn_cell_, saved_cell_);
    drawn_cell_ = -1;
}

void Int33Driver::draw_cursor() {
    const int cell = cursor_cell_for_position();
    if (cell < 0) return;
    saved_cell_ = video_.read_cell(cell);
    drawn_value_ = static_cast<std::uint16_t>((saved_cell_ & screen_mask_) ^ cursor_mask_);
    video_.write_cell_raw(cell, drawn_value_);
    drawn_cell_ = cell;
}

}  // namespace machine
