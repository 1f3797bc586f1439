// Feeds raw bytes, as an event device or a recording would give them, through the record
// reader and the report assembler, cut into reads of varying sizes. Checks that the driver's
// reports stay in range, that each changes something, that every report for the observers is
// bounded and ends as a report must, that a read-back is asked for only with nothing else, and
// that how the stream was cut does not change the driver's reports.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/evdev/report_assembler.h"
#include "host/evdev/record_reader.h"

namespace {

using host::evdev::Assembled;
using host::evdev::ReportAssembler;
using host::evdev::DriverReport;
using host::evdev::RecordReader;

void check(bool ok) {
    if (!ok) std::abort();
}

// The reports of the stream when it arrives in reads of the sizes that sizes gives in turn
// (0: everything at once).
std::vector<DriverReport> reports(std::span<const std::uint8_t> stream,
                                std::span<const std::uint8_t> sizes) {
    RecordReader reader;
    ReportAssembler assembler;
    std::vector<DriverReport> out;
    std::uint8_t last_buttons = 0;
    auto take = [&](const DriverReport& f) {
        check(f.dx_mickeys >= -ReportAssembler::kMaxReportMickeys &&
              f.dx_mickeys <= ReportAssembler::kMaxReportMickeys);
        check(f.dy_mickeys >= -ReportAssembler::kMaxReportMickeys &&
              f.dy_mickeys <= ReportAssembler::kMaxReportMickeys);
        check(f.buttons <= 7);
        check(f.dx_mickeys != 0 || f.dy_mickeys != 0 || f.buttons != last_buttons);
        last_buttons = f.buttons;
        out.push_back(f);
    };
    auto check_report = [&](const Assembled& a) {
        if (a.kind != Assembled::Kind::kReport) {
            check(a.events.empty() && !a.driver);
            return;
        }
        const std::span<const input_event> events = a.events;
        check(!events.empty() && events.size() <= ReportAssembler::kMaxReportEvents);
        const input_event& last = events.back();
        check(last.type == EV_SYN && (last.code == SYN_REPORT || last.code == SYN_DROPPED));
        check(last.code == SYN_REPORT || events.size() == 1);
        for (const auto& e : events) check(host::evdev::kept_in_report(e));
        if (a.driver) take(*a.driver);
    };
    auto on_record = [&](const input_event& ev) {
        (void)host::evdev::timestamp_us(ev);
        const Assembled a = assembler.push(ev);
        check_report(a);
        if (a.kind == Assembled::Kind::kReadBack) {
            // Some read-backs give the device's buttons, some keep the last known state; one
            // answered twice gives nothing the second time.
            std::optional<host::evdev::DeviceState> now;
            if (ev.value & 8) now = host::evdev::DeviceState{static_cast<std::uint16_t>(ev.value & 0x1FF), {}, {}};
            const Assembled b = assembler.read_back(now);
            check(b.kind != Assembled::Kind::kReadBack);
            check_report(b);
            check(assembler.read_back(now).kind == Assembled::Kind::kNothing);
        }
        check(assembler.buttons() == last_buttons);
    };
    std::size_t at = 0, turn = 0;
    while (at < stream.size()) {
        std::size_t n = sizes.empty() ? stream.size() : sizes[turn++ % sizes.size()];
        if (n == 0) n = stream.size();
        n = std::min(n, stream.size() - at);
        reader.feed(stream.subspan(at, n), on_record);
        at += n;
    }
    check(reader.partial_bytes() == stream.size() % RecordReader::kRecordBytes);
    reader.finish();
    check(reader.partial_bytes() == 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says how many of the next bytes are read sizes; the rest is the stream.
    if (size == 0) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::span<const std::uint8_t> sizes(data + 1, count);
    const std::span<const std::uint8_t> stream(data + 1 + count, size - 1 - count);
    check(reports(stream, sizes) == reports(stream, {}));
    return 0;
}
