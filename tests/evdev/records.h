// Test devices as plain data: input_event records with chosen timestamps, and the files,
// pipes and FIFOs a test replays them from.
#pragma once

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/evdev/report_assembler.h"
#include "host/unique_fd.h"
#include "host/mouse_events.h"
#include "machine/host.h"
#include "support/temp_dir.h"
#include "support/input_records.h"

namespace evdev_test {

using testing_support::Records;

using testing_support::ev;
inline input_event syn(std::int64_t t_us) {
    return ev(t_us, EV_SYN, SYN_REPORT, 0);
}
inline input_event dropped(std::int64_t t_us) {
    return ev(t_us, EV_SYN, SYN_DROPPED, 0);
}
inline input_event rel(std::int64_t t_us, std::uint16_t code, std::int32_t v) {
    return ev(t_us, EV_REL, code, v);
}
inline input_event key(std::int64_t t_us, std::uint16_t code, std::int32_t v) {
    return ev(t_us, EV_KEY, code, v);
}

inline input_event abs_ev(std::int64_t t_us, std::uint16_t code, std::int32_t v) {
    return ev(t_us, EV_ABS, code, v);
}

// A motion report as a mouse sends it: REL_X, REL_Y (each only when nonzero), SYN_REPORT.
inline void add_motion(Records& r, std::int64_t t_us, int dx, int dy) {
    if (dx != 0) r.push_back(rel(t_us, REL_X, dx));
    if (dy != 0) r.push_back(rel(t_us, REL_Y, dy));
    r.push_back(syn(t_us));
}
// A button report: the scan code a mouse sends along, then the key, then SYN_REPORT.
inline void add_button(Records& r, std::int64_t t_us, std::uint16_t code, bool down) {
    r.push_back(ev(t_us, EV_MSC, MSC_SCAN, 0x90001));
    r.push_back(key(t_us, code, down ? 1 : 0));
    r.push_back(syn(t_us));
}

inline std::string bytes_of(const Records& r) {
    std::string s(r.size() * sizeof(input_event), '\0');
    if (!r.empty()) std::memcpy(s.data(), r.data(), s.size());
    return s;
}

using TempDir = testing_support::TempDir;

// A file of these contents in a directory of its own, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& contents) : path_(dir_.write("records", contents)) {}
    const std::string& path() const { return path_; }

private:
    TempDir dir_;
    std::string path_;
};

// A non-blocking pipe: the read end for a source, the write end for the test.
struct Pipe {
    host::UniqueFd read_end, write_end;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            read_end.reset(fds[0]);
            write_end.reset(fds[1]);
        }
    }
    void write(const std::string& bytes) const {
        const ssize_t n = ::write(write_end.get(), bytes.data(), bytes.size());
        (void)n;
    }
};

// A sink that keeps the reports it gets.
struct Report {
    int dx, dy;
    std::uint8_t buttons;
    friend bool operator==(const Report&, const Report&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Report& r) {
        return os << "{" << r.dx << ", " << r.dy << ", buttons " << int{r.buttons} << "}";
    }
};

class ReportLog final : public machine::InputSink {
public:
    void key_pressed(std::uint16_t) override {}
    void pointer_report(const machine::PointerReport& r) override {
        ++pointer_reports;
        pointers.push_back(Report{r.pixel_x, r.pixel_y, r.buttons});
    }
    void mickey_report(int dx, int dy, std::uint8_t buttons) override {
        reports.push_back(Report{dx, dy, buttons});
    }
    void input_closed() override { closed = true; }

    std::vector<Report> reports;
    int pointer_reports = 0;
    std::vector<Report> pointers;  // positions in virtual pixels (in dx, dy) and the buttons
    bool closed = false;
};

// One record as plain values, for comparing reports.
struct Event {
    std::int64_t t_us;
    std::uint16_t type, code;
    std::int32_t value;
    friend bool operator==(const Event&, const Event&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Event& e) {
        return os << "{" << e.t_us << " us, " << e.type << ":" << e.code << " = " << e.value << "}";
    }
};
using Events = std::vector<Event>;

inline Event event_of(const input_event& e) {
    return Event{host::evdev::timestamp_us(e), e.type, e.code, e.value};
}
inline Events events_of(std::span<const input_event> events) {
    Events f;
    for (const auto& e : events) f.push_back(event_of(e));
    return f;
}
inline Events events_of(const Records& r) { return events_of(std::span<const input_event>(r)); }

// An observer that keeps every report it is given.
class DeviceReportLog final : public host::MouseEventObserver {
public:
    void device_report(std::span<const input_event> events) override {
        reports.push_back(events_of(events));
    }
    std::vector<Events> reports;
};

}  // namespace evdev_test
