// Mouse reports a second through the terminal input decoder, the terminal mouse source, the
// resident driver and the report-rate handler, with none lost: SGR motion reports arrive as
// bytes in real time, as a terminal sends them, and the program polls the way the report rate
// test does. Baseline in the same run: the same reports handed to the driver without the
// decoder.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "control/polling.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/terminal_mouse_source.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "menu_actions/report_rate.h"
#include "platform/dos.h"
#include "platform/mouse_driver.h"
#include "platform/timer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t kReadBytes = 4096;  // what one read of a terminal gives at most

std::uint64_t thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

// A host whose input is a stream of motion reports due at a steady pace (or all at once).
class StreamHost final : public machine::Clock, public machine::Input, public machine::Display {
public:
    StreamHost(std::uint64_t count, std::uint64_t spacing_ns, bool decode)
        : count_(count), spacing_ns_(spacing_ns), decode_(decode), t0_(SteadyClock::now()) {}

    // The stream begins now: nothing is delivered while the handler is being installed.
    void start() {
        t0_ = SteadyClock::now();
        started_ = true;
    }
    std::uint64_t delivered() const { return next_; }
    bool done() const { return next_ == count_; }

    std::uint64_t now_us() override {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - t0_).count());
    }
    std::uint64_t time_of_day_at_origin_us() override { return 12ULL * 3600 * 1'000'000; }

    void read(machine::InputSink& sink) override {
        if (!started_) return;
        const std::uint64_t now_ns = ns_since_start();
        std::string bytes;
        std::uint64_t first = next_;
        while (next_ < count_ && due_ns(next_) <= now_ns && bytes.size() + 16 < kReadBytes) {
            bytes += report_bytes(next_);
            ++next_;
        }
        if (next_ == first) return;
        if (!decode_) {
            for (std::uint64_t i = first; i < next_; ++i)
                sink.pointer_report(pointer_.report_at(cell_col(i) * 8 - 8, 21 * 8, 0));
            return;
        }
        events_.clear();
        decoder_.feed(bytes, now_ns / 1000, events_);
        for (const auto& e : events_) {
            if (const auto* m = std::get_if<host::terminal::MouseReport>(&e)) source_.deliver(*m, sink);
        }
    }
    void wait(std::optional<std::uint64_t> deadline_us) override {
        std::uint64_t until_ns = deadline_us ? *deadline_us * 1000 : ~std::uint64_t{0};
        if (started_ && next_ < count_) until_ns = std::min(until_ns, due_ns(next_));
        if (until_ns == ~std::uint64_t{0}) return;  // nothing will come
        sleep_to_ns(until_ns);
    }
    void sleep_until(std::uint64_t deadline_us) override { sleep_to_ns(deadline_us * 1000); }
    int mouse_buttons() override { return 3; }

    std::uint8_t video_mode() override { return machine::kModeColourText; }
    void present(const machine::Frame&) override {}
    void write_stdout(std::string_view) override {}

private:
    // Sleeps until the stream's clock reads until_ns.
    void sleep_to_ns(std::uint64_t until_ns) const {
        const std::uint64_t now_ns = ns_since_start();
        if (until_ns <= now_ns) return;
        const timespec ts{static_cast<time_t>((until_ns - now_ns) / 1'000'000'000ULL),
                          static_cast<long>((until_ns - now_ns) % 1'000'000'000ULL)};
        nanosleep(&ts, nullptr);
    }
    std::uint64_t ns_since_start() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - t0_).count());
    }
    std::uint64_t due_ns(std::uint64_t i) const { return (i + 1) * spacing_ns_; }
    // Back and forth between two cells of row 22, so every report is a movement.
    static int cell_col(std::uint64_t i) { return i % 2 ? 41 : 40; }
    static std::string report_bytes(std::uint64_t i) {
        return "\x1b[<35;" + std::to_string(cell_col(i)) + ";22M";
    }

    std::uint64_t count_, spacing_ns_;
    bool decode_;
    SteadyClock::time_point t0_;
    std::uint64_t next_ = 0;
    bool started_ = false;
    host::terminal::InputDecoder decoder_;
    host::terminal::TerminalMouseSource source_;
    machine::PointerMotion pointer_;  // the undecoded reports' mickeys
    std::vector<host::terminal::InputEvent> events_;
};

struct Result {
    std::uint64_t sent = 0, handled = 0;
    double wall_s = 0, cpu_s = 0;
};

Result run(std::uint64_t count, std::uint64_t rate, bool decode) {
    StreamHost host(count, rate ? 1'000'000'000ULL / rate : 0, decode);
    machine::Machine m(machine::Host{host, host, host});
    mousetest::attach(m);
    mousetest::Reset();
    mousetest::Event_Set(255, mousetest::Interrupt_Rate);
    mousetest::RateCount = 0;
    host.start();
    const auto t0 = SteadyClock::now();
    const std::uint64_t cpu0 = thread_cpu_ns();
    while (!host.done()) {
        mousetest::Get_Mouse();
        mousetest::TickLow();  // the tick read of each pass of the report rate test
    }
    Result r;
    r.cpu_s = static_cast<double>(thread_cpu_ns() - cpu0) / 1e9;
    r.wall_s = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    r.sent = host.delivered();
    r.handled = mousetest::RateCount;
    mousetest::Event_Set(0, mousetest::Interrupt_Rate);
    mousetest::detach();
    return r;
}

}  // namespace

int main() {
    std::printf("mouse reports through decoder, mouse source, driver and handler"
                " (baseline: the same reports without the decoder)\n");
    for (std::uint64_t rate : {1000ULL, 8000ULL}) {
        const std::uint64_t count = rate * 2;  // two seconds each
        Result d = run(count, rate, true), b = run(count, rate, false);
        std::printf("  %5llu a second, 2 s:  %llu of %llu handled, %llu lost, CPU %5.2f %% of a core"
                    "   (baseline: %llu lost, CPU %5.2f %%)\n",
                    static_cast<unsigned long long>(rate), static_cast<unsigned long long>(d.handled),
                    static_cast<unsigned long long>(d.sent), static_cast<unsigned long long>(d.sent - d.handled),
                    100 * d.cpu_s / d.wall_s, static_cast<unsigned long long>(b.sent - b.handled),
                    100 * b.cpu_s / b.wall_s);
    }
    // The ceiling: every report ready at once, taken a terminal read at a time.
    const std::uint64_t count = 2'000'000;
    Result d = run(count, 0, true), b = run(count, 0, false);
    std::printf("  ceiling:              %.2f million a second, %llu lost"
                "   (baseline: %.2f million a second, %llu lost)\n",
                static_cast<double>(d.handled) / d.wall_s / 1e6,
                static_cast<unsigned long long>(d.sent - d.handled),
                static_cast<double>(b.handled) / b.wall_s / 1e6,
                static_cast<unsigned long long>(b.sent - b.handled));
    return 0;
}
