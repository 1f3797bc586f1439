// Turns frames of PC video memory into the bytes that bring the terminal up to date: only
// the cells that changed since the last frame, the screen at the top left and clipped to
// the terminal, blinking cells shown or blanked by the blink phase, and the text cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/terminal/cell_style.h"
#include "host/terminal/mouse_modes.h"
#include "host/terminal/terminal_strings.h"
#include "machine/host.h"

namespace host::terminal {

class Renderer {
public:
    // utf8: the terminal takes UTF-8 (the locale's character set). Otherwise box and block
    // characters are drawn from its line-drawing set and every other glyph as ASCII.
    Renderer(TerminalStrings strings, ColourMode mode, bool utf8 = true);

    // The terminal's size in cells; the next frame repaints everything.
    void resize(int cols, int rows);
    // The cursor shapes to draw (TerminalStrings' cursor_block and cursor_underline) when
    // the strings given at construction have none.
    void set_cursor_shapes(const TerminalStrings& shapes);
    // Each frame wrapped in synchronized output (mode 2026), for a terminal that said it has
    // it: a frame the terminal reads in parts is shown whole, never half drawn.
    void set_synchronized_output(bool on) { synchronized_ = on; }
    // What of the modes chosen concerns the frames: synchronized output, and xterm's cursor
    // shapes when the strings given at construction have none.
    void apply(const TerminalModes& modes);
    // Forgets what the terminal shows (after frames were dropped, a stop): the next frame clears
    // it and repaints everything, and sends the cursor's shape and visibility again.
    void invalidate() {
        full_repaint_ = true;
        cursor_shown_ = -1;
    }

    // The bytes that make the terminal show the frame (empty when nothing changed).
    // blink_visible is the blink phase: when false, cells with attribute bit 7 show blank.
    // Only the rows the frame's counters say were written are compared, and the rows with
    // blinking cells when the phase turned. The bytes stay valid until the next render: the
    // buffer is kept, so a frame costs no allocation.
    const std::string& render(const machine::Frame& frame, bool blink_visible);

    // True when the last frame rendered has blinking cells on the terminal.
    bool has_blinking_cells() const { return blinking_cells_ > 0; }

private:
    struct Shown {
        std::uint8_t ch = 0;
        std::uint8_t attr = 0;
    };
    void move_to(std::string& out, int col, int row);
    void put_glyph(std::string& out, std::uint8_t code);
    void leave_line_drawing(std::string& out);

    TerminalStrings strings_;
    ColourMode mode_;
    bool utf8_;
    bool synchronized_ = false;
    // Without UTF-8: the terminal's character for each code in its line-drawing set, or 0.
    std::array<char, 256> line_drawing_{};
    bool in_line_drawing_ = false;
    std::array<std::string, 256> sgr_;  // rendition of every attribute, blink bit clear
    int cols_ = machine::kColumns, rows_ = machine::kRows;
    std::array<Shown, std::size_t{machine::kColumns} * machine::kRows> shown_{};
    bool full_repaint_ = true;
    int rendition_ = -1;        // attribute the terminal renders in now, -1 unknown
    int at_col_ = 0, at_row_ = 0;  // where the terminal's cursor stands, 0 unknown
    int cursor_shown_ = -1;        // 1 shown, 0 hidden, -1 not known yet
    int shape_shown_ = 0;          // cursor shape sent last: 1 block, 2 underline, 0 not known
    int blinking_cells_ = 0;
    std::array<int, machine::kRows> row_blinking_{};  // blinking cells of each row shown
    // The video memory of the cells as last looked at (those in view): a cell that still holds
    // the same bytes shows what it showed, whatever the phase did not turn.
    std::array<std::uint8_t, machine::kVideoBytes> given_{};
    machine::RowCounters drawn_rows_{};  // the row counters of the last frame rendered
    bool drawn_blink_visible_ = true;
    std::string out_;  // the bytes of the last frame rendered
};

}  // namespace host::terminal
