// Mouse modes, synchronized output, DECRQM and DA1 are private modes of the xterm protocol: terminfo does not
// describe them, so their sequences are written here by hand.
#include "host/terminal/mouse_modes.h"

namespace host::terminal {

namespace {

// A mode that cannot be set: not recognised, or permanently reset.
bool unusable(int value) { return value == 0 || value == 4; }
bool confirmed(int value) { return value == 1 || value == 2 || value == 3; }

}  // namespace

std::string MouseModeQuery::request() {
    return "\033[?1000$p\033[?1002$p\033[?1003$p\033[?1006$p\033[?1016$p\033[?2026$p\033[c";
}

void MouseModeQuery::on_report(const ModeReport& r) {
    any_report_ = true;
    switch (r.mode) {
        case 1000: m1000_ = r.value; break;
        case 1002: m1002_ = r.value; break;
        case 1003: m1003_ = r.value; break;
        case 1006: m1006_ = r.value; break;
        case 1016: m1016_ = r.value; break;
        case 2026: m2026_ = r.value; break;
        default: break;
    }
}

MouseModes MouseModeQuery::decide(bool cell_pixels_known) const {
    MouseModes m;
    // 1002 and 1003 extend 1000: without it there is no mouse reporting at all.
    if (unusable(m1000_)) {
        m.refusal = "the terminal does not report the mouse (mode 1000 not supported)";
        return m;
    }
    m.tracking = true;
    if (unusable(m1003_)) {
        m.tracking_mode = unusable(m1002_) ? 1000 : 1002;
        m.note = "the terminal reports the mouse in mode " + std::to_string(m.tracking_mode) +
                 " (mode 1003 not supported): " +
                 (m.tracking_mode == 1002 ? "motion without a button held is not seen"
                                          : "only presses and releases are seen, no motion");
    }
    m.sgr = !unusable(m1006_);
    m.pixels = m.sgr && confirmed(m1016_) && cell_pixels_known;
    return m;
}

bool MouseModeQuery::synchronized_output() const { return confirmed(m2026_); }

bool MouseModeQuery::any_event_confirmed() const { return confirmed(m1003_); }

std::string mouse_on_sequence(const MouseModes& m) {
    if (!m.tracking) return {};
    std::string s = "\033[?" + std::to_string(m.tracking_mode) + "h";
    if (m.sgr) s += "\033[?1006h";
    if (m.pixels) s += "\033[?1016h";
    return s;
}

std::string mouse_off_sequence(const MouseModes& m) {
    if (!m.tracking) return {};
    std::string s;
    if (m.pixels) s += "\033[?1016l";
    if (m.sgr) s += "\033[?1006l";
    s += "\033[?" + std::to_string(m.tracking_mode) + "l";
    return s;
}

bool PlainMotionKeeper::set_again_after(const MouseReport& report) {
    if (!armed_ || !report.motion || report.buttons != 0) return false;
    armed_ = false;
    return true;
}

}  // namespace host::terminal
