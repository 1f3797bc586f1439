// The frames on the terminal: the last frame the machine gave, drawn by the renderer into the
// session's output; drawn again for the blink phase, after a resize, and whole once the
// terminal has caught up after frames were dropped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/terminal/diagnostic_log.h"
#include "host/terminal/renderer.h"
#include "host/terminal/terminal_session.h"
#include "machine/host.h"

namespace host::terminal {

class Presenter {
public:
    // Blink phase: 32 frames of a 70 Hz VGA screen, about two toggles a second.
    static constexpr std::uint64_t kBlinkPhaseUs = 457'000;

    // Draws into session's output, which must outlive it; log may be null.
    Presenter(TerminalSession& session, std::unique_ptr<Renderer> renderer, DiagnosticLog* log)
        : session_(session), renderer_(std::move(renderer)), log_(log) {}

    Renderer& renderer() { return *renderer_; }
    // The modes chosen, for the renderer.
    void apply(const TerminalModes& modes) { renderer_->apply(modes); }

    // Keeps the frame and draws what changed. Times are the host's clock, in us.
    void present(const machine::Frame& frame, std::uint64_t now_us);
    // Draws the last frame again (what the renderer's record says changed; all after a resize).
    void repaint(std::uint64_t now_us);
    // Writes the output that waits; repaints once it is gone if frames were dropped.
    void flush_output(std::uint64_t now_us);
    // Draws again when the blink phase has turned since the last frame shown.
    void refresh_blink(std::uint64_t now_us);
    // Whether cells blink, and so the phase matters; when it turns next after now_us.
    bool blinking() const { return renderer_->has_blinking_cells(); }
    static std::uint64_t next_blink_us(std::uint64_t now_us) { return (now_us / kBlinkPhaseUs + 1) * kBlinkPhaseUs; }

private:
    static bool blink_visible(std::uint64_t now_us) { return (now_us / kBlinkPhaseUs) % 2 == 0; }
    // Frames were dropped: the renderer's record is void and the screen is drawn whole next.
    void screen_void();

    TerminalSession& session_;
    std::unique_ptr<Renderer> renderer_;
    DiagnosticLog* log_;
    bool repaint_due_ = false;  // frames were dropped: a full repaint waits

    // The last frame, kept for blink toggles and repaints after a resize.
    std::array<std::uint8_t, machine::kVideoBytes> cells_{};
    std::optional<machine::RowCounters> row_changes_;  // the frame's, when it had them
    bool have_frame_ = false;
    bool cursor_visible_ = false;
    int cursor_col_ = 1, cursor_row_ = 1;
    std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
    bool shown_blink_visible_ = true;
};

}  // namespace host::terminal
