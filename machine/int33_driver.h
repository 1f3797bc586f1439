// The resident mouse driver behind INT 33h: position, ranges, buttons, motion counters,
// the mickey ratio, the software text cursor drawn into video memory, and the event handler.
#pragma once

#include <cstdint>
#include <functional>

#include "machine/host.h"
#include "machine/registers.h"
#include "machine/video_memory.h"

namespace machine {

class Int33Driver {
public:
    // Calls the program's event handler at the far address seg:off with the given registers.
    using FarCall = std::function<void(std::uint16_t seg, std::uint16_t off, const Registers&)>;

    // Virtual screen of the 80 x 25 text mode, in pixels.
    static constexpr int kScreenWidthPixels = 640;
    static constexpr int kScreenHeightPixels = 200;
    static constexpr std::uint16_t kDefaultScreenMask = 0x77FF;
    static constexpr std::uint16_t kDefaultCursorMask = 0x7700;

    explicit Int33Driver(VideoMemory& video) : video_(video) {}

    // The mouse source's buttons: 2 or 3, or 0 when there is none (reset then fails).
    void set_source_buttons(int buttons) { source_buttons_ = buttons; }
    void set_far_call(FarCall call) { far_call_ = std::move(call); }

    // INT 33h: the function in AX, results in the same registers.
    void service(Registers& regs);

    // Host reports. An absolute pointer position in virtual pixels with the mickeys its source
    // counted (a terminal), or a relative movement in mickeys (an input device); both carry
    // the buttons held.
    void pointer_report(const PointerReport& report);
    void mickey_report(int dx_mickeys, int dy_mickeys, std::uint8_t buttons);

    // State, for the machine and for tests.
    int hide_level() const { return hide_level_; }
    bool cursor_shown() const { return hide_level_ == 0; }
    // The cell index (0-1999) the cursor is drawn into, or -1 while it is not drawn.
    int drawn_cell() const { return drawn_cell_; }
    int pixel_x() const { return pixel_x_; }
    int pixel_y() const { return pixel_y_; }
    // Buttons held now, as the last report said (function 3 adds the presses it has not
    // reported yet).
    std::uint8_t buttons() const { return buttons_; }
    std::uint16_t event_mask() const { return event_mask_; }
    // The mickey ratio, in mickeys per 8 pixels.
    int ratio_x() const { return mickeys_per_8_pixels_x_; }
    int ratio_y() const { return mickeys_per_8_pixels_y_; }

private:
    void reset();
    void set_position(int pixel_x, int pixel_y);
    void clamp_position();
    void apply_mickeys(int dx_mickeys, int dy_mickeys);
    void add_to_counters(int dx_mickeys, int dy_mickeys);
    void report_buttons_and_call(std::uint16_t conditions, std::uint8_t buttons);
    void refresh_cursor();
    void erase_cursor();
    void draw_cursor();
    int cursor_cell_for_position() const;
    // A position snapped down to its cell, never below the range minimum.
    static int snapped(int pixel, int range_min);
    int reported_x() const;
    int reported_y() const;

    VideoMemory& video_;
    FarCall far_call_;
    int source_buttons_ = 0;

    int hide_level_ = -1;
    int pixel_x_ = kScreenWidthPixels / 2, pixel_y_ = kScreenHeightPixels / 2;  // not yet snapped to a cell
    int min_pixel_x_ = 0, max_pixel_x_ = kScreenWidthPixels - 1;
    int min_pixel_y_ = 0, max_pixel_y_ = kScreenHeightPixels - 1;
    int mickeys_per_8_pixels_x_ = 8, mickeys_per_8_pixels_y_ = 16;  // the mickey ratio (function 15)
    // What a move left over, signed, in eighths of a mickey (a mickey's 8 pixels over the ratio).
    int remainder_x_eighth_mickeys_ = 0, remainder_y_eighth_mickeys_ = 0;
    std::int16_t counter_x_mickeys_ = 0, counter_y_mickeys_ = 0;  // since the last function 11
    std::uint8_t buttons_ = 0;
    std::uint8_t pressed_since_poll_ = 0;  // presses function 3 has not reported
    int pressed_pixel_x_ = 0, pressed_pixel_y_ = 0;  // where the first of them was made

    std::uint16_t screen_mask_ = kDefaultScreenMask, cursor_mask_ = kDefaultCursorMask;
    int drawn_cell_ = -1;
    std::uint16_t saved_cell_ = 0, drawn_value_ = 0;

    std::uint16_t event_mask_ = 0, handler_seg_ = 0, handler_off_ = 0;
    bool in_handler_ = false;

    bool have_pointer_ = false;  // a pointer report has placed the cursor
};

}  // namespace machine
