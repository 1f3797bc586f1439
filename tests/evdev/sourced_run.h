// Runs the whole program on the headless host with the mouse taken from a source of this
// folder, in virtual time: the headless keyboard joined with the source as the terminal host
// joins its own, so the keyboard stays scripted and the mouse comes from the source.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/run.h"
#include "host/headless/headless_host.h"
#include "host/joined_input.h"
#include "host/pollable_source.h"
#include "machine/machine.h"
#include "support/screen_text.h"

namespace evdev_test {

// The machine's input on its way in: each mouse report is shown to on_report (the mickeys it
// moves by and the buttons held, as the driver is given them) before the machine queues it.
class ReportTap final : public machine::Input {
public:
    using OnReport = std::function<void(int dx_mickeys, int dy_mickeys, std::uint8_t buttons)>;
    explicit ReportTap(machine::Input& input) : input_(input) {}
    OnReport on_report;

    void read(machine::InputSink& sink) override {
        Sink tapped(sink, on_report);
        input_.read(tapped);
    }
    void wait(std::optional<std::uint64_t> deadline_us) override { input_.wait(deadline_us); }
    void sleep_until(std::uint64_t deadline_us) override { input_.sleep_until(deadline_us); }
    int mouse_buttons() override { return input_.mouse_buttons(); }

private:
    class Sink final : public machine::InputSink {
    public:
        Sink(machine::InputSink& sink, const OnReport& on_report) : sink_(sink), on_report_(on_report) {}
        void key_pressed(std::uint16_t keystroke) override { sink_.key_pressed(keystroke); }
        void pointer_report(const machine::PointerReport& r) override {
            if (on_report_) on_report_(r.dx_mickeys, r.dy_mickeys, r.buttons);
            sink_.pointer_report(r);
        }
        void mickey_report(int dx, int dy, std::uint8_t buttons) override {
            if (on_report_) on_report_(dx, dy, buttons);
            sink_.mickey_report(dx, dy, buttons);
        }
        void input_closed() override { sink_.input_closed(); }

    private:
        machine::InputSink& sink_;
        const OnReport& on_report_;
    };
    machine::Input& input_;
};

struct SourcedRun {
    explicit SourcedRun(host::PollableSource& mouse)
        : input(host, mouse, host), tap(input), machine(machine::Host{host, tap, host}) {
        host.watch(machine);
    }
    int run() { return app::run_mousetest(machine); }
    std::string text(int col, int row, int count) const {
        return testing_support::row_text(machine.video().bytes(), col, row, count);
    }

    host::headless::HeadlessHost host;
    host::JoinedInput input;
    ReportTap tap;  // the reports the machine is given
    machine::Machine machine;
};

}  // namespace evdev_test
