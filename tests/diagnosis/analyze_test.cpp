// mousetest --analyze of the built binary: a recording made by --record today and a richer
// one, against the figures computed from their records; files that are not recordings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include "diagnosis/recording_analyzer.h"
#include "diagnosis/report.h"
#include "flat_json.h"
#include "host/evdev/report_recorder.h"
#include "json_compare.h"
#include "reference.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"

namespace diagnosis_test {
namespace {

using testing_support::Outcome;
using testing_support::slurp;

Records read_records(const std::filesystem::path& path) {
    const std::string bytes = slurp(path);
    Records r(bytes.size() / sizeof(input_event));
    std::memcpy(r.data(), bytes.data(), r.size() * sizeof(input_event));
    return r;
}

void write_records(const std::filesystem::path& path, const Records& r) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size() * sizeof(input_event)));
}

Outcome analyze(const std::string& args) {
    return testing_support::run_captured(std::string(MOUSETEST_BINARY) + " --analyze " + args);
}

// The frames of a mouse: motion at 1,000 a second with polls missed, a bounce of the left
// button, the middle one, a loss, the wheel.
std::vector<Records> mouse_frames() {
    std::vector<Records> frames;
    std::int64_t t = 1000;
    for (int i = 0; i < 300; ++i, t += i % 50 == 0 ? 4000 : 1000) {
        Records f;
        motion(f, t, 8, i % 3 == 0 ? -16 : 0);
        frames.push_back(f);
    }
    for (const auto& [dt, code, down] : {std::tuple{20'000, BTN_LEFT, true}, std::tuple{70'000, BTN_LEFT, false},
                                         std::tuple{4'000, BTN_LEFT, true}, std::tuple{50'000, BTN_LEFT, false},
                                         std::tuple{40'000, BTN_MIDDLE, true}, std::tuple{30'000, BTN_MIDDLE, false}}) {
        Records f;
        button(f, t += dt, static_cast<std::uint16_t>(code), down);
        frames.push_back(f);
    }
    frames.push_back({ev(t += 1000, EV_SYN, SYN_DROPPED, 0)});
    for (int i = 0; i < 3; ++i) {
        Records f;
        wheel(f, t += 30'000, 1, 120);
        frames.push_back(f);
    }
    return frames;
}

TEST(Analyze, ARecordingMadeByRecordGivesTheFiguresOfItsRecords) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "mouse.rec";
    {
        std::string error;
        auto recorder = host::evdev::ReportRecorder::create(file.string(), error);
        ASSERT_TRUE(recorder) << error;
        recorder->set_start_us(0);
        for (const Records& f : mouse_frames()) recorder->mouse_frame(f);
        ASSERT_EQ(recorder->finish(), "");
    }
    const Outcome o = analyze(file.string() + " --json");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const Json j = FlatJson::parse(o.out);
    EXPECT_EQ(field(j, "source"), file.string());
    EXPECT_EQ(field(j, "buttons.left.chatter"), "1");
    EXPECT_EQ(field(j, "intervals.median_us"), "1000");
    EXPECT_EQ(field(j, "dropped.missed_polls"), "5");
    EXPECT_EQ(field(j, "dropped.syn_dropped"), "1");
    EXPECT_EQ(field(j, "wheel.vertical.detents_up"), "3");
    expect_json_matches_reference(j, read_records(file));
}

TEST(Analyze, ARecordingOfTheFormerFormatGivesTheFiguresOfItsRecords) {
    // As --record wrote before frames kept every event: an empty frame at 0, then per report
    // REL_X and REL_Y when not 0, the buttons that changed, SYN_REPORT.
    testing_support::TempDir dir;
    const auto file = dir.path() / "old.rec";
    Records r{ev(0, EV_SYN, SYN_REPORT, 0)};
    for (int i = 0; i < 200; ++i) motion(r, 5000 + i * 8000, i % 2 ? 8 : -8, 16);
    r.push_back(ev(2'000'000, EV_KEY, BTN_RIGHT, 1));
    r.push_back(ev(2'000'000, EV_SYN, SYN_REPORT, 0));
    r.push_back(ev(2'100'000, EV_KEY, BTN_RIGHT, 0));
    r.push_back(ev(2'100'000, EV_SYN, SYN_REPORT, 0));
    write_records(file, r);
    const Outcome o = analyze(file.string() + " --json");
    ASSERT_EQ(o.status, 0) << o.err;
    const Json j = FlatJson::parse(o.out);
    EXPECT_EQ(field(j, "intervals.standard_rate_hz"), "125");
    EXPECT_EQ(field(j, "buttons.right.shortest_hold_us"), "100000");
    expect_json_matches_reference(j, r);
}

TEST(Analyze, EveryKindOfEventAndTheChatterThreshold) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "rich.rec";
    Records r;
    for (int i = 0; i < 40; ++i) motion(r, 500'000 + i * 125, 127, -2);
    r.push_back(ev(506'000, EV_SYN, SYN_DROPPED, 0));
    for (int i = 0; i < 40; ++i) motion(r, 507'000 + i * 125, -1, 0);
    for (const std::uint16_t code : {BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK}) {
        button(r, 600'000 + code * 1000, code, true);
        button(r, 630'000 + code * 1000, code, false);
    }
    button(r, 1'000'000, BTN_BACK, true);
    button(r, 1'100'000, BTN_BACK, false);
    for (int i = 0; i < 5; ++i) wheel(r, 2'000'000 + i * 30'000, i == 2 ? -1 : 1, i == 2 ? -120 : 120);
    for (int i = 0; i < 5; ++i) wheel(r, 3'000'000 + i * 30'000, -1, -30, true);
    write_records(file, r);
    for (const int chatter_ms : {25, 500}) {
        SCOPED_TRACE(chatter_ms);
        const Outcome o = analyze(file.string() + " --json --chatter-ms " + std::to_string(chatter_ms));
        ASSERT_EQ(o.status, 0) << o.err;
        const Json j = FlatJson::parse(o.out);
        expect_json_matches_reference(j, r, chatter_ms * 1000);
        EXPECT_EQ(field(j, "wheel.vertical.reversals"), "1");
        EXPECT_EQ(field(j, "wheel.horizontal.double_scroll_frames"), "5");
        EXPECT_EQ(field(j, "dropped.syn_dropped"), "1");
        EXPECT_EQ(field(j, "motion.saturated_x"), "40");
        EXPECT_EQ(field(j, "intervals.standard_rate_hz"), "8000");
    }
    const Outcome text = analyze(file.string());
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line : {"Report intervals: 77;", "rate 8000.0 /s: standard 8,000 /s", "Dropped: SYN_DROPPED 1;",
                             "reports at +-127 x 40, y 0", "reversal at 1.560000 s", "double-scroll frames 5"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

TEST(Analyze, AFileThatIsNotARecordingGivesStatus1AndTheReason) {
    testing_support::TempDir dir;
    const auto text = dir.path() / "notes.txt", empty = dir.path() / "empty", cut = dir.path() / "cut.rec";
    std::ofstream(text) << "This is a text file, not a recording of input_event records at all.\n";
    std::ofstream{empty};
    Records r;
    motion(r, 0, 1, 1);
    write_records(cut, r);
    std::ofstream(cut, std::ios::app | std::ios::binary) << "12345";
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {text, "not a recording: the record at byte 0 has no valid time stamp"},
        {empty, "not a recording: it is empty"},
        {cut, "not a recording: it ends 5 bytes into a record"},
        {dir.path() / "missing", "cannot open it: No such file or directory"},
        {dir.path(), "cannot read it: Is a directory"},
    };
    for (const auto& c : cases) {
        for (const char* json : {"", " --json"}) {
            const Outcome o = analyze(c.path.string() + json);
            EXPECT_EQ(o.status, 1) << c.path;
            EXPECT_EQ(o.out, "") << c.path;
            EXPECT_EQ(o.err.rfind("mousetest: " + c.path.string() + ": " + c.reason, 0), 0u) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
}

TEST(Analyze, WrongDiagnosisOptionsGiveStatus2AndTheUsage) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--json", "mousetest: --json goes with --analyze FILE or --list\n"},
        {"--diagnose --json", "mousetest: --json goes with --analyze FILE or --list\n"},
        {"--analyze", "mousetest: option '--analyze' needs a value\n"},
        {"--analyze x --diagnose", "mousetest: --analyze and --diagnose cannot go together\n"},
        {"--analyze x --record y", "mousetest: --record cannot go with --analyze\n"},
        {"--chatter-ms 0", "mousetest: --chatter-ms takes a whole number of milliseconds from 1 to 1000\n"},
        {"--chatter-ms 25ms", "mousetest: --chatter-ms takes a whole number of milliseconds from 1 to 1000\n"},
        {"--chatter-ms 1001", "mousetest: --chatter-ms takes a whole number of milliseconds from 1 to 1000\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = testing_support::run_captured(std::string(MOUSETEST_BINARY) + " " + c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        const std::string& err = o.err;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.args << ": " << err;
        EXPECT_NE(err.find("Usage: mousetest"), std::string::npos) << c.args;
    }
}

TEST(RecordingAnalyzer, BytesInAnyPiecesGiveTheSameFigures) {
    Records r;
    for (int i = 0; i < 30; ++i) motion(r, i * 1000 + (i % 4) * 100, i, -i);
    button(r, 40'000, BTN_LEFT, true);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(r.data());
    const std::size_t size = r.size() * sizeof(input_event);
    diagnosis::MouseDiagnosis whole;
    diagnosis::RecordingAnalyzer a(whole);
    ASSERT_TRUE(a.feed(std::span(bytes, size)));
    ASSERT_TRUE(a.finish());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{25}, std::size_t{4096}}) {
        diagnosis::MouseDiagnosis d;
        diagnosis::RecordingAnalyzer b(d);
        for (std::size_t at = 0; at < size; at += piece) ASSERT_TRUE(b.feed(std::span(bytes + at, std::min(piece, size - at))));
        ASSERT_TRUE(b.finish());
        EXPECT_EQ(b.records(), r.size());
        EXPECT_EQ(diagnosis::json_report(d.figures(), "x"), diagnosis::json_report(whole.figures(), "x")) << piece;
    }
}

}  // namespace
}  // namespace diagnosis_test
