// What the entry point asks of any mouse whose reports are watched, the terminal's
// (terminal::TerminalMouseSource) or one chosen with --mouse (evdev::EvdevMouseSource): its
// observers, and how its reports are stamped.
#pragma once

#include "host/mouse_events.h"

namespace host {

class MouseSource {
public:
    // How the reports get their time stamps, and so whether reading them late changes them.
    enum class Stamps {
        kBySource,  // a device's kernel stamps, a replay's recorded times
        kWhenRead,  // the terminal's reports: stamped as they are read
    };

    virtual ~MouseSource() = default;
    // Every report from now on goes to observer too (it must outlive the source).
    virtual void add_observer(MouseEventObserver& observer) = 0;
    virtual Stamps stamps() const = 0;
};

}  // namespace host
