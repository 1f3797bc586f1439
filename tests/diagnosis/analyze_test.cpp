// mousetest --analyze of the built binary: a recording made by --record today and a richer
// one, against the figures computed from their records; files that are not recordings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <tuple>

#include "diagnosis/report.h"
#include "flat_json.h"
#include "host/evdev/recording_format.h"
#include "host/evdev/report_recorder.h"
#include "json_compare.h"
#include "reference.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"

namespace diagnosis_test {
namespace {

using testing_support::Outcome;
using testing_support::slurp;

// The division leaves out trailing bytes that do not make a whole record. The bytes are copied
// into the vector rather than cast in place, since a string's buffer need not be aligned for
// input_event. The layout is that of the machine running the test.
Records read_records(const std::filesystem::path& path) {
    const std::string bytes = slurp(path);
    Records r(bytes.size() / sizeof(input_event));
    std::memcpy(r.data(), bytes.data(), r.size() * sizeof(input_event));
    return r;
}

// A raw recording is the bare array of records with no header, so a test can write one without the
// recorder. The stream closes on return, so the bytes are in the file before a later analyze()
// starts the binary.
void write_records(const std::filesystem::path& path, const Records& r) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size() * sizeof(input_event)));
}

// args is pasted into the command line unquoted, so a path with a space in it would split into two
// arguments. Options are appended to the path after a space.
Outcome analyze(const std::string& args) {
    return testing_support::run_captured(std::string(MOUSETEST_BINARY) + " --analyze " + args);
}

// The frames of a mouse: motion at 1,000 a second with polls missed, a bounce of the left
// button, the middle one, a loss, the wheel.
std::vector<Records> mouse_frames() {
    std::vector<Records> frames;
    std::int64_t t = 1000;
    // The step is taken after ++i, so the longer wait comes right before frames 50, 100, 150, 200
    // and 250: five gaps of 4 ms, three polls missed in each. The step after the last frame, at i
    // = 300, adds 4 ms as well, so the clicks below count from 319,000 us.
    for (int i = 0; i < 300; ++i, t += i % 50 == 0 ? 4000 : 1000) {
        Records f;
        if (i % 50 == 0 && i > 0)
            motion(f, t, 32, -64);  // after 4 ms: the motion of 4 polls
        else
            motion(f, t, 8, i % 3 == 0 ? -16 : 0);
        frames.push_back(f);
    }
    // Each dt is the time since the event before it, not a time of its own. The second press of
    // the left button comes 4 ms after its release, under the default threshold of 25 ms, which
    // makes the one chatter. The middle button's press 40 ms later is no gap, as gaps are taken
    // per button.
    for (const auto& [dt, code, down] : {std::tuple{20'000, BTN_LEFT, true}, std::tuple{70'000, BTN_LEFT, false},
                                         std::tuple{4'000, BTN_LEFT, true}, std::tuple{50'000, BTN_LEFT, false},
                                         std::tuple{40'000, BTN_MIDDLE, true}, std::tuple{30'000, BTN_MIDDLE, false}}) {
        Records f;
        // t += dt moves the running clock forward for the frames after this one as well.
        button(f, t += dt, static_cast<std::uint16_t>(code), down);
        frames.push_back(f);
    }
    frames.push_back({ev(t += 1000, EV_SYN, SYN_DROPPED, 0)});
    // Three steps the same way, 30 ms apart, each a full 120 units: three detents up and no
    // reversal.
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
        // The inner scope destroys the recorder before the file is analysed, so nothing of it is
        // still open then. finish() gives an empty string when all went well, else the reason.
        std::string error;
        auto recorder = host::evdev::ReportRecorder::create(file.string(), error);
        ASSERT_TRUE(recorder) << error;
        recorder->set_start_us(0);
        for (const Records& f : mouse_frames()) recorder->device_report(f);
        ASSERT_EQ(recorder->finish(), "");
    }
    const Outcome o = analyze(file.string() + " --json");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const Json j = FlatJson::parse(o.out);
    EXPECT_EQ(field(j, "source"), file.string());
    EXPECT_EQ(field(j, "buttons.left.chatter"), "1");
    // The literal figures are worked out by hand from mouse_frames(), so a mistake shared by the
    // binary and the reference still shows. Of the 299 intervals between its motion frames 294 are
    // 1,000 us and five are 4,000 us, which puts the median at 1,000.
    EXPECT_EQ(field(j, "intervals.median_us"), "1000");
    // Five gaps of 4 ms at a poll every 1 ms: 5 * (4 - 1) = 15. They count as missed because the
    // late report carries four polls' motion, 32 against 8.
    EXPECT_EQ(field(j, "dropped.missed_polls"), "15");
    EXPECT_EQ(field(j, "dropped.syn_dropped"), "1");
    EXPECT_EQ(field(j, "wheel.vertical.detents_up"), "3");
    // The reference works from the records read back from the file, not from mouse_frames(), so it
    // judges exactly what the binary was given.
    expect_json_matches_reference(j, read_records(file));
}

TEST(Analyze, ARecordingOfTheFormerFormatGivesTheFiguresOfItsRecords) {
    // As --record wrote before frames kept every event: an empty frame at 0, then per report
    // REL_X and REL_Y when not 0, the buttons that changed, SYN_REPORT.
    testing_support::TempDir dir;
    const auto file = dir.path() / "old.rec";
    // An empty frame at 0 moves nothing, yet it is the first event and so the recording's start.
    Records r{ev(0, EV_SYN, SYN_REPORT, 0)};
    // Reports 8 ms apart give 1,000,000 / 8,000 = 125 a second. The last one is at 5,000 + 199 *
    // 8,000 = 1,597,000 us, before the click at 2,000,000, so time never runs backwards here.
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
    // 125 us apart is 8,000 a second, and an x of 127 in each of the 40 reports gives the
    // saturated count. The later run moves by -1 and adds nothing to it.
    for (int i = 0; i < 40; ++i) motion(r, 500'000 + i * 125, 127, -2);
    r.push_back(ev(506'000, EV_SYN, SYN_DROPPED, 0));
    for (int i = 0; i < 40; ++i) motion(r, 507'000 + i * 125, -1, 0);
    // The four codes are consecutive, so code - BTN_SIDE runs from 0 to 3 and the presses fall at
    // 600, 700, 800 and 900 ms, each held for 30 ms.
    for (const std::uint16_t code : {BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK}) {
        button(r, 600'000 + (code - BTN_SIDE) * 100'000, code, true);
        button(r, 630'000 + (code - BTN_SIDE) * 100'000, code, false);
    }
    // BTN_BACK was last released at 930 ms, so this press leaves a gap of 70 ms: no chatter at a
    // threshold of 25 ms, chatter at 500. That is what makes the two passes below differ.
    button(r, 1'000'000, BTN_BACK, true);
    button(r, 1'100'000, BTN_BACK, false);
    // The third step goes back at 2,060,000 us with 30 ms on either side, which makes one
    // reversal.
    for (int i = 0; i < 5; ++i) wheel(r, 2'000'000 + i * 30'000, i == 2 ? -1 : 1, i == 2 ? -120 : 120);
    // Each frame brings a whole detent with only 30 of the 120 units a detent stands for. Every
    // frame after the first therefore comes too soon after the last detent, which gives 4 of 5.
    for (int i = 0; i < 5; ++i) wheel(r, 3'000'000 + i * 30'000, -1, -30, true);
    write_records(file, r);
    for (const int chatter_ms : {25, 500}) {
        SCOPED_TRACE(chatter_ms);
        const Outcome o = analyze(file.string() + " --json --chatter-ms " + std::to_string(chatter_ms));
        ASSERT_EQ(o.status, 0) << o.err;
        const Json j = FlatJson::parse(o.out);
        // The option is in milliseconds and the reference in microseconds, hence the factor of
        // 1,000.
        expect_json_matches_reference(j, r, chatter_ms * 1000);
        EXPECT_EQ(field(j, "wheel.vertical.reversals"), "1");
        EXPECT_EQ(field(j, "wheel.horizontal.double_scroll_frames"), "4");  // the first has no detent before it
        EXPECT_EQ(field(j, "dropped.syn_dropped"), "1");
        EXPECT_EQ(field(j, "motion.saturated_x"), "40");
        EXPECT_EQ(field(j, "intervals.standard_rate_hz"), "8000");
    }
    const Outcome text = analyze(file.string());
    ASSERT_EQ(text.status, 0) << text.err;
    // The first run of 40 reports gives 39 intervals. The second gives 38, as what follows
    // SYN_DROPPED is discarded up to its SYN_REPORT, which takes the first report of that run: 77
    // in all. Times in the text count from the first event, so the reversal at 2.06 s shows as
    // 2.06 - 0.5 = 1.56 s.
    for (const char* line : {"Report intervals: 77;", "rate 8000.0 /s: standard 8,000 /s", "Dropped: SYN_DROPPED 1;",
                             "reports at +-127 x 40, y 0", "reversal at 1.560000 s", "double-scroll frames 4"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

TEST(Analyze, AFileThatIsNotARecordingGivesStatus1AndTheReason) {
    testing_support::TempDir dir;
    const auto text = dir.path() / "notes.txt", empty = dir.path() / "empty", cut = dir.path() / "cut.rec";
    std::ofstream(text) << "This is a text file, not a recording of input_event records at all.\n";
    // The braces matter: with parentheses this would declare a variable named empty instead of
    // creating the file.
    std::ofstream{empty};
    std::ofstream(cut, std::ios::binary) << "12345";  // not one whole record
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
    // The last case is a directory: it can be opened for reading, and only the read fails, so its
    // message differs from that of the path that does not exist.
    for (const auto& c : cases) {
        // The second form starts with a space because it is appended straight to the path.
        for (const char* json : {"", " --json"}) {
            const Outcome o = analyze(c.path.string() + json);
            EXPECT_EQ(o.status, 1) << c.path;
            EXPECT_EQ(o.out, "") << c.path;
            // rfind with position 0 finds a match only at the very start, so this says that err
            // begins with the text. Together with the count of line ends below, the reason must be
            // the one line printed.
            EXPECT_EQ(o.err.rfind("mousetest: " + c.path.string() + ": " + c.reason, 0), 0u) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
}

TEST(Analyze, JsonIsValidUtf8ForAnySourceAndNoDurationIsNegative) {
    // A source path of over 500 bytes, its last name not UTF-8 (Latin-1 "caf\xe9").
    testing_support::TempDir dir;
    std::filesystem::path path = dir.path();
    // Three names of 200 bytes take the path past 500 while each stays under the usual limit of
    // 255 bytes for one name.
    for (int i = 0; i < 3; ++i) path /= std::string(200, static_cast<char>('a' + i));
    std::filesystem::create_directories(path);
    // The dot ends the hex escape. A hex digit right after \xe9 would be taken into it.
    path /= "caf\xe9.rec";
    // The first time stamp the largest a record holds, then the clock much earlier.
    Records r{ev(0, EV_SYN, SYN_REPORT, 0)};
    // With 64-bit seconds the largest value times 1,000,000 does not fit in 64 bits, so the reader
    // has to get through a stamp that a plain conversion to microseconds would overflow.
    r[0].input_event_sec = std::numeric_limits<decltype(r[0].input_event_sec)>::max();
    motion(r, 1000, 3, 0);
    motion(r, 2000, 3, 0);
    write_records(path, r);
    const Outcome o = analyze(path.string() + " --json");
    ASSERT_EQ(o.status, 0) << o.err;
    const Json j = FlatJson::parse(o.out);
    EXPECT_NE(o.out.find(std::string(200, 'c') + "/caf\\u00e9.rec\""), std::string::npos);  // the byte as U+00E9
    // Output that is pure ASCII is valid UTF-8 whatever bytes the path held.
    EXPECT_TRUE(std::all_of(o.out.begin(), o.out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // The step from the huge stamp back to 1,000 us counts as one step back and adds nothing to
    // the duration. Only the 1,000 us between the two motions remain.
    EXPECT_EQ(field(j, "duration_us"), "1000");
    EXPECT_EQ(field(j, "time_steps_back"), "1");
}

TEST(Analyze, WrongDiagnosisOptionsGiveStatus2AndTheUsage) {
    // The file names x and y need not exist: wrong options end with status 2, where a file that
    // cannot be opened gives 1. For --chatter-ms the table has the values just outside 1 to 1000
    // and a number with text after it.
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
        // The message must come first and the usage after it, so the reason is not lost below a
        // long help text.
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.args << ": " << err;
        EXPECT_NE(err.find("Usage: mousetest"), std::string::npos) << c.args;
    }
}

// The same records as evemu-record writes them: its header, the device's name, "E:" lines.
std::string evemu_text(const Records& r, const std::string& name) {
    std::string out = "# EVEMU 1.3\n# Kernel: 6.1.0\n# Input device name: \"" + name + "\"\nN: " + name +
                      "\nI: 0003 046d c077 0111\nB: 00 0b 00 00 00 00 00 00 00\n";
    char line[96];
    for (const input_event& e : r) {
        // Type and code are hexadecimal, the value is decimal with leading zeros: 8 becomes 0008
        // and -64 becomes -064, which a reader must not take for octal. The microseconds are
        // padded to six digits because they are a fraction: 1,000 us must read 0.001000, not
        // 0.1000. A longer format has to fit in the buffer still, as snprintf would cut off the
        // line end.
        std::snprintf(line, sizeof line, "E: %lld.%06lld %04x %04x %04d\t# a comment\n",
                      static_cast<long long>(e.input_event_sec), static_cast<long long>(e.input_event_usec), e.type,
                      e.code, e.value);
        out += line;
    }
    return out;
}

// The same records as libinput record writes them: its header, the device, and each frame an
// item of the events, with a libinput event between them as it records with --with-libinput.
std::string libinput_text(const Records& r, const std::string& name) {
    std::string out = "# libinput record\nversion: 1\nndevices: 1\nlibinput:\n  version: \"1.22.1\"\n  git: \"unknown\"\n"
                      "system:\n  os: \"debian:12\"\n  kernel: \"6.1.0\"\n  dmi: \"dmi:bvnX\"\ndevices:\n"
                      "- node: /dev/input/event5\n  evdev:\n    # Name: " + name + "\n    name: \"" + name + "\"\n"
                      "    id: [3, 1133, 49271, 273]\n    codes:\n      0: [0, 1, 2, 3, 4] # EV_SYN\n"
                      "      2: [0, 1, 8, 11] # EV_REL\n    properties: []\n  udev:\n    properties:\n"
                      "    - ID_INPUT=1\n    - ID_INPUT_MOUSE=1\n  quirks:\n  events:\n  # Current time is 17:03:22\n";
    char line[128];
    // True while the item of the current frame has been started, so its heading is written once,
    // before the first event of the frame.
    bool frame_open = false;
    for (const input_event& e : r) {
        if (!frame_open) out += "  - evdev:\n";
        frame_open = true;
        // Here seconds and microseconds are two whole numbers padded with spaces, not a decimal
        // fraction, and type and code are decimal, unlike in evemu_text.
        std::snprintf(line, sizeof line, "    - [%3lld, %6lld, %3d, %3d, %6d] # an event\n",
                      static_cast<long long>(e.input_event_sec), static_cast<long long>(e.input_event_usec), e.type,
                      e.code, e.value);
        out += line;
        // Any EV_SYN event ends the item, SYN_DROPPED as well as SYN_REPORT. That suits
        // mouse_frames(), where the loss is a frame by itself.
        if (e.type == EV_SYN) {
            frame_open = false;
            // The reader has to skip this item. Taken as an event, it would add a motion that the
            // raw records do not have, with a stamp near 0.
            out += "  - libinput:\n    - {time: 0.000001, type: POINTER_MOTION, delta: [1.00, 0.00]}\n";
        }
    }
    return out;
}

Records all_frames() {
    Records r;
    // Joins the frames into one run of records, the form that a raw file holds and the other two
    // writers take.
    for (const Records& f : mouse_frames()) r.insert(r.end(), f.begin(), f.end());
    return r;
}

TEST(Formats, EvemuAndLibinputRecordGiveTheFiguresOfTheRawFile) {
    testing_support::TempDir dir;
    const Records r = all_frames();
    const auto raw = dir.path() / "mouse.rec", evemu = dir.path() / "mouse.evemu", yaml = dir.path() / "mouse.yml";
    write_records(raw, r);
    std::ofstream(evemu) << evemu_text(r, "Logitech USB Optical Mouse");
    std::ofstream(yaml) << libinput_text(r, "Logitech USB Optical Mouse");
    const Outcome base = analyze(raw.string() + " --json");
    ASSERT_EQ(base.status, 0) << base.err;
    Json expected = FlatJson::parse(base.out);
    EXPECT_EQ(field(expected, "format"), "raw input_event records");
    // Raw records have no place for a device name, so the report gives JSON null for it.
    EXPECT_EQ(field(expected, "device"), "null");
    for (const auto& [file, format] : {std::pair{evemu, "evemu-record text"}, std::pair{yaml, "libinput record YAML"}}) {
        SCOPED_TRACE(format);
        const Outcome o = analyze(file.string() + " --json");
        ASSERT_EQ(o.status, 0) << o.err;
        Json j = FlatJson::parse(o.out);
        EXPECT_EQ(field(j, "format"), format);
        EXPECT_EQ(field(j, "device"), "Logitech USB Optical Mouse");
        // These three are meant to differ between the formats. Everything else must be equal, so
        // they are taken out of both maps. On the second pass they are already gone from expected,
        // and erasing them again does nothing.
        for (const char* k : {"source", "format", "device"}) j.erase(k), expected.erase(k);
        EXPECT_EQ(j, expected);
        const Outcome text = analyze(file.string());
        EXPECT_EQ(text.out.rfind("mousetest: diagnosis of " + file.string() + " (Logitech USB Optical Mouse), " + format +
                                     "\n",
                                 0),
                  0u)
            << text.out;
    }
}

// The format is told by the first bytes alone: a first read that brings more of the file (here a
// text-like opening, then a NUL past it) decides as a short one does.
TEST(Formats, TheFormatDoesNotHangOnHowTheFileIsCutIntoReads) {
    // 40 bytes, the first NUL at offset 10. The first read of 9 bytes stops before it, while the
    // read of the whole brings the text and the NULs at once.
    const std::string bytes = "L: : Mouse" + std::string(30, '\0');
    std::vector<std::pair<bool, std::string>> outcomes;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{9}, bytes.size()}) {
        host::evdev::RecordingDecoder d;
        const auto take = [](const input_event&) {};
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        bool ok = true;
        // Feeding stops at the first refusal, and finish is called only if there was none, so the
        // error kept is the first one given.
        for (std::size_t at = 0; ok && at < bytes.size(); at += piece)
            ok = d.feed(std::span(p + at, std::min(piece, bytes.size() - at)), take);
        ok = ok && d.finish(take);
        outcomes.emplace_back(ok, d.error());
    }
    // Only agreement is asked for: whether the bytes are accepted or refused, the result and the
    // error text must not depend on the size of the pieces.
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
}

TEST(Formats, BytesInAnyPiecesGiveTheSameEvents) {
    const Records r = all_frames();
    const std::string raw(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(input_event));
    for (const std::string& bytes : {raw, evemu_text(r, "m"), libinput_text(r, "m")}) {
        // With records of 24 bytes, 7 and 25 cut at a different place in a record each time: the
        // first piece of 25 holds one record and a byte of the next. The same sizes split the text
        // formats in the middle of lines.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{25}, std::size_t{4096}}) {
            host::evdev::RecordingDecoder d;
            Records got;
            const auto take = [&got](const input_event& e) { got.push_back(e); };
            const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                ASSERT_TRUE(d.feed(std::span(p + at, std::min(piece, bytes.size() - at)), take)) << d.error();
            ASSERT_TRUE(d.finish(take)) << d.error();
            ASSERT_EQ(got.size(), r.size()) << piece;
            // The bytes are compared, so time, type, code and value must all come through each
            // format exactly. The sizes are compared first, since memcmp reads raw.size() bytes of
            // got.
            EXPECT_EQ(std::memcmp(got.data(), r.data(), raw.size()), 0) << piece;
        }
    }
}

TEST(Formats, GarbageEmptyAndCutShortFilesFailWithStatus1InEveryPath) {
    testing_support::TempDir dir;
    const Records r = all_frames();
    const std::string raw(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(input_event));
    const std::string evemu = evemu_text(r, "m"), yaml = libinput_text(r, "m");
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"garbage", std::string(100, '\x7f'), "not a recording: the record at byte 0 has no valid time stamp"},
        {"empty", "", "not a recording: it is empty"},
        {"raw-only-a-piece", raw.substr(0, 10), "not a recording: it ends 10 bytes into a record"},
        {"evemu-cut-short", evemu.substr(0, evemu.size() - 10), "not a recording: it ends inside line"},
        {"libinput-cut-short", yaml.substr(0, yaml.size() - 30), "not a recording: it ends inside line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        // Analysis as text and as JSON, the replay, and the replay with the diagnosis must all
        // refuse the file with the same words and status and print nothing on standard output.
        // Input from /dev/null keeps the runs from waiting for a key.
        for (const std::string& args : {"--analyze " + file.string(), "--analyze " + file.string() + " --json",
                                        "--mouse " + file.string(), "--diagnose --mouse " + file.string()}) {
            const Outcome o = testing_support::run_captured(std::string(MOUSETEST_BINARY) + " " + args + " </dev/null");
            EXPECT_EQ(o.status, 1) << args;
            EXPECT_EQ(o.out, "") << args;
            EXPECT_EQ(o.err.rfind("mousetest: " + file.string() + ": " + c.says, 0), 0u) << args << ": " << o.err;
        }
    }
}

// A crash or a full disk can leave a raw recording's last record cut short: what is whole is
// analysed and replayed, and the cut is said, never a refusal of the whole file.
TEST(Formats, ARawRecordingWhoseLastRecordIsCutShortIsTakenWithANote) {
    testing_support::TempDir dir;
    const Records r = all_frames();
    const auto whole = dir.path() / "whole.rec", cut = dir.path() / "cut.rec";
    write_records(whole, r);
    const std::string raw(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(input_event));
    // The whole recording and then the first 5 bytes of a record. Unlike five bytes alone, which
    // are refused, there are whole records here to report on.
    std::ofstream(cut, std::ios::binary) << raw << raw.substr(0, 5);
    // The 24 is the size of input_event with 64-bit time fields, so this text holds for such a
    // machine.
    const std::string note = ": its last record is cut short (5 of 24 bytes), left out\n";
    const Outcome base = analyze(whole.string() + " --json"), o = analyze(cut.string() + " --json");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "mousetest: " + cut.string() + note);
    Json expected = FlatJson::parse(base.out), got = FlatJson::parse(o.out);
    // The paths are the only difference allowed: the piece left out must not change a figure.
    expected.erase("source"), got.erase("source");
    EXPECT_EQ(got, expected);
    // The replay plays what is whole (no terminal here, so it stops at the start) and refuses
    // nothing for the cut.
    const Outcome replay = testing_support::run_captured(std::string(MOUSETEST_BINARY) + " --mouse " + cut.string() +
                                                         " </dev/null");
    EXPECT_EQ(replay.err.find("not a recording"), std::string::npos) << replay.err;
}

// mousetest --analyze FIFO [--json] started, its output going to out.
pid_t start_analyze(const std::string& fifo, const std::filesystem::path& out, const std::filesystem::path& err) {
    // Started by hand rather than through analyze(), which returns only once the run is over: the
    // caller has to write to the FIFO and send signals while it goes on. The child leaves by _exit
    // if exec fails, so it does not run the test program's own exit handlers. The caller has to
    // collect the child with exit_status.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execl(MOUSETEST_BINARY, MOUSETEST_BINARY, "--analyze", fifo.c_str(), "--json", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

int exit_status(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // A death by signal becomes 128 plus its number, as in a shell: a run killed by SIGINT gives
    // 130, which cannot pass for the expected 0.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(Analyze, AFifoIsReadUntilItsWriterLeavesOrAnInterruptThenReported) {
    const Records r = all_frames();
    const std::string bytes(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(input_event));
    // Signal 0 stands for the round without an interrupt, where the writer closes its end instead.
    for (const int signal : {0, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        testing_support::TempDir dir;
        const auto fifo = dir.path() / "mouse.fifo", out = dir.path() / "out", err = dir.path() / "err";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = start_analyze(fifo.string(), out, err);
        // The child was forked before this open, so it holds no write end itself. If it did, it
        // would never see the end of the FIFO after the writer leaves.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
        ASSERT_GE(w, 0);
        ASSERT_EQ(::write(w, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // FIONREAD gives the bytes still waiting in the FIFO. An interrupt sent before it reaches
        // 0 could end the reading early, and the figures would then cover only part of the
        // records.
        if (signal != 0) {
            // The writer stays; once all is read, the interrupt.
            for (int queued = 1; queued > 0;) ASSERT_EQ(::ioctl(w, FIONREAD, &queued), 0);
            ::kill(pid, signal);
        } else {
            ::close(w);  // the writer leaves
        }
        EXPECT_EQ(exit_status(pid), 0) << slurp(err);
        // The write end stays open until the child has gone, so in these rounds only the signal
        // can have ended the reading.
        if (signal != 0) ::close(w);
        expect_json_matches_reference(FlatJson::parse(slurp(out)), r);
    }
}

TEST(Analyze, AnInterruptBeforeAnythingCameSaysSoWithStatus1) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "mouse.fifo", out = dir.path() / "out", err = dir.path() / "err";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = start_analyze(fifo.string(), out, err);
    // This open returns only when the child has opened the FIFO for reading, which orders the
    // signal after that moment. An earlier one could meet a process not yet ready for it.
    const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // the reader has it open, signals held
    ASSERT_GE(w, 0);
    ::kill(pid, SIGINT);
    // Nothing was written and the writer is still there, so neither data nor an end of file can
    // explain the exit.
    EXPECT_EQ(exit_status(pid), 1);
    ::close(w);
    EXPECT_EQ(slurp(out), "");
    EXPECT_NE(slurp(err).find("nothing came before the interrupt"), std::string::npos) << slurp(err);
}

}  // namespace
}  // namespace diagnosis_test
