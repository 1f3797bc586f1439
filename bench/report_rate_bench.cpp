// How many mouse reports a second the machine's pump, the resident driver and the report-rate
// handler sustain with none lost: a headless machine is fed a scripted stream and polled the
// way the report rate test polls (a position read and a tick read per pass).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "control/polling.h"
#include "host/headless/headless_host.h"
#include "machine/machine.h"
#include "menu_actions/report_rate.h"
#include "platform/dos.h"
#include "platform/mouse_driver.h"
#include "platform/timer.h"

namespace {

struct Stream {
    std::uint64_t sent = 0, handled = 0;
    std::uint64_t virtual_us = 0;  // virtual time the stream took to deliver
};

// Sends `count` one-mickey reports `spacing_us` apart (back and forth, so the cursor keeps its
// cell) and polls until the last is delivered; only the polling is timed.
Stream RunStream(benchmark::State& state, std::uint64_t count, std::uint64_t spacing_us,
                 std::uint64_t step_us, bool with_handler = true) {
    state.PauseTiming();
    host::headless::HeadlessHost::Options options;
    options.step_us = step_us;
    auto host = std::make_unique<host::headless::HeadlessHost>(options);
    auto machine = std::make_unique<machine::Machine>(host->host());
    mousetest::attach(*machine);
    mousetest::Reset();
    if (with_handler) mousetest::Event_Set(255, mousetest::Interrupt_Rate);
    mousetest::RateCount = 0;
    const std::uint64_t t0 = host->now_us() + spacing_us;
    for (std::uint64_t i = 0; i < count; ++i)
        host->mickeys_at(t0 + i * spacing_us, i % 2 ? -1 : 1, 0, 0);
    state.ResumeTiming();

    while (host->pending_events() > 0) {
        mousetest::Get_Mouse();
        benchmark::DoNotOptimize(mousetest::TickLow());
    }

    state.PauseTiming();
    // Without the handler every delivered report counts: the pump and the driver alone.
    Stream s{count, with_handler ? mousetest::RateCount : count, host->now_us() - t0};
    mousetest::Event_Set(0, mousetest::Interrupt_Rate);
    mousetest::detach();
    state.ResumeTiming();
    return s;
}

void Report(benchmark::State& state, const Stream& total) {
    using benchmark::Counter;
    state.counters["reports_per_s"] = Counter(static_cast<double>(total.handled), Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(total.sent - total.handled);
    // Virtual seconds of the stream handled per real second: above 1, the stream is sustained.
    state.counters["virtual_s_per_s"] =
        Counter(static_cast<double>(total.virtual_us) / 1e6, Counter::kIsRate);
}

// One virtual second of a steady source at the rate given, with the headless host's usual
// 10 us step per pump.
void BM_SteadySource(benchmark::State& state) {
    const auto rate = static_cast<std::uint64_t>(state.range(0));
    Stream total;
    for (auto _ : state) {
        const Stream s = RunStream(state, rate, 1'000'000 / rate, 10);
        total.sent += s.sent;
        total.handled += s.handled;
        total.virtual_us += s.virtual_us;
    }
    Report(state, total);
}
BENCHMARK(BM_SteadySource)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The ceiling: a report ready at every pump, as fast as the poll loop takes them.
void BM_Ceiling(benchmark::State& state) {
    Stream total;
    for (auto _ : state) {
        const Stream s = RunStream(state, 100'000, 1, 1);
        total.sent += s.sent;
        total.handled += s.handled;
        total.virtual_us += s.virtual_us;
    }
    Report(state, total);
}
BENCHMARK(BM_Ceiling)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline of the same run: the same ceiling with no handler installed.
void BM_CeilingWithoutHandler(benchmark::State& state) {
    Stream total;
    for (auto _ : state) {
        const Stream s = RunStream(state, 100'000, 1, 1, false);
        total.sent += s.sent;
        total.handled += s.handled;
        total.virtual_us += s.virtual_us;
    }
    Report(state, total);
}
BENCHMARK(BM_CeilingWithoutHandler)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
