// Bytes the renderer sends to the terminal for a change of one cell, and for the mouse cursor
// moving one cell (the cell it leaves and the one it enters), beside a full repaint of the
// same main screen, and the time each frame takes to build. The screen is the program's own
// main screen, taken from a headless run.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "app/run.h"
#include "host/headless/headless_host.h"
#include "host/terminal/renderer.h"
#include "machine/machine.h"

namespace {

using Cells = std::array<std::uint8_t, machine::kVideoBytes>;
using host::terminal::ColourMode;
using host::terminal::Renderer;
using host::terminal::TerminalStrings;

// The main screen as the program draws it, mouse cursor included.
Cells main_screen() {
    host::headless::HeadlessHost host;
    machine::Machine m(host.host());
    Cells cells{};
    host.call_at(3'000'000, [&] { cells = m.video().bytes(); });
    host.close_at(3'100'000);
    app::run_mousetest(m);
    return cells;
}

std::size_t render(Renderer& r, const Cells& cells) {
    return r.render(machine::Frame{cells, false, 1, 1}, true).size();
}

struct Figure {
    std::size_t bytes;
    double ns_per_frame;
};

// Alternates between two screens, so that every frame carries the same change.
Figure alternate(ColourMode mode, const Cells& a, const Cells& b) {
    Renderer r(TerminalStrings::ansi(), mode);
    render(r, a);
    const std::size_t bytes = render(r, b);
    constexpr int kFrames = 20'000;
    std::size_t sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) sink += render(r, i % 2 ? b : a);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    if (sink == 0) std::puts("");
    return {bytes, ns / kFrames};
}

Figure full_repaint(ColourMode mode, const Cells& a) {
    Renderer r(TerminalStrings::ansi(), mode);
    const std::size_t bytes = render(r, a);
    constexpr int kFrames = 2'000;
    std::size_t sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        r.invalidate();
        sink += render(r, a);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    if (sink == 0) std::puts("");
    return {bytes, ns / kFrames};
}

void set_cell(Cells& c, int col, int row, std::uint8_t ch, std::uint8_t attr) {
    const std::size_t at = static_cast<std::size_t>(((row - 1) * machine::kColumns + (col - 1)) * 2);
    c[at] = ch;
    c[at + 1] = attr;
}

}  // namespace

int main() {
    const Cells screen = main_screen();
    // One changed cell: a digit of the position panel.
    Cells digit = screen;
    set_cell(digit, 66, 13, '7', 7);
    // The mouse cursor one cell on: its cell shows plain, the next one inverted.
    Cells plain = screen, here = screen, next = screen;
    set_cell(plain, 30, 22, ' ', 7);
    set_cell(plain, 31, 22, ' ', 7);
    here = plain;
    next = plain;
    set_cell(here, 30, 22, ' ', 0x70);
    set_cell(next, 31, 22, ' ', 0x70);

    std::printf("renderer, bytes and time per frame (baseline: a full repaint of the main screen)\n");
    for (auto [mode, name] : {std::pair{ColourMode::kSixteen, "16 colours"}, {ColourMode::kTrueColour, "true colour"}}) {
        Figure one = alternate(mode, screen, digit), move = alternate(mode, here, next), full = full_repaint(mode, screen);
        std::printf("  %-11s one cell: %3zu bytes %6.0f ns   cursor move: %3zu bytes %6.0f ns"
                    "   (baseline full repaint: %zu bytes %6.0f ns)\n",
                    name, one.bytes, one.ns_per_frame, move.bytes, move.ns_per_frame, full.bytes, full.ns_per_frame);
    }
    return 0;
}
