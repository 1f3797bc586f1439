// The frame diff: each cell compared with what the terminal shows, changed ones sent with
// the least cursor motion and rendition changes, all into one buffer.
#include "host/terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

namespace host::terminal {

using machine::kColumns;
using machine::kRows;

namespace {

// Synchronized output is a private mode terminfo does not describe (DECSET/DECRST 2026).
constexpr std::string_view kSynchronizedBegin = "\033[?2026h";
constexpr std::string_view kSynchronizedEnd = "\033[?2026l";

}  // namespace

Renderer::Renderer(TerminalStrings strings, ColourMode mode, bool utf8)
    : strings_(std::move(strings)), mode_(mode), utf8_(utf8) {
    for (int a = 0; a < 256; ++a) sgr_[static_cast<std::size_t>(a)] = sgr_for_attribute(static_cast<std::uint8_t>(a & 0x7F), mode_);
    if (utf8_ || strings_.smacs.empty() || strings_.rmacs.empty()) return;
    // acsc pairs each line-drawing name with the character the terminal draws it with.
    std::array<char, 128> drawn_as{};
    const std::string& acsc = strings_.acsc;
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto name = static_cast<unsigned char>(acsc[i]);
        if (name < drawn_as.size()) drawn_as[name] = acsc[i + 1];
    }
    for (int code = 0; code < 256; ++code) {
        const auto name = static_cast<unsigned char>(cp437_line_drawing(static_cast<std::uint8_t>(code)));
        if (name != 0) line_drawing_[static_cast<std::size_t>(code)] = drawn_as[name];
    }
}

void Renderer::put_glyph(std::string& out, std::uint8_t code) {
    if (utf8_) {
        append_glyph(out, code);
        return;
    }
    if (const char drawn = line_drawing_[code]; drawn != 0) {
        if (!in_line_drawing_) out += strings_.smacs;
        in_line_drawing_ = true;
        out += drawn;
        return;
    }
    leave_line_drawing(out);
    out += cp437_to_ascii(code);
}

// Every frame ends with the ordinary characters, whatever is written after it.
void Renderer::leave_line_drawing(std::string& out) {
    if (in_line_drawing_) out += strings_.rmacs;
    in_line_drawing_ = false;
}

void Renderer::resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    full_repaint_ = true;
}

void Renderer::set_cursor_shapes(const TerminalStrings& shapes) {
    strings_.cursor_block = shapes.cursor_block;
    strings_.cursor_underline = shapes.cursor_underline;
    shape_shown_ = 0;
}

void Renderer::apply(const TerminalModes& modes) {
    if (modes.xterm_cursor_shapes && strings_.cursor_reset.empty()) {
        TerminalStrings shapes;
        shapes.use_decscusr();
        set_cursor_shapes(shapes);
    }
    if (modes.synchronized_output) synchronized_ = true;
}

void Renderer::move_to(std::string& out, int col, int row) {
    if (at_col_ == col && at_row_ == row) return;
    out += strings_.move_to(col, row);
    at_col_ = col;
    at_row_ = row;
}

const std::string& Renderer::render(const machine::Frame& frame, bool blink_visible) {
    std::string& out = out_;
    out.clear();
    const int last_col = std::min(cols_, kColumns);
    const int last_row = std::min(rows_, kRows);
    const bool repaint = full_repaint_;
    if (repaint) {
        out += strings_.sgr0;
        out += strings_.clear;
        if (!utf8_) out += strings_.enacs;
        rendition_ = -1;
        at_col_ = at_row_ = 0;
        shape_shown_ = 0;  // after a stop or a resize the terminal may have its own again
        full_repaint_ = false;
    }
    // While cells are drawn the cursor is hidden, so it does not flicker across the screen.
    const std::size_t hide_at = out.size();
    bool drew = false;

    if (repaint) {
        // Every cell is drawn from scratch: what was given before counts for nothing.
        row_blinking_.fill(0);
        given_.fill(0);
    }
    const bool blink_turned = blink_visible != drawn_blink_visible_;
    drawn_blink_visible_ = blink_visible;
    // One cell to bring up to date: drawn when what it should show differs from what is shown.
    const auto draw_cell = [&](int row, int col, std::size_t cell) {
        const auto r = static_cast<std::size_t>(row - 1);
        std::uint8_t ch = frame.cells[cell * 2];
        const std::uint8_t attr = frame.cells[cell * 2 + 1];
        row_blinking_[r] += (attr >> 7) - (given_[cell * 2 + 1] >> 7);
        given_[cell * 2] = ch;
        given_[cell * 2 + 1] = attr;
        if ((attr & 0x80) && !blink_visible) ch = ' ';
        if (mode_ == ColourMode::kMonochrome && mono_invisible(attr)) ch = ' ';
        const Shown want{ch, static_cast<std::uint8_t>(attr & 0x7F)};
        Shown& have = shown_[cell];
        if (!repaint && have.ch == want.ch && have.attr == want.attr) return;
        have = want;
        drew = true;
        move_to(out, col, row);
        if (rendition_ != want.attr) {
            out += sgr_[want.attr];
            rendition_ = want.attr;
        }
        put_glyph(out, want.ch);
        // In the last column the terminal's cursor waits to wrap: its place is not known.
        if (col == cols_) at_col_ = at_row_ = 0;
        else ++at_col_;
    };
    constexpr int kCellsAWord = 4;  // 8 bytes of video memory compared at once
    constexpr std::size_t kWordBytes = std::size_t{kCellsAWord} * 2;
    for (int row = 1; row <= last_row; ++row) {
        const auto r = static_cast<std::size_t>(row - 1);
        const bool written = frame.row_changes == nullptr || (*frame.row_changes)[r] != drawn_rows_[r];
        const bool blink_row = blink_turned && row_blinking_[r] > 0;
        if (!repaint && !written && !blink_row) continue;
        const std::size_t first = r * kColumns;
        if (repaint || blink_row) {
            // Every cell looked at: its shown glyph depends on the phase, or nothing is known.
            for (int col = 1; col <= last_col; ++col) draw_cell(row, col, first + static_cast<std::size_t>(col - 1));
            continue;
        }
        // A written row: only the cells that differ from those given last are looked at, a
        // word of video memory at a time (a frame usually changes a few).
        for (int col = 1; col <= last_col; col += kCellsAWord) {
            const std::size_t at = (first + static_cast<std::size_t>(col - 1)) * 2;
            if (std::memcmp(frame.cells.data() + at, given_.data() + at, kWordBytes) == 0) continue;
            for (int c = col; c < col + kCellsAWord && c <= last_col; ++c) {
                const std::size_t cell = first + static_cast<std::size_t>(c - 1);
                if (frame.cells[cell * 2] != given_[cell * 2] || frame.cells[cell * 2 + 1] != given_[cell * 2 + 1])
                    draw_cell(row, c, cell);
            }
        }
    }

    leave_line_drawing(out);
    if (frame.row_changes != nullptr) drawn_rows_ = *frame.row_changes;
    blinking_cells_ = std::accumulate(row_blinking_.begin(), row_blinking_.end(), 0);

    const bool cursor_on_screen = frame.cursor_visible && frame.cursor_col >= 1 &&
                                  frame.cursor_col <= last_col && frame.cursor_row >= 1 &&
                                  frame.cursor_row <= last_row;
    if (drew && cursor_shown_ == 1) {
        out.insert(hide_at, strings_.civis);
        cursor_shown_ = 0;
    }
    if (cursor_on_screen) {
        move_to(out, frame.cursor_col, frame.cursor_row);
        // A shape from the top line of the cell covers it: a block; any other is drawn as an
        // underline, as the entry field's lines 11-12 are.
        const int shape = frame.cursor_start == 0 ? 1 : 2;
        const std::string& shape_bytes = shape == 1 ? strings_.cursor_block : strings_.cursor_underline;
        if (!shape_bytes.empty() && shape_shown_ != shape) {
            out += shape_bytes;
            shape_shown_ = shape;
        }
        if (cursor_shown_ != 1) {
            out += strings_.cnorm;
            cursor_shown_ = 1;
        }
    } else if (cursor_shown_ != 0) {
        out += strings_.civis;
        cursor_shown_ = 0;
    }
    if (synchronized_ && !out.empty()) {
        out.insert(0, kSynchronizedBegin);
        out += kSynchronizedEnd;
    }
    return out;
}

}  // namespace host::terminal
