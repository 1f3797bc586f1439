// mousetest on a real kernel: the Linux text console of small QEMU guests booted from Debian's
// kernel, one guest for each kind of mouse, side by side. The mouse and the keyboard are
// driven through QEMU's monitor; the console's cells are read exactly from /dev/vcsa1 through
// the guest's shell on its serial console. Prints a line for each case and "N passed, N failed".
// Exit status 0 when all passed, 77 when QEMU, busybox-static or Debian's kernel package is
// missing (a failure instead when MOUSETEST_E2E_REQUIRED is set).
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "console_screen.h"
#include "guest.h"
#include "screen/golden_screens.h"
#include "support/temp_dir.h"

namespace vm_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using screen_tests::Bytes;
using screen_tests::DiffCells;

enum class Pointer { Relative, Absolute };

struct MouseKind {
    const char* name;
    std::vector<std::string> devices;  // QEMU arguments
    const char* modules;               // what the guest loads (modprobe adds what they need)
    const char* device_name;           // part of the name the kernel gives the device
    Pointer pointer;
    bool side_buttons = false;  // QEMU gives its side and extra buttons (not the tablet)
    bool several = false;       // the three mice at once: the cases of finding and following them
};

constexpr const char* kUsbModules = "evdev,uhci-hcd,ehci-pci,xhci-pci,hid-generic,usbhid";

const std::vector<MouseKind>& mouse_kinds() {
    // clang-format off
    static const std::vector<MouseKind> kinds = {
        {"ps2", {}, "evdev,psmouse", "PS/2", Pointer::Relative, true},
        {"usb", {"-device", "qemu-xhci", "-device", "usb-mouse"}, kUsbModules, "USB Mouse",
         Pointer::Relative, true},
        // An absolute pointer alone is a mouse too, moved like a terminal's pointer.
        {"usb-tablet", {"-device", "qemu-xhci", "-device", "usb-tablet"}, kUsbModules, "USB Tablet",
         Pointer::Absolute},
        // A PS/2 mouse, a USB mouse and a USB tablet in one guest: --list, --mouse by name,
        // several at once and a USB mouse removed and put back.
        {"three", {"-device", "qemu-xhci", "-device", "usb-mouse,id=usbmouse", "-device", "usb-tablet"},
         "evdev,psmouse,uhci-hcd,ehci-pci,xhci-pci,hid-generic,usbhid", "USB Mouse", Pointer::Relative, true,
         true},
    };
    // clang-format on
    return kinds;
}

// The files the run needs, from the build.
struct Paths {
    fs::path kernel, initramfs, artefacts, sockets;
};

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \n") - first + 1);
}

// What the run says goes to standard output and to a file kept with the artefacts (ctest
// shows the output of a test only when it fails).
class Report {
public:
    explicit Report(const fs::path& file) : file_(std::fopen(file.c_str(), "w")) {}
    ~Report() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    void say(const std::string& line) {
        const std::lock_guard lock(mutex_);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (file_ != nullptr) std::fprintf(file_, "%s\n", line.c_str());
    }

private:
    std::mutex mutex_;
    FILE* file_;
};

class Results {
public:
    explicit Results(Report& report) : report_(report) {}

    void record(const std::string& kind, const std::string& name, const std::string& failure) {
        if (failure.empty()) {
            ++passed_;
            report_.say(column("ok", kind) + name);
        } else {
            ++failed_;
            report_.say(column("FAIL", kind) + name + ": " + trimmed(failure));
        }
    }
    void note(const std::string& kind, const std::string& text) {
        report_.say(column("", kind) + text);
    }
    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    static std::string column(const std::string& verdict, const std::string& kind) {
        char start[32];
        std::snprintf(start, sizeof start, "%-4s %-10s ", verdict.c_str(), kind.c_str());
        return start;
    }

    Report& report_;
    std::atomic<int> passed_ = 0, failed_ = 0;
};

#define RETURN_IF_FAILED(step)                                                 \
    do {                                                                       \
        if (std::string failure_ = (step); !failure_.empty()) return failure_; \
    } while (false)

// Under LANG=C the console draws lines with its line-drawing set, which has single lines only:
// every line glyph of code page 437 (179-218) is drawn as the single line of its shape.
Bytes drawn_with_line_drawing_set(Bytes cells) {
    static constexpr std::uint8_t kSingleOf[40] = {
        179, 180, 180, 180, 191, 191, 180, 179, 191, 217, 217, 217, 191, 192,
        193, 194, 195, 196, 197, 195, 195, 192, 218, 193, 194, 195, 196, 197,
        193, 193, 194, 194, 192, 192, 218, 218, 197, 197, 217, 218};
    for (std::size_t i = 0; i < cells.size(); i += 2)
        if (cells[i] >= 179 && cells[i] <= 218) cells[i] = kSingleOf[cells[i] - 179];
    return cells;
}

// The mouse picture's button areas (rows 16-19) of a three-button mouse.
struct ButtonArea {
    const char* button;
    int first_col, last_col;
};
constexpr ButtonArea kButtonAreas[] = {{"left", 59, 63}, {"middle", 65, 69}, {"right", 71, 75}};

// The picture shows the area of pressed filled and every other area clear (pressed nullptr:
// all clear).
bool shows_only_pressed(const ConsoleScreen& s, const ButtonArea* pressed) {
    for (const ButtonArea& area : kButtonAreas)
        for (int row = 16; row <= 19; ++row)
            for (int col = area.first_col; col <= area.last_col; ++col)
                if ((s.glyph(col, row) == 219) != (&area == pressed)) return false;
    return true;
}

// One guest and the cases run on it, in order: each case goes on from the screen the one
// before it left.
class KindRun {
public:
    KindRun(const MouseKind& kind, const Paths& paths, Results& results)
        : kind_(kind), paths_(paths), results_(results) {}

    void run();

private:
    struct Case {
        const char* name;
        std::string (KindRun::*run)();
        bool relative_only = false;
        bool absolute_only = false;
    };

    void check(const char* name, std::string (KindRun::*step)()) {
        const auto started = Clock::now();
        const std::string failure = (this->*step)();
        char took[32];
        std::snprintf(took, sizeof took, " (%.1f s)",
                      std::chrono::duration<double>(Clock::now() - started).count());
        results_.record(kind_.name, name + std::string(took), failure);
    }
    void note(const std::string& text) { results_.note(kind_.name, text); }

    Answer sh(const std::string& command, std::chrono::milliseconds timeout = 10s) {
        return guest_->shell().run(command, timeout);
    }
    std::string sh_ok(const std::string& command, std::chrono::milliseconds timeout = 10s) {
        const Answer a = sh(command, timeout);
        if (!a.answered) return "no answer from the guest's shell to: " + command;
        if (a.status != 0)
            return "'" + command + "' ended with " + std::to_string(a.status) + ": " + a.output;
        return "";
    }
    std::optional<ConsoleScreen> screen() {
        const Answer a = sh("screen");
        if (!a.answered || a.status != 0) return std::nullopt;
        return ConsoleScreen::from_hex(a.output);
    }
    // Reads the console until done holds or the timeout passes; last is the last screen read.
    bool wait_screen(const std::function<bool(const ConsoleScreen&)>& done,
                     std::chrono::milliseconds timeout, ConsoleScreen& last) {
        const auto deadline = Clock::now() + timeout;
        do {
            if (auto s = screen()) {
                last = *s;
                if (done(last)) return true;
            }
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < deadline);
        return false;
    }
    std::string wait_cells(const Bytes& expected, const std::string& what,
                           std::chrono::milliseconds timeout = 10s) {
        ConsoleScreen last;
        if (wait_screen([&](const ConsoleScreen& s) { return s.cells == expected; }, timeout, last))
            return "";
        return what + " differs: " + DiffCells(expected, last.cells);
    }
    std::string wait_text(int col, int row, const std::string& text,
                          std::chrono::milliseconds timeout = 5s) {
        ConsoleScreen last;
        const int n = static_cast<int>(text.size());
        if (wait_screen([&](const ConsoleScreen& s) { return s.text(col, row, n) == text; },
                        timeout, last))
            return "";
        return "\"" + text + "\" not at column " + std::to_string(col) + " row " +
               std::to_string(row) + " (shows \"" + last.text(col, row, n) + "\")";
    }
    std::string wait_gone(int col, int row, const std::string& text,
                          std::chrono::milliseconds timeout = 5s) {
        ConsoleScreen last;
        const int n = static_cast<int>(text.size());
        if (wait_screen([&](const ConsoleScreen& s) { return s.text(col, row, n) != text; },
                        timeout, last))
            return "";
        return "\"" + text + "\" still at column " + std::to_string(col) + " row " +
               std::to_string(row);
    }
    std::string qmp(const std::string& failure) {
        return failure.empty() ? "" : "QEMU: " + failure;
    }

    // A virtual pixel on an absolute pointer's scale, 0 to 32767 across the 640 x 200 screen.
    static int absolute_x(int x) { return std::clamp(x * 32768 / 640, 0, 32767); }
    static int absolute_y(int y) { return std::clamp(y * 32768 / 200, 0, 32767); }

    // Relative motion as a mouse makes it: steps of at most 100 mickeys an axis, 4 ms apart.
    // (QEMU's PS/2 mouse holds a few packets: the rest of a larger move would wait for the
    // next input event.)
    std::string move_by(int dx, int dy) {
        while (dx != 0 || dy != 0) {
            const int step_x = std::clamp(dx, -100, 100), step_y = std::clamp(dy, -100, 100);
            RETURN_IF_FAILED(qmp(guest_->qmp().move(step_x, step_y)));
            dx -= step_x;
            dy -= step_y;
            // Two of the guest's polls of a USB mouse (8 ms) apart: QEMU queues a USB mouse's
            // events, and once that queue is full it drops the motion of new ones.
            if (dx != 0 || dy != 0) std::this_thread::sleep_for(20ms);
        }
        return "";
    }

    // The pointer to virtual pixel (x, y), where the position panel then shows it.
    std::string go_to(int x, int y) {
        if (kind_.pointer == Pointer::Absolute) {
            // The middle of the cell: any scaling of the device's range to the screen lands in it.
            RETURN_IF_FAILED(qmp(guest_->qmp().point_at(absolute_x(x + 4), absolute_y(y + 4))));
        } else {
            // Mickeys: 8 a column across, 16 a row down, at the default ratio.
            RETURN_IF_FAILED(move_by(x - x_, (y - y_) * 2));
        }
        x_ = x;
        y_ = y;
        char panel[16];
        std::snprintf(panel, sizeof panel, "X  %3d  Y  %3d", x, y);
        return wait_text(61, 13, panel);
    }
    std::string click(const char* button) {
        RETURN_IF_FAILED(qmp(guest_->qmp().button(button, true)));
        std::this_thread::sleep_for(100ms);
        return qmp(guest_->qmp().button(button, false));
    }
    // The offset the plain reader's file has reached: its frames so far.
    std::optional<long> reader_bytes() {
        std::this_thread::sleep_for(200ms);  // what the device gave last is written
        const Answer a = sh("wc -c </run/plain");
        if (!a.answered || a.status != 0) return std::nullopt;
        return std::atol(a.output.c_str());
    }
    std::string start_session(const char* lang, const std::string& args) {
        // A reset driver puts the pointer at (320, 96): an absolute pointer waits there too,
        // whether the program starts from the driver's position or from the device's.
        x_ = 320;
        y_ = 96;
        if (kind_.pointer == Pointer::Absolute)
            RETURN_IF_FAILED(qmp(guest_->qmp().point_at(absolute_x(x_ + 4), absolute_y(y_ + 4))));
        const Answer shape = sh("cursor_shape");
        if (!shape.answered) return "no answer from the guest's shell";
        cursor_shape_ = trimmed(shape.output);
        return sh_ok(std::string("start ") + lang + " " + args);
    }
    // Waits for the session to end; its status, or why there is none.
    std::string session_status(int& status, int timeout_s = 10) {
        const Answer a =
            sh("finish " + std::to_string(timeout_s), std::chrono::seconds(timeout_s + 5));
        if (!a.answered) return "no answer from the guest's shell";
        if (std::sscanf(a.output.c_str(), "status %d", &status) != 1)
            return "finish said " + a.output;
        if (status == 124) return "mousetest did not end";
        return "";
    }

    // The cases.
    std::string splash_and_main_screen_utf8();
    std::string motion();
    std::string tablet_cell_edges();
    std::string held_across_a_drop();
    std::string a_recording_replays();
    // A session a failed case left running ends, so that the next case starts its own.
    void end_leftover_session() { sh("kill -9 $session 2>/dev/null; wait $session 2>/dev/null"); }
    // The guest's CLOCK_BOOTTIME (/proc/uptime), in seconds; a negative number when unread.
    double guest_uptime_s();
    std::string buttons();
    std::string report_rate();
    std::string report_rate_at(int per_second);
    std::string tracking_speed();
    std::string wheel_and_side_buttons();
    std::string q_restores_the_console();
    std::string also_seen_at_exit();
    std::string record_equals_plain_reader();
    std::string evemu_record_gives_the_figures_of_record();
    std::string splash_and_main_screen_lang_c();
    // The three mice at once.
    std::string list_names_the_three();
    std::string mouse_by_a_part_of_its_name();
    std::string all_moves_only_the_moved_row();
    std::string several_ended_by_a_signal();
    std::string removed_and_added_back();
    std::string one_followed_device();
    std::string the_program_says_when_its_mouse_went();
    // The USB mouse taken out, or put back, through QMP.
    std::string usb_mouse(bool plugged);
    // QEMU's relative events go to the active mouse: the one whose monitor name holds name
    // ("QEMU HID Mouse", "QEMU PS/2 Mouse") is made so.
    std::string make_active(const std::string& name);
    // The fields of the several-device view's row whose label holds part: "last" (reports in
    // the last second) and "now" (here, gone, back); empty when no row has it.
    std::map<std::string, std::string> row_of(const ConsoleScreen& s, const std::string& part);
    // Waits until the row of part shows want in field.
    std::string wait_row(const std::string& part, const std::string& field,
                         const std::function<bool(const std::string&)>& want, const std::string& what,
                         std::chrono::milliseconds timeout = 5s);

    const MouseKind& kind_;
    const Paths& paths_;
    Results& results_;
    std::unique_ptr<Guest> guest_;
    std::string device_;        // the mouse's event device in the guest
    std::string cursor_shape_;  // the console's cursor registers before the session
    int x_ = 320, y_ = 96;      // where the pointer is, in virtual pixels
    int poll_interval_ms_ = 0;  // how often the guest polls a USB mouse; 0: not polled (PS/2)
};

void KindRun::run() {
    const auto started = Clock::now();
    GuestOptions options;
    options.name = kind_.name;
    options.kernel = paths_.kernel;
    options.initramfs = paths_.initramfs;
    options.devices = kind_.devices;
    options.modules = kind_.modules;
    const char* kvm = std::getenv("MOUSETEST_VM_KVM");
    options.kvm = kvm != nullptr && std::string(kvm) == "1";
    options.socket_dir = paths_.sockets;
    options.log_dir = paths_.artefacts;
    std::string error;
    guest_ = Guest::boot(options, error);
    if (guest_) {
        const Answer a = sh("device '" + std::string(kind_.device_name) + "'", 30s);
        if (a.answered && a.status == 0) {
            device_ = trimmed(a.output);
        } else {
            error = std::string("the guest has no input device named like \"") + kind_.device_name +
                    "\"";
        }
    }
    if (!error.empty()) {
        results_.record(kind_.name, "boot", error);
        return;
    }
    char booted[96];
    std::snprintf(booted, sizeof booted, "booted in %.1f s, the mouse is %s",
                  std::chrono::duration<double>(Clock::now() - started).count(), device_.c_str());
    note(booted);
    // A USB device is polled at its interrupt endpoint's interval, as the kernel says it
    // ("8ms" for QEMU's USB mouse, "1ms" for its tablet); a PS/2 mouse has none.
    const Answer interval = sh("cat /sys/class/input/" + device_.substr(device_.rfind('/') + 1) +
                               "/device/device/../ep_8*/interval 2>/dev/null");
    if (interval.answered && interval.status == 0) poll_interval_ms_ = std::atoi(interval.output.c_str());

    if (kind_.several) {
        const Case several[] = {
            {"--list names the three with their kinds, buses and capabilities", &KindRun::list_names_the_three},
            {"--mouse by a part of the USB mouse's name picks it", &KindRun::mouse_by_a_part_of_its_name},
            {"--diagnose --mouse all moves only the row of the mouse moved", &KindRun::all_moves_only_the_moved_row},
            {"the USB mouse removed and added back is followed", &KindRun::removed_and_added_back},
            {"--diagnose --mouse all ended by Ctrl+C and SIGTERM: the signal's status, the mice named",
             &KindRun::several_ended_by_a_signal},
            {"one device followed: its line says when it went and came back", &KindRun::one_followed_device},
            {"the program says at exit when its mouse went away", &KindRun::the_program_says_when_its_mouse_went},
        };
        for (const Case& c : several) check(c.name, c.run);
        return;
    }
    const Case cases[] = {
        {"splash and main screen, UTF-8", &KindRun::splash_and_main_screen_utf8},
        {"motion", &KindRun::motion},
        {"the tablet either side of cell edges: truncated to its cell", &KindRun::tablet_cell_edges, false, true},
        {"buttons", &KindRun::buttons},
        {"report rate", &KindRun::report_rate},
        {"tracking speed", &KindRun::tracking_speed, true},
        {"wheel and side buttons: not the driver's", &KindRun::wheel_and_side_buttons},
        {"q restores the console", &KindRun::q_restores_the_console},
        {"what the driver did not show, told at exit", &KindRun::also_seen_at_exit},
        {"--record equals a plain reader", &KindRun::record_equals_plain_reader},
        {"evemu-record gives the figures of --record", &KindRun::evemu_record_gives_the_figures_of_record},
        {"splash and main screen, LANG=C", &KindRun::splash_and_main_screen_lang_c},
        {"a press held across the kernel's drop of reports still shows pressed", &KindRun::held_across_a_drop},
        {"a recording's times lie within its run, and its replay moves the pointer",
         &KindRun::a_recording_replays},
    };
    for (const Case& c : cases) {
        if (c.relative_only && kind_.pointer != Pointer::Relative) continue;
        if (c.absolute_only && kind_.pointer != Pointer::Absolute) continue;
        check(c.name, c.run);
    }
}

std::string KindRun::splash_and_main_screen_utf8() {
    // A plain reader of the device beside the program, for the recording and the rates.
    RETURN_IF_FAILED(sh_ok("cat " + device_ + " >/run/plain & reader=$!"));
    // And the field's own recorder beside them, where the guest has it (scripts/setup installs
    // it with the test packages).
    RETURN_IF_FAILED(sh_ok("if [ -x /bin/evemu-record ]; then evemu-record " + device_ +
                           " /run/evemu >/dev/null 2>&1 & evrec=$!; fi; true"));
    RETURN_IF_FAILED(start_session("C.UTF-8", "--mouse evdev --record /run/record"));
    RETURN_IF_FAILED(wait_cells(screen_tests::ExpectedSplash(false).bytes(), "the splash"));
    RETURN_IF_FAILED(
        wait_cells(screen_tests::ExpectedMainScreen(false, 3).bytes(), "the main screen"));
    const std::string png =
        (paths_.artefacts / (std::string(kind_.name) + "-main-screen.png")).string();
    return qmp(guest_->qmp().screendump(png));
}

std::string KindRun::motion() {
    struct Move {
        int dx, dy;  // mickeys
        int x, y;    // where the pointer then is, in virtual pixels
    };
    // One column is 8 mickeys, one row 16; the position is clamped to the range and snapped
    // to its cell. An absolute pointer goes to the corners instead.
    const Move relative[] = {
        {8, 0, 328, 96}, {0, 16, 328, 104}, {2000, 2000, 632, 192}, {-2000, -2000, 0, 0}};
    const Move absolute[] = {{0, 0, 632, 192}, {0, 0, 0, 0}};
    const bool rel = kind_.pointer == Pointer::Relative;
    for (const Move& m : rel ? std::span<const Move>(relative) : std::span<const Move>(absolute)) {
        if (rel) {
            RETURN_IF_FAILED(move_by(m.dx, m.dy));
        } else {
            RETURN_IF_FAILED(
                qmp(guest_->qmp().point_at(m.x == 0 ? 0 : 32767, m.y == 0 ? 0 : 32767)));
        }
        char what[64];
        std::snprintf(what, sizeof what, "the main screen with the pointer at %d, %d", m.x, m.y);
        RETURN_IF_FAILED(
            wait_cells(screen_tests::ExpectedMainScreenAt(false, 3, m.x, m.y).bytes(), what));
        x_ = m.x;
        y_ = m.y;
    }
    return "";
}

// An absolute position is truncated to its pixel, never rounded: on the tablet's 0-32767
// scale a column is 409.6 units and a row 1310.72, so the value one below a cell's first
// (ceil(c * 32768 / 80) for column c, ceil(r * 32768 / 25) for row r) is still the cell before.
std::string KindRun::tablet_cell_edges() {
    struct Edge {
        int x_value, y_value;  // the device's
        int x, y;              // the cell's corner shown, in virtual pixels
    };
    // Each goes from a cell's first value to the one below it, so the cell a wrong mapping
    // shows is the one just shown, never the one expected.
    constexpr Edge kEdges[] = {
        {410, 1311, 8, 8},        {409, 1310, 0, 0},         // column 1, row 1
        {16384, 15729, 320, 96},  {16383, 15728, 312, 88},   // column 40, row 12
        {32359, 31458, 632, 192}, {32358, 31457, 624, 184},  // column 79, row 24
    };
    for (const Edge& e : kEdges) {
        RETURN_IF_FAILED(qmp(guest_->qmp().point_at(e.x_value, e.y_value)));
        char panel[16];
        std::snprintf(panel, sizeof panel, "X  %3d  Y  %3d", e.x, e.y);
        if (const std::string failure = wait_text(61, 13, panel); !failure.empty())
            return "the tablet at " + std::to_string(e.x_value) + ", " + std::to_string(e.y_value) + ": " + failure;
        x_ = e.x;
        y_ = e.y;
    }
    return "";
}

std::string KindRun::buttons() {
    // The title block: no menu entry there, nor the Report Rate box's border where it starts.
    RETURN_IF_FAILED(go_to(520, 24));
    for (const ButtonArea& pressed : kButtonAreas) {
        for (const bool down : {true, false}) {
            RETURN_IF_FAILED(qmp(guest_->qmp().button(pressed.button, down)));
            ConsoleScreen last;
            auto shown = [&](const ConsoleScreen& s) { return shows_only_pressed(s, down ? &pressed : nullptr); };
            if (!wait_screen(shown, 5s, last)) {
                return std::string(pressed.button) + (down ? " pressed" : " released") +
                       ": row 17 of the picture shows \"" + last.text(59, 17, 17) + "\"";
            }
        }
    }
    return "";
}

std::string KindRun::report_rate() {
    RETURN_IF_FAILED(go_to(256, 88));  // on "Report Rate"
    RETURN_IF_FAILED(click("left"));
    RETURN_IF_FAILED(wait_text(14, 21, "Reports Rate In One Second"));
    for (const int per_second : {50, 200}) RETURN_IF_FAILED(report_rate_at(per_second));
    RETURN_IF_FAILED(qmp(guest_->qmp().key("spc")));
    return wait_gone(14, 22, "        Are :");
}

// Reports sent at a steady rate for a while; the figure shown, read twice, must lie within
// the fewest and the most the device itself gave in any period of 14 ticks meanwhile, counted
// from the kernel's time stamps, give or take 2 for the edges of the program's own period.
std::string KindRun::report_rate_at(int per_second) {
    const auto from = reader_bytes();
    if (!from) return "the plain reader's file cannot be read";
    // Steps of a small square: the pointer stays where it is, and no two steps in a row
    // cancel out should a device add them up.
    constexpr int kSteps[4][2] = {{4, 0}, {0, 4}, {-4, 0}, {0, -4}};
    const auto length = 3600ms;
    const int count = static_cast<int>(per_second * length.count() / 1000);
    const auto start = Clock::now();
    std::atomic<bool> sent_ok{true};
    std::thread sender([&] {
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(start +
                                          i * std::chrono::microseconds(1'000'000 / per_second));
            const int* step = kSteps[i % 4];
            // An absolute pointer goes round the square's corners, 2 pixels from the cell's middle.
            const std::string failure =
                kind_.pointer == Pointer::Relative
                    ? guest_->qmp().move(step[0], step[1])
                    : guest_->qmp().point_at(absolute_x(x_ + 4 + step[0] / 2),
                                             absolute_y(y_ + 4 + step[1] / 2));
            if (!failure.empty()) sent_ok = false;
        }
    });
    // Each figure read comes from a period wholly inside the stream: read at 2.0 s, the period
    // shown began at least 2.0 - 2 x 0.77 = 0.46 s into it, and ended before the stream did.
    std::vector<int> shown;
    for (const auto at : {2000ms, 2900ms}) {
        std::this_thread::sleep_until(start + at);
        if (auto s = screen()) shown.push_back(std::atoi(s->text(27, 22, 5).c_str()));
    }
    sender.join();
    if (!sent_ok) return "QEMU refused an input event";
    const auto to = reader_bytes();
    if (!to || shown.size() != 2) return "the guest did not answer";
    const Answer a =
        sh("guest_frames rates /run/plain " + std::to_string(*from) + " " + std::to_string(*to));
    long frames = 0, span_ms = 0, slowest = 0, fastest = 0;
    if (!a.answered ||
        std::sscanf(a.output.c_str(), "frames %ld span_ms %ld slowest %ld fastest %ld", &frames,
                    &span_ms, &slowest, &fastest) != 4)
        return "guest_frames said: " + a.output;
    char line[200];
    std::snprintf(
        line, sizeof line,
        "report rate, %d a second sent: %d and %d shown; the device's own 14-tick periods "
        "%ld-%ld a second (%ld frames in %.2f s)",
        per_second, shown[0], shown[1], slowest, fastest, frames, span_ms / 1000.0);
    note(line);
    if (poll_interval_ms_ > 0 && per_second > 1000 / poll_interval_ms_)
        note("the guest polls this mouse every " + std::to_string(poll_interval_ms_) +
             " ms (its endpoint's interval): it delivers at most about " +
             std::to_string(1000 / poll_interval_ms_) + " reports a second");
    for (const int figure : shown) {
        if (figure < slowest - 2 || figure > fastest + 2) return line;
    }
    return "";
}

std::string KindRun::tracking_speed() {
    RETURN_IF_FAILED(go_to(256, 112));  // on "Tracking Speed"
    RETURN_IF_FAILED(click("left"));
    RETURN_IF_FAILED(wait_text(12, 21, " Max Tracking Speed Recorded"));
    // 115 mickeys in one report within a measuring interval is 1000 dots a second, 10 is 86.
    // Each is sent twice, 500 ms apart: at least one falls inside an interval, and an interval
    // (two ticks, 110 ms, at most) never holds both.
    struct Motion {
        int dx, dy;
        const char* line;
    };
    for (const Motion& m :
         {Motion{115, 0, "X = 1000 Y =    0"}, Motion{0, 10, "X = 1000 Y =   86"}}) {
        RETURN_IF_FAILED(qmp(guest_->qmp().move(m.dx, m.dy)));
        std::this_thread::sleep_for(500ms);
        RETURN_IF_FAILED(qmp(guest_->qmp().move(m.dx, m.dy)));
        RETURN_IF_FAILED(wait_text(12, 22, m.line));
    }
    RETURN_IF_FAILED(click("right"));
    return wait_gone(12, 21, " Max Tracking Speed Recorded");
}

// Two wheel steps up and one down, and where QEMU has them the side and extra buttons
// clicked: none of it changes the screen, which shows only the driver's buttons.
std::string KindRun::wheel_and_side_buttons() {
    const auto before = screen();
    if (!before) return "the console cannot be read";
    std::vector<const char*> clicks = {"wheel-up", "wheel-up", "wheel-down"};
    if (kind_.side_buttons) {
        clicks.push_back("side");
        clicks.push_back("extra");
    }
    for (const char* button : clicks) RETURN_IF_FAILED(click(button));
    std::this_thread::sleep_for(300ms);
    const auto after = screen();
    if (!after) return "the console cannot be read";
    if (after->cells != before->cells) return "the screen changed: " + DiffCells(before->cells, after->cells);
    return "";
}

std::string KindRun::also_seen_at_exit() {
    const Answer err = sh("cat /run/stderr");
    if (!err.answered) return "no answer from the guest's shell";
    const std::string want = std::string("mousetest: also seen: wheel 2 up 1 down") +
                             (kind_.side_buttons ? ", side button 1 press, extra button 1 press" : "");
    // The device is named first, by its name, ids, bus and node.
    const std::string said = trimmed(err.output);
    const std::string named = "mousetest: the mouse was ";
    const auto newline = said.find('\n');
    if (said.rfind(named, 0) != 0 || newline == std::string::npos ||
        said.substr(0, newline).find(kind_.device_name) == std::string::npos ||
        said.substr(0, newline).find("/dev/input/event") == std::string::npos || said.substr(newline + 1) != want)
        return "standard error \"" + said + "\"";
    note(said.substr(0, newline));
    note(want);
    return "";
}

std::string KindRun::q_restores_the_console() {
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    if (status != 0) return "status " + std::to_string(status);
    const auto s = screen();
    if (!s) return "the console cannot be read";
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            if (s->glyph(col, row) != ' ' || s->attr(col, row) != 7)
                return "cell (" + std::to_string(col) + "," + std::to_string(row) + ") is " +
                       std::to_string(s->glyph(col, row)) + "/" +
                       std::to_string(s->attr(col, row)) + ", not a space in attribute 7";
    if (s->cursor_col != 1 || s->cursor_row != 1)
        return "the cursor is at column " + std::to_string(s->cursor_col) + " row " +
               std::to_string(s->cursor_row);
    // The VGA cursor start and end registers: the cursor shows when bit 5 of the start is clear
    // and its first scan line is not below its last.
    const Answer shape = sh("cursor_shape");
    unsigned start = 0, end = 0;
    const bool visible = std::sscanf(cursor_shape_.c_str(), "%x %x", &start, &end) == 2 &&
                         (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F);
    if (!shape.answered || trimmed(shape.output) != cursor_shape_ || !visible)
        return "the cursor's shape registers are \"" + trimmed(shape.output) +
               "\", before the session \"" + cursor_shape_ + "\"" +
               (visible ? "" : " (a hidden cursor)");
    return "";
}

std::string KindRun::record_equals_plain_reader() {
    RETURN_IF_FAILED(sh_ok("kill $reader; wait $reader; true"));
    // The recording begins with an empty frame that marks its start.
    RETURN_IF_FAILED(
        sh_ok("guest_frames list /run/record | tail -n +2 >/run/recorded && "
              "guest_frames list /run/plain >/run/read"));
    const Answer counts = sh("echo $(wc -l </run/recorded) $(wc -l </run/read)");
    long recorded = -1, read = -1;
    std::sscanf(counts.output.c_str(), "%ld %ld", &recorded, &read);
    const Answer diff = sh("diff /run/recorded /run/read | head -n 8");
    if (!diff.answered) return "no answer from the guest's shell";
    if (recorded != read || !trimmed(diff.output).empty() || recorded <= 0)
        return std::to_string(recorded) + " frames recorded, " + std::to_string(read) +
               " read (recorded < read >):\n" + diff.output;
    note(std::to_string(recorded) +
         " frames, the same in the recording and the plain reader's file");
    return "";
}

std::string KindRun::evemu_record_gives_the_figures_of_record() {
    const Answer have = sh("[ -x /bin/evemu-record ] && echo yes || echo no");
    if (trimmed(have.output) != "yes") {
        note("evemu-record is not installed (evemu-tools): not compared");
        return "";
    }
    // SIGINT: evemu-record writes out what it holds and ends.
    RETURN_IF_FAILED(sh_ok("kill -INT $evrec; wait $evrec; true"));
    // The figures after the first line, which names the file and counts the recording's own
    // start frame and time from it.
    RETURN_IF_FAILED(sh_ok("mousetest --analyze /run/evemu --json >/run/evemu.json && "
                           "mousetest --analyze /run/record --json >/run/record.json"));
    const Answer diff = sh("tail -n +2 /run/evemu.json >/run/evemu.tail; tail -n +2 /run/record.json >/run/record.tail; "
                           "diff /run/evemu.tail /run/record.tail | head -n 12");
    if (!diff.answered) return "no answer from the guest's shell";
    if (!trimmed(diff.output).empty()) return "the figures differ (evemu-record < --record >):\n" + diff.output;
    const Answer format = sh("head -c 200 /run/evemu.json");
    if (format.output.find("\"format\": \"evemu-record text\"") == std::string::npos)
        return "the evemu-record file was not read as such: " + format.output;
    const Answer count = sh("grep -o '\"count\": [0-9]*' /run/record.json | head -n 1");
    note("the same figures from evemu-record's file and the recording (intervals " + trimmed(count.output) + ")");
    return "";
}

std::string KindRun::splash_and_main_screen_lang_c() {
    sh("kill -9 $session 2>/dev/null; wait $session 2>/dev/null");  // a session left over
    RETURN_IF_FAILED(start_session("C", "--mouse evdev"));
    RETURN_IF_FAILED(wait_cells(
        drawn_with_line_drawing_set(screen_tests::ExpectedSplash(false).bytes()), "the splash"));
    RETURN_IF_FAILED(
        wait_cells(drawn_with_line_drawing_set(screen_tests::ExpectedMainScreen(false, 3).bytes()),
                   "the main screen"));
    const std::string png =
        (paths_.artefacts / (std::string(kind_.name) + "-main-screen-lang-c.png")).string();
    RETURN_IF_FAILED(qmp(guest_->qmp().screendump(png)));
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    return status == 0 ? "" : "status " + std::to_string(status);
}

// The kernel keeps each reader of a device room for about 8 reports' events (at least 64):
// with the program stopped, a press and the motion after it overflow its buffer, and the
// kernel drops them for a SYN_DROPPED. What the device holds, read back, must show the press.
std::string KindRun::held_across_a_drop() {
    end_leftover_session();
    RETURN_IF_FAILED(start_session("C.UTF-8", "--mouse evdev"));
    RETURN_IF_FAILED(wait_cells(screen_tests::ExpectedMainScreen(false, 3).bytes(), "the main screen"));
    RETURN_IF_FAILED(go_to(520, 24));  // the title block, where a press does nothing
    RETURN_IF_FAILED(sh_ok("kill -STOP $session"));
    RETURN_IF_FAILED(qmp(guest_->qmp().button("left", true)));
    // Steps of a small square, 10 ms apart (never two in one of a USB mouse's 8 ms polls, so
    // QEMU loses none and the pointer ends where it began): 120 reports, 3 events each.
    constexpr int kSteps[4][2] = {{4, 0}, {0, 4}, {-4, 0}, {0, -4}};
    for (int i = 0; i < 120; ++i) {
        const int* step = kSteps[i % 4];
        RETURN_IF_FAILED(qmp(kind_.pointer == Pointer::Relative
                                 ? guest_->qmp().move(step[0], step[1])
                                 : guest_->qmp().point_at(absolute_x(x_ + 4 + step[0] / 2),
                                                          absolute_y(y_ + 4 + step[1] / 2))));
        std::this_thread::sleep_for(10ms);
    }
    const std::string continued = sh_ok("kill -CONT $session");
    ConsoleScreen last;
    const bool held =
        wait_screen([](const ConsoleScreen& s) { return shows_only_pressed(s, &kButtonAreas[0]); }, 5s, last);
    // Released whatever was shown, so that a failure here leaves QEMU's button up.
    RETURN_IF_FAILED(qmp(guest_->qmp().button("left", false)));
    RETURN_IF_FAILED(continued);
    if (!held)
        return shows_only_pressed(last, nullptr) ? "left held across the drop shows released"
                                                 : "left held across the drop does not show left alone pressed";
    if (!wait_screen([](const ConsoleScreen& s) { return shows_only_pressed(s, nullptr); }, 5s, last))
        return "left released after the drop still shows pressed";
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    if (status != 0) return "status " + std::to_string(status);
    // The premise: the kernel did drop reports, and the program said so.
    const Answer err = sh("cat /run/stderr");
    const auto at = err.output.find("mousetest: the kernel dropped reports");
    if (at == std::string::npos) return "no drop was seen: standard error \"" + trimmed(err.output) + "\"";
    note(trimmed(err.output.substr(at, err.output.find('\n', at) - at)));
    return "";
}

double KindRun::guest_uptime_s() {
    const Answer a = sh("cat /proc/uptime");
    double s = -1;
    if (!a.answered || std::sscanf(a.output.c_str(), "%lf", &s) != 1) return -1;
    return s;
}

// A recording's times are the kernel's monotonic stamps from its start: every one lies
// within the session (the wall clock, the kernel's default, would put them decades on), and
// replayed, the recording moves the pointer where the session did.
std::string KindRun::a_recording_replays() {
    end_leftover_session();
    const double before_s = guest_uptime_s();
    RETURN_IF_FAILED(start_session("C.UTF-8", "--mouse evdev --record /run/short"));
    RETURN_IF_FAILED(wait_cells(screen_tests::ExpectedMainScreen(false, 3).bytes(), "the main screen"));
    RETURN_IF_FAILED(go_to(520, 24));
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    if (status != 0) return "recorded: status " + std::to_string(status);
    const double after_s = guest_uptime_s();
    if (before_s < 0 || after_s < 0) return "the guest's /proc/uptime cannot be read";
    const Answer a = sh("guest_frames times /run/short");
    long frames = 0;
    long long earliest_us = -1, latest_us = -1;
    if (!a.answered || std::sscanf(a.output.c_str(), "frames %ld earliest_us %lld latest_us %lld", &frames,
                                   &earliest_us, &latest_us) != 3)
        return "guest_frames said: " + a.output;
    // /proc/uptime counts hundredths of a second.
    const double span_s = after_s - before_s + 0.01;
    char line[160];
    std::snprintf(line, sizeof line, "%ld frames recorded from %.3f s to %.3f s of a session of %.2f s", frames,
                  static_cast<double>(earliest_us) / 1e6, static_cast<double>(latest_us) / 1e6, span_s);
    if (frames < 2 || earliest_us < 0 || static_cast<double>(latest_us) > span_s * 1e6) return line;
    note(line);
    RETURN_IF_FAILED(start_session("C.UTF-8", "--mouse /run/short"));
    RETURN_IF_FAILED(wait_text(61, 13, "X  520  Y   24", 10s));
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    RETURN_IF_FAILED(session_status(status));
    return status == 0 ? "" : "replayed: status " + std::to_string(status);
}

std::string KindRun::list_names_the_three() {
    for (const char* name : {"PS/2", "USB Tablet"}) {
        const Answer a = sh(std::string("device '") + name + "'", 30s);
        if (!a.answered || a.status != 0) return std::string("no input device named like ") + name;
    }
    const Answer list = sh("mousetest --list");
    if (!list.answered) return "no answer from the guest's shell";
    if (list.status != 0) return "status " + std::to_string(list.status) + ": " + list.output;
    // Kept for the manual's example.
    if (FILE* f = std::fopen((paths_.artefacts / "three-list.txt").c_str(), "w")) {
        std::fputs(list.output.c_str(), f);
        std::fclose(f);
    }
    // Each device's entry: its title line and the lines after it, up to the next title.
    const std::string& out = list.output;
    const auto entry = [&](const std::string& title_part) -> std::string {
        const auto at = out.find(title_part);
        if (at == std::string::npos) return "";
        const auto start = out.rfind('\n', at) == std::string::npos ? 0 : out.rfind('\n', at) + 1;
        const auto end = out.find('\n', at);
        std::string e = out.substr(start, end - start) + "\n";
        for (auto line_start = end + 1; line_start < out.size() && out.compare(line_start, 4, "    ") == 0;) {
            const auto line_end = out.find('\n', line_start);
            e += out.substr(line_start, line_end - line_start) + "\n";
            line_start = line_end == std::string::npos ? out.size() : line_end + 1;
        }
        return e;
    };
    const struct {
        const char* title;
        std::vector<const char*> lines;
    } expected[] = {
        {"ImExPS/2 Generic Explorer Mouse (0002:0006, PS/2) /dev/input/event",
         {"    kind:      relative mouse", "    buttons:   left right middle side extra\n",
          "    wheels:    wheel, horizontal wheel\n", "    readable:  yes\n"}},
        {"QEMU QEMU USB Mouse (0627:0001, USB) /dev/input/event",
         {"    kind:      relative mouse", "    buttons:   left right middle side extra\n",
          "    wheels:    wheel (high resolution)\n"}},
        {"QEMU QEMU USB Tablet (0627:0001, USB) /dev/input/event",
         {"    kind:      absolute pointer\n", "    buttons:   left right middle\n",
          "    wheels:    wheel (high resolution)\n", "    axes:      x 0..32767, y 0..32767\n"}},
    };
    for (const auto& e : expected) {
        const std::string found = entry(e.title);
        if (found.empty()) return std::string("no entry \"") + e.title + "\" in:\n" + out;
        for (const char* line : e.lines)
            if (found.find(line) == std::string::npos) return std::string("no \"") + line + "\" in:\n" + found;
    }
    // Without udev there are no by-id names: evdev takes the first relative mouse by number.
    const auto mark = out.find("<- what --mouse evdev takes");
    if (mark == std::string::npos || out.find("<- what --mouse evdev takes", mark + 1) != std::string::npos)
        return "not one mark of what --mouse evdev takes:\n" + out;
    const Answer json = sh("mousetest --list --json");
    if (!json.answered || json.status != 0 || json.output.find("\"kind\": \"absolute pointer\"") == std::string::npos ||
        json.output.find("\"evdev_choice\": \"/dev/input/event") == std::string::npos)
        return "--list --json: " + json.output;
    note("the listing is kept in three-list.txt beside the screendumps");
    return "";
}

std::map<std::string, std::string> KindRun::row_of(const ConsoleScreen& s, const std::string& part) {
    const auto field = [&](int row, int first, int last) {
        return trimmed(s.text(first, row, last - first + 1));
    };
    for (int row = 4; row <= 15; ++row)
        if (s.text(2, row, 23).find(part) != std::string::npos)
            return {{"label", field(row, 2, 24)}, {"last", field(row, 26, 31)}, {"now", field(row, 76, 80)}};
    return {};
}

std::string KindRun::wait_row(const std::string& part, const std::string& field,
                              const std::function<bool(const std::string&)>& want, const std::string& what,
                              std::chrono::milliseconds timeout) {
    ConsoleScreen last;
    std::string seen;
    if (wait_screen(
            [&](const ConsoleScreen& s) {
                const auto row = row_of(s, part);
                seen = row.contains(field) ? row.at(field) : "(no row)";
                return row.contains(field) && want(row.at(field));
            },
            timeout, last))
        return "";
    return "the row of \"" + part + "\" shows " + field + " \"" + seen + "\", not " + what;
}

std::string KindRun::make_active(const std::string& name) {
    std::string mice;
    RETURN_IF_FAILED(qmp(guest_->qmp().human("info mice", mice)));
    const auto at = mice.find(name);
    const auto hash = at == std::string::npos ? std::string::npos : mice.rfind('#', at);
    if (hash == std::string::npos) return "QEMU has no mouse \"" + name + "\": " + mice;
    std::string out;
    return qmp(guest_->qmp().human("mouse_set " + std::to_string(std::atoi(mice.c_str() + hash + 1)), out));
}

std::string KindRun::mouse_by_a_part_of_its_name() {
    RETURN_IF_FAILED(start_session("C.UTF-8", "--diagnose --mouse 'usb mouse'"));
    RETURN_IF_FAILED(wait_text(1, 1, " mousetest diagnosis: QEMU QEMU USB Mouse (0627:0001, USB) "));
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    if (status != 0) return "status " + std::to_string(status);
    const Answer err = sh("cat /run/stderr");
    const std::string said = trimmed(err.output);
    if (said.rfind("mousetest: the mouse was QEMU QEMU USB Mouse (0627:0001, USB) /dev/input/event", 0) != 0)
        return "standard error \"" + said + "\"";
    note(said);
    // A part that names two mice is the user's to make precise: status 2 and both named.
    const Answer two = sh("mousetest --diagnose --mouse mouse 2>&1 </dev/null");
    if (two.status != 2 || two.output.find("'mouse' names 2 mice") == std::string::npos ||
        two.output.find("ImExPS/2 Generic Explorer Mouse (0002:0006, PS/2)") == std::string::npos)
        return "--mouse mouse: status " + std::to_string(two.status) + ": " + two.output;
    return "";
}

std::string KindRun::all_moves_only_the_moved_row() {
    RETURN_IF_FAILED(start_session("C.UTF-8", "--diagnose --mouse all"));
    RETURN_IF_FAILED(wait_text(1, 1, " mousetest diagnosis: 3 mice"));
    const auto zero = [](const std::string& v) { return v == "0"; };
    const auto moving = [](const std::string& v) { return !v.empty() && v != "0"; };
    const struct {
        const char* row;       // part of its label
        const char* monitor;   // QEMU's name for it; nullptr: the tablet, moved by absolute events
    } devices[] = {{"USB Mo", "QEMU HID Mouse"}, {"PS/2", "QEMU PS/2 Mouse"}, {"USB Ta", nullptr}};
    for (const auto& moved : devices) {
        // Every row at 0 first: a count of the last second falls a second after its reports.
        for (const auto& d : devices) RETURN_IF_FAILED(wait_row(d.row, "last", zero, "0 before the move", 3s));
        if (moved.monitor != nullptr) {
            RETURN_IF_FAILED(make_active(moved.monitor));
            for (int i = 0; i < 20; ++i) {
                RETURN_IF_FAILED(qmp(guest_->qmp().move(i % 2 ? -4 : 4, 0)));
                std::this_thread::sleep_for(10ms);
            }
        } else {
            for (int i = 0; i < 20; ++i) {
                RETURN_IF_FAILED(qmp(guest_->qmp().point_at(1000 + 500 * i, 16000)));
                std::this_thread::sleep_for(10ms);
            }
        }
        RETURN_IF_FAILED(wait_row(moved.row, "last", moving, "reports after its move"));
        const auto s = screen();
        if (!s) return "the console cannot be read";
        for (const auto& other : devices) {
            if (&other == &moved) continue;
            const auto row = row_of(*s, other.row);
            if (!row.contains("last") || row.at("last") != "0")
                return std::string("moving ") + moved.row + " moved the row of " + other.row + " too";
        }
        note(std::string("moved ") + moved.row + ": its row shows " + row_of(*s, moved.row).at("last") +
             " reports in the last second, the others 0");
    }
    return "";
}

std::string KindRun::removed_and_added_back() {
    // Goes on in the view of all three.
    RETURN_IF_FAILED(qmp(guest_->qmp().execute(R"({"execute":"device_del","arguments":{"id":"usbmouse"}})")));
    RETURN_IF_FAILED(wait_row("USB Mo", "now", [](const std::string& v) { return v == "gone"; }, "gone", 10s));
    auto s = screen();
    if (!s) return "the console cannot be read";
    std::string status_line;
    // Under the rows: when it went away, and later when it came back.
    for (int row = 5; row <= 24; ++row)
        if (s->text(2, row, 78).find("disconnected at") != std::string::npos) status_line = trimmed(s->text(2, row, 78));
    if (status_line.empty()) return "no line says when the USB mouse was disconnected";
    note(status_line);
    RETURN_IF_FAILED(qmp(guest_->qmp().execute(
        R"({"execute":"device_add","arguments":{"driver":"usb-mouse","id":"usbmouse"}})")));
    RETURN_IF_FAILED(wait_row("USB Mo", "now", [](const std::string& v) { return v == "back"; }, "back", 10s));
    // Its reports are counted after the return.
    RETURN_IF_FAILED(make_active("QEMU HID Mouse"));
    for (int i = 0; i < 20; ++i) {
        RETURN_IF_FAILED(qmp(guest_->qmp().move(i % 2 ? -4 : 4, 0)));
        std::this_thread::sleep_for(10ms);
    }
    RETURN_IF_FAILED(wait_row("USB Mo", "last", [](const std::string& v) { return !v.empty() && v != "0"; },
                              "reports after its return"));
    s = screen();
    if (!s) return "the console cannot be read";
    for (int row = 5; row <= 24; ++row)
        if (s->text(2, row, 78).find("back at") != std::string::npos) note(trimmed(s->text(2, row, 78)));
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    if (status != 0) return "status " + std::to_string(status);
    const Answer err = sh("cat /run/stderr");
    if (err.output.find("QEMU QEMU USB Mouse (0627:0001, USB) /dev/input/event") == std::string::npos ||
        err.output.find(": the device went away once, for ") == std::string::npos ||
        err.output.find("and was followed again each time it came back") == std::string::npos)
        return "standard error \"" + trimmed(err.output) + "\"";
    const auto line_at = err.output.rfind('\n', err.output.find("went away"));
    const std::string line = err.output.substr(line_at == std::string::npos ? 0 : line_at + 1);
    note(trimmed(line.substr(0, line.find('\n'))));
    return "";
}

std::string KindRun::several_ended_by_a_signal() {
    const struct {
        const char* how;
        int status;  // as a shell sees the signal's end
    } endings[] = {{"Ctrl+C", 130}, {"SIGTERM", 143}};
    for (const auto& e : endings) {
        RETURN_IF_FAILED(start_session("C.UTF-8", "--diagnose --mouse all"));
        RETURN_IF_FAILED(wait_text(1, 1, " mousetest diagnosis: 3 mice"));
        if (e.status == 143)
            RETURN_IF_FAILED(sh_ok("kill -TERM $session"));
        else
            RETURN_IF_FAILED(qmp(guest_->qmp().execute(
                R"({"execute":"send-key","arguments":{"keys":[{"type":"qcode","data":"ctrl"},)"
                R"({"type":"qcode","data":"c"}]}})")));
        int status = -1;
        RETURN_IF_FAILED(session_status(status));
        if (status != e.status) return std::string(e.how) + ": status " + std::to_string(status);
        const Answer err = sh("cat /run/stderr");
        if (err.output.find("mousetest: the mice were QEMU QEMU USB Mouse (0627:0001, USB)") == std::string::npos)
            return std::string(e.how) + ": standard error \"" + trimmed(err.output) + "\"";
    }
    return "";
}

std::string KindRun::usb_mouse(bool plugged) {
    return qmp(guest_->qmp().execute(
        plugged ? R"({"execute":"device_add","arguments":{"driver":"usb-mouse","id":"usbmouse"}})"
                : R"({"execute":"device_del","arguments":{"id":"usbmouse"}})"));
}

std::string KindRun::one_followed_device() {
    // The bottom line (row 25) says when the device went and came back.
    RETURN_IF_FAILED(start_session("C.UTF-8", "--diagnose --mouse 'usb mouse'"));
    RETURN_IF_FAILED(wait_text(1, 1, " mousetest diagnosis: QEMU QEMU USB Mouse"));
    RETURN_IF_FAILED(usb_mouse(false));
    RETURN_IF_FAILED(wait_text(1, 25, " disconnected at ", 10s));
    RETURN_IF_FAILED(usb_mouse(true));
    RETURN_IF_FAILED(wait_text(1, 25, " back at ", 10s));
    if (const auto s = screen()) note(trimmed(s->text(1, 25, 80)));
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    return status == 0 ? "" : "status " + std::to_string(status);
}

std::string KindRun::the_program_says_when_its_mouse_went() {
    RETURN_IF_FAILED(start_session("C.UTF-8", "--mouse 'usb mouse'"));
    RETURN_IF_FAILED(wait_cells(screen_tests::ExpectedMainScreen(false, 3).bytes(), "the main screen"));
    RETURN_IF_FAILED(usb_mouse(false));
    std::this_thread::sleep_for(1s);
    RETURN_IF_FAILED(qmp(guest_->qmp().key("q")));
    int status = -1;
    RETURN_IF_FAILED(session_status(status));
    if (status != 0) return "status " + std::to_string(status);
    RETURN_IF_FAILED(usb_mouse(true));
    const Answer err = sh("cat /run/stderr");
    const std::string said = trimmed(err.output);
    const auto at = said.find("QEMU QEMU USB Mouse (0627:0001, USB) /dev/input/event");
    const auto line = said.find(": the device was unplugged at ", at);
    if (at == std::string::npos || line == std::string::npos ||
        said.find(" s after the start; the mouse stood still from then on", line) == std::string::npos)
        return "standard error \"" + said + "\"";
    note(said.substr(said.rfind('\n', line) + 1));
    return "";
}

// Runs a command and gives its standard output; status is its exit status.
std::string run_command(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        status = -1;
        return out;
    }
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    const int w = ::pclose(p);
    status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return out;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Not run: a failure where the tests are required, else a skip.
int not_run(const std::string& why) {
    if (std::getenv("MOUSETEST_E2E_REQUIRED") != nullptr) {
        std::printf("FAIL %s\n0 passed, 1 failed\n", why.c_str());
        return 1;
    }
    std::printf(
        "skipped: %s (these tests need the Debian packages qemu-system-x86 and busybox-static)\n",
        why.c_str());
    return 77;
}

int run_all() {
    const auto started = Clock::now();
    int status = 0;
    run_command("command -v qemu-system-x86_64 >/dev/null", status);
    if (status != 0) return not_run("qemu-system-x86_64 is not installed");

    const fs::path work = VM_TEST_WORK_DIR, source = VM_TEST_SOURCE_DIR;
    Paths paths;
    paths.artefacts = work / "artefacts";
    fs::create_directories(paths.artefacts);
    const fs::path guest_dir = work / "guest";
    // The field's recorder goes into the guest where this machine has it.
    int found = 0;
    const std::string evemu_path = trimmed(run_command("command -v evemu-record", found));
    const std::string evemu_record = found == 0 && !evemu_path.empty() ? " " + quoted(fs::path(evemu_path)) : std::string();
    // Its last line names the kernel; before it, what went wrong.
    const std::string built = trimmed(
        run_command(quoted(source / "build_guest.sh") + " " + quoted(guest_dir) + " " +
                        quoted(work / "cache") + " " + quoted(source / "guest_init.sh") + " " +
                        quoted(VM_TEST_MOUSETEST) + " " + quoted(VM_TEST_GUEST_FRAMES) + evemu_record + " 2>&1",
                    status));
    if (status == 3) return not_run(built);
    if (status != 0) {
        std::printf("FAIL the guest could not be built: %s\n0 passed, 1 failed\n", built.c_str());
        return 1;
    }
    const std::string kernel = built.substr(built.find_last_of('\n') + 1);
    Report report(paths.artefacts / "summary.txt");
    const char* kvm = std::getenv("MOUSETEST_VM_KVM");
    report.say(
        "guests: " + kernel + ", " +
        (kvm != nullptr && std::string(kvm) == "1" ? "KVM" : "QEMU's software emulation (TCG)"));
    paths.kernel = guest_dir / "vmlinuz";
    paths.initramfs = guest_dir / "initramfs.cpio";
    const testing_support::TempDir sockets;
    paths.sockets = sockets.path();

    Results results(report);
    std::vector<std::thread> threads;
    for (const MouseKind& kind : mouse_kinds())
        threads.emplace_back([&kind, &paths, &results] { KindRun(kind, paths, results).run(); });
    for (auto& t : threads) t.join();
    char summary[160];
    std::snprintf(summary, sizeof summary, "%d passed, %d failed (%.1f s)", results.passed(),
                  results.failed(), std::chrono::duration<double>(Clock::now() - started).count());
    report.say("screendumps and serial logs: " + paths.artefacts.string());
    report.say(summary);
    return results.failed() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vm_test

int main() {
    return vm_test::run_all();
}
