// Feeds raw bytes, as a file given to --analyze, through the recording decoder (any of its
// formats) and the diagnosis, cut into reads of varying sizes, and writes both reports and the
// SVG picture. Checks that the figures hold together (percentiles in order, counts within
// counts), that the JSON report is one object, that the picture's columns stay within their
// bound, and that how the file was cut changes nothing.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "diagnosis/plot_svg.h"
#include "diagnosis/report.h"
#include "host/evdev/recording_format.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Result {
    bool recording;
    std::string json, svg;
};

Result analyze(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> sizes, std::int64_t chatter_us) {
    diagnosis::MouseDiagnosis d(chatter_us);
    host::evdev::RecordingDecoder a;
    const auto take = [&d](const input_event& ev) { d.add_event(ev); };
    constexpr std::size_t kColumns = 64;  // few, so that the step doubles often
    diagnosis::plot::Timeline timeline(kColumns, 1);
    d.set_observer(&timeline);
    std::size_t at = 0, k = 0;
    bool ok = true;
    while (at < bytes.size() && ok) {
        std::size_t n = sizes.empty() ? bytes.size() : sizes[k++ % sizes.size()];
        if (n == 0) n = bytes.size();
        n = std::min(n, bytes.size() - at);
        ok = a.feed(bytes.subspan(at, n), take);
        at += n;
    }
    ok = ok && a.finish(take);
    const diagnosis::Figures f = d.figures();
    const diagnosis::IntervalFigures& in = f.intervals;
    if (in.count > 0) {
        check(in.min_us <= in.p1_us && in.p1_us <= in.median_us && in.median_us <= in.p99_us &&
              in.p99_us <= in.max_us && in.max_us <= diagnosis::kBurstGapUs && in.min_us >= 0);
        check(in.steady_share >= 0 && in.steady_share <= 1);
        check(in.count < f.motion_reports && in.busy_count <= in.count && in.bursts <= in.count);
        check(in.polling_interval_us == 0 || (in.polling_interval_us >= in.min_us && in.polling_interval_us <= in.max_us));
    }
    check(f.motion_reports <= f.frames && f.frames <= f.events);
    for (const diagnosis::ButtonFigures& b : f.buttons) check(b.chatter + b.suspect <= b.presses);
    check(f.duration_us >= 0);
    const std::string json = diagnosis::json_report(f, "fuzz");
    check(json.front() == '{' && json.substr(json.size() - 2) == "}\n");
    (void)diagnosis::text_report(f, "fuzz");
    timeline.finish();
    check(timeline.columns().size() <= kColumns);
    const std::string svg = ok ? diagnosis::plot::svg_report(f, timeline, diagnosis::SourceInfo{"fuzz", a.device_name(), {}}, in.polling_rate_hz) : "";
    check(!ok || (svg.rfind("<?xml", 0) == 0 && svg.substr(svg.size() - 7) == "</svg>\n"));
    return {ok, json, svg};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte picks the chatter threshold, the next few how the rest is cut.
    const std::int64_t chatter_us = (std::int64_t{data[0]} + 1) * 1000;
    const std::size_t cuts = std::min<std::size_t>(data[1] % 8, size - 2);
    const std::span<const std::uint8_t> sizes(data + 2, cuts);
    const std::span<const std::uint8_t> bytes(data + 2 + cuts, size - 2 - cuts);
    const Result whole = analyze(bytes, {}, chatter_us);
    const Result pieces = analyze(bytes, sizes, chatter_us);
    check(whole.recording == pieces.recording);
    if (whole.recording) check(whole.json == pieces.json && whole.svg == pieces.svg);
    return 0;
}
