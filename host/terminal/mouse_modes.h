// Which mouse reporting the terminal gets: asks with DECRQM which tracking modes and
// encodings it knows, and decides from the answers (or their absence) what to turn on.
#pragma once

#include <string>

#include "host/terminal/input_decoder.h"

namespace host::terminal {

struct MouseModes {
    bool tracking = false;    // mouse tracking on, in tracking_mode
    int tracking_mode = 1003;  // 1003 any motion, 1002 motion with a button held, 1000 clicks
    bool sgr = false;         // SGR reports (1006); legacy CSI M reports when false
    bool pixels = false;      // SGR-pixel reports (1016)
    std::string refusal;      // why tracking is off, for standard error
    std::string note;         // what a weaker tracking mode misses, for standard error
};

// What the start-up negotiation chose, as one value each part applies to itself (the renderer,
// the session, the input, the plain-motion keeper): the mouse reporting, synchronized output,
// and xterm's cursor shapes for a terminal that answered DECRQM.
struct TerminalModes {
    MouseModes mouse;
    bool synchronized_output = false;  // frames wrapped in mode 2026
    bool xterm_cursor_shapes = false;  // DECSCUSR, where terminfo gives no cursor shapes
};

class MouseModeQuery {
public:
    // DECRQM for 1000, 1002, 1003, 1006, 1016 and synchronized output (2026), then DA1:
    // every answer comes before DA1's.
    static std::string request();

    void on_report(const ModeReport& report);
    void on_device_attributes() { answered_ = true; }
    bool answered() const { return answered_; }
    // True once the terminal answered any DECRQM query, as xterm-like terminals do.
    bool any_mode_report() const { return any_report_; }

    // The modes to set. Unanswered queries mean tracking and SGR are there (tmux answers
    // no DECRQM); a refused 1003 falls back to 1002, then to 1000; pixels only where
    // confirmed and the cell size in pixels is known.
    MouseModes decide(bool cell_pixels_known) const;
    // True when the terminal said it knows synchronized output (mode 2026): frames may be
    // wrapped in it. Not answered, or not recognised, means no.
    bool synchronized_output() const;
    // True when the terminal said it knows any-event tracking (1003).
    bool any_event_confirmed() const;
    // True once the answer about synchronized output is in (or DA1's, which comes after all).
    bool synchronized_output_known() const { return m2026_ != -1 || answered_; }

private:
    // DECRQM values: -1 no answer, 0 not recognised, 1/2 set/reset, 3/4 permanently so.
    int m1000_ = -1, m1002_ = -1, m1003_ = -1, m1006_ = -1, m1016_ = -1, m2026_ = -1;
    bool answered_ = false;
    bool any_report_ = false;
};

// The bytes that turn the chosen reporting on, and those that turn every part of it off.
std::string mouse_on_sequence(const MouseModes& modes);
std::string mouse_off_sequence(const MouseModes& modes);

// Keeps plain motion coming from mlterm 3.9.0-3.9.2 (Debian 12's): a key typed while
// any-event tracking is off leaves its pointer hiding armed, and the first plain motion after
// tracking went on then takes the motion events away from its window again; drags still come.
// Setting tracking once more after that motion gives them back for good. Harmless elsewhere: a
// mode set again is a mode already set.
class PlainMotionKeeper {
public:
    // Tracking went on in these modes (the negotiation's): only any-event tracking (1003)
    // reports plain motion.
    void tracking_on(const MouseModes& modes) { any_event_ = armed_ = modes.tracking && modes.tracking_mode == 1003; }
    void tracking_off() { any_event_ = armed_ = false; }
    // A key arrived: it may have armed the hiding again in the moment tracking was lost.
    void key_typed() { armed_ = any_event_; }
    // True when the tracking mode is to be set again now: the first plain motion (no button
    // held, by the presses and releases) since tracking went on or a key came.
    bool set_again_after(const MouseReport& report);

private:
    bool any_event_ = false;
    bool armed_ = false;
};

}  // namespace host::terminal
