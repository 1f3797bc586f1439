// mousetest --analyze --svg of the built binary, on one recording with a stall, a rate switch
// and a bounce at known times: the picture is valid XML holding the figures of --json, and
// rendered by librsvg and by a real browser it shows each where it happened and nowhere else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "diagnosis/plot_svg.h"
#include "diagnosis/report.h"
#include "plot_recording.h"
#include "support/captured_run.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace diagnosis_test {
namespace {

using testing_support::Outcome;
using testing_support::Rgb;
using testing_support::RgbImage;
using testing_support::slurp;

Outcome run(const std::string& args) { return testing_support::run_captured(std::string(MOUSETEST_BINARY) + " " + args); }

Outcome shell(const std::string& command) { return testing_support::run_captured(command); }

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The recording written to a file in dir.
std::string write_recording(const testing_support::TempDir& dir) {
    const Records r = plot_recording();
    return dir.write("mouse.rec", std::string_view(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(input_event))).string();
}

// The XML entities the picture's text uses, undone.
std::string unescape(std::string s) {
    for (const auto& [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += std::string_view(to).size())
            s.replace(at, std::string_view(from).size(), to);
    }
    return s;
}

// Runs of spaces and line ends as one space: text as words.
std::string squeezed(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c != ' ' && c != '\n') out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A tool a test needs, or the test skips with a message (fails where the end-to-end tests are
// required).
#define NEED(what, present)                                                          \
    do {                                                                             \
        if (!(present)) {                                                            \
            if (std::getenv("MOUSETEST_E2E_REQUIRED")) FAIL() << "missing " << (what); \
            GTEST_SKIP() << "this test needs " << (what);                              \
        }                                                                            \
    } while (false)

TEST(SvgReport, IsValidXmlAndHoldsTheFiguresOfTheJsonReport) {
    testing_support::TempDir dir;
    const std::string rec = write_recording(dir);
    const std::string svg = (dir.path() / "out.svg").string();
    const Outcome with_svg = run("--analyze " + quoted(rec) + " --svg " + quoted(svg));
    ASSERT_EQ(with_svg.status, 0) << with_svg.err;
    const Outcome text = run("--analyze " + quoted(rec));
    EXPECT_EQ(with_svg.out, text.out) << "--svg FILE keeps the report on standard output";
    const std::string picture = slurp(svg);

    const Outcome to_stdout = run("--analyze " + quoted(rec) + " --svg -");
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, picture);

    // The JSON report whole in the metadata, the text report's lines as text.
    const Outcome json = run("--analyze " + quoted(rec) + " --json");
    const std::size_t from = picture.find("<metadata id=\"figures\">"), to = picture.find("</metadata>");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(unescape(picture.substr(from + 23, to - from - 23)), json.out);
    // The table holds the text report's words in order, its lines wrapped so that none is wider
    // than the 112 characters that fit beside the histogram.
    const std::size_t table_from = picture.find("<g font-family=\"monospace\">"), table_to = picture.find("</g>", table_from);
    ASSERT_NE(table_to, std::string::npos);
    std::string table;
    const std::string open = "xml:space=\"preserve\">";
    for (std::size_t at = table_from; (at = picture.find(open, at)) < table_to;) {
        at += open.size();
        const std::string line = unescape(picture.substr(at, picture.find("</text>", at) - at));
        EXPECT_LE(line.size(), 112U) << line;
        table += line + "\n";
    }
    EXPECT_EQ(squeezed(table), squeezed(text.out));
    for (const char* figure : {"1,000 /s to 125 /s at 2.008000 s", "left at 3.110000 s, 10.000 ms after its release"})
        EXPECT_NE(picture.find(figure), std::string::npos) << figure;
    EXPECT_EQ(picture.find("<script"), std::string::npos);
    EXPECT_EQ(picture.find("href"), std::string::npos) << "no link to another file";

    const std::string xmllint = testing_support::find_on_path("xmllint");
    NEED("xmllint (Debian: libxml2-utils)", !xmllint.empty());
    EXPECT_EQ(shell(xmllint + " --noout --nonet " + quoted(svg)).status, 0);
}

// The recordings of real mice: each picture valid XML holding its own --json, and drawn by librsvg.
TEST(SvgReport, RecordingsOfRealMice) {
    for (const char* name : {"ps2-generic-mouse", "saitek-cyborg-rat5", "ultrathin-touch-mouse"}) {
        SCOPED_TRACE(name);
        testing_support::TempDir dir;
        const std::string rec = (dir.path() / "mouse.rec").string(), svg = (dir.path() / "mouse.svg").string();
        ASSERT_EQ(shell(std::string(CONVERTER) + " '" + RECORDINGS_DIR + "/" + name + ".events' " + quoted(rec)).status, 0);
        ASSERT_EQ(run("--analyze " + quoted(rec) + " --svg " + quoted(svg)).status, 0);
        const std::string picture = slurp(svg);
        const std::size_t from = picture.find("<metadata id=\"figures\">"), to = picture.find("</metadata>");
        ASSERT_NE(to, std::string::npos);
        EXPECT_EQ(unescape(picture.substr(from + 23, to - from - 23)), run("--analyze " + quoted(rec) + " --json").out);
        EXPECT_LT(picture.size(), 200'000U);
        const std::string xmllint = testing_support::find_on_path("xmllint");
        if (!xmllint.empty()) {
            EXPECT_EQ(shell(xmllint + " --noout --nonet " + quoted(svg)).status, 0);
        }
        if (!testing_support::find_on_path("rsvg-convert").empty()) {
            EXPECT_EQ(shell("rsvg-convert -o " + quoted((dir.path() / "mouse.png").string()) + " " + quoted(svg)).status, 0);
        }
    }
}

// Read straight from evemu-record text, the picture is titled with the device the file names,
// and a raw recording, which names none, with its path.
TEST(SvgReport, TheTitleNamesTheDeviceTheRecordingCarries) {
    testing_support::TempDir dir;
    const std::string events = std::string(RECORDINGS_DIR) + "/ultrathin-touch-mouse.events";
    const Outcome direct = run("--analyze " + quoted(events) + " --svg -");
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_NE(direct.out.find("<title>mousetest diagnosis: Ultrathin Touch Mouse, "), std::string::npos);
    const std::size_t from = direct.out.find("<metadata id=\"figures\">"), to = direct.out.find("</metadata>");
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(unescape(direct.out.substr(from + 23, to - from - 23)), run("--analyze " + quoted(events) + " --json").out);

    const std::string rec = (dir.path() / "mouse.rec").string();
    ASSERT_EQ(shell(std::string(CONVERTER) + " " + quoted(events) + " " + quoted(rec)).status, 0);
    const Outcome raw = run("--analyze " + quoted(rec) + " --svg -");
    EXPECT_NE(raw.out.find("<title>mousetest diagnosis: " + rec + ", "), std::string::npos);
}

// The line marked is the polling rate, of the busy intervals, not the typical interval: 100
// busy reports 1 ms apart, then 300 gentle ones (a count each) 4 ms apart, whose median is 4 ms.
TEST(SvgReport, MarksThePollingRateNotTheTypicalInterval) {
    testing_support::TempDir dir;
    Records r;
    std::int64_t t = 0;
    for (int i = 0; i < 100; ++i, t += 1000) motion(r, t, 3, 0);
    for (int i = 0; i < 300; ++i, t += 4000) motion(r, t, 1, 0);
    const std::string rec =
        dir.write("mouse.rec", std::string_view(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(input_event))).string();
    const Outcome o = run("--analyze " + quoted(rec) + " --svg -");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(">polling rate 1,000 /s</text>"), std::string::npos);
    EXPECT_EQ(o.out.find(">polling rate 250 /s</text>"), std::string::npos);
}

// A file name that is not text, with XML's own characters, still makes valid XML.
TEST(SvgReport, AnyFileNameMakesValidXml) {
    testing_support::TempDir dir;
    const std::string rec = write_recording(dir);
    const std::string odd = (dir.path() / "a<b>&c\x01\xff\xc3.rec").string();
    ASSERT_EQ(std::rename(rec.c_str(), odd.c_str()), 0);
    const Outcome o = run("--analyze " + quoted(odd) + " --svg -");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("a&lt;b&gt;&amp;c???.rec"), std::string::npos);
    const std::string xmllint = testing_support::find_on_path("xmllint");
    NEED("xmllint (Debian: libxml2-utils)", !xmllint.empty());
    const std::string svg = dir.write("odd.svg", o.out).string();
    EXPECT_EQ(shell(xmllint + " --noout --nonet " + quoted(svg)).status, 0);
}

TEST(SvgReport, WrongLinesAndFilesThatCannotBeWritten) {
    testing_support::TempDir dir;
    const std::string rec = write_recording(dir);
    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"--svg out.svg", 2, "mousetest: --svg goes with --analyze FILE\n"},
        {"--analyze " + rec + " --json --svg -", 2, "mousetest: --json cannot go with --svg -: both would be standard output\n"},
        {"--analyze " + rec + " --svg", 2, "mousetest: option '--svg' needs a value\n"},
        {"--analyze " + rec + " --svg " + rec, 1, "mousetest: " + rec + ": is the recording itself; the picture would overwrite it\n"},
        {"--analyze " + rec + " --svg /dev/full", 1, "mousetest: /dev/full: cannot write it: No space left on device\n"},
        {"--analyze " + rec + " --svg " + (dir.path() / "none" / "x.svg").string(), 1,
         "mousetest: " + (dir.path() / "none" / "x.svg").string() + ": cannot open it: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), c.err) << c.args;
    }
    EXPECT_EQ(slurp(rec).size(), plot_recording().size() * sizeof(input_event)) << "the recording is whole";
}

// ---- The picture rendered

struct Colour {
    const char* name;
    std::function<bool(Rgb)> is;
};
const Colour kBlue{"blue", [](Rgb c) { return c.b > 150 && c.b - c.r > 80 && c.b - c.g > 50; }};
const Colour kGreen{"green", [](Rgb c) { return c.g > 100 && c.g - c.r > 60 && c.g - c.b > 40; }};
const Colour kRed{"red", [](Rgb c) { return c.r > 150 && c.g < 90 && c.b < 90; }};

// Whether a pixel of that colour lies within r of (x, y).
bool near(const RgbImage& img, double x, double y, const Colour& c, int r = 3) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (c.is(img.at(static_cast<int>(x) + dx, static_cast<int>(y) + dy))) return true;
    return false;
}

// The x of every pixel of that colour on the band of rows y - 2 to y + 2, from x0 to x1.
std::vector<int> coloured_xs(const RgbImage& img, double y, double x0, double x1, const Colour& c) {
    std::vector<int> xs;
    for (int x = static_cast<int>(x0); x <= static_cast<int>(x1); ++x)
        for (int dy = -2; dy <= 2; ++dy)
            if (c.is(img.at(x, static_cast<int>(y) + dy))) {
                xs.push_back(x);
                break;
            }
    return xs;
}

// Every x is within 6 pixels of one of the xs expected.
::testing::AssertionResult only_near(const std::vector<int>& xs, std::initializer_list<double> expected) {
    for (const int x : xs) {
        bool ok = false;
        for (const double e : expected) ok = ok || std::abs(x - e) <= 6;
        if (!ok) return ::testing::AssertionFailure() << "a mark at x " << x;
    }
    return ::testing::AssertionSuccess();
}

enum class Renderer { kRsvg, kChromium };

class SvgRendered : public ::testing::TestWithParam<Renderer> {};

// The picture as a PNG of its own size, or a message saying why not.
std::string render(Renderer renderer, const std::string& svg, const std::string& png, const diagnosis::plot::SvgLayout& l,
                   const testing_support::TempDir& dir) {
    if (renderer == Renderer::kRsvg)
        return shell("rsvg-convert -o " + quoted(png) + " " + quoted(svg)).status == 0 ? "" : "rsvg-convert failed";
    std::string command = testing_support::find_on_path("chromium");
    // Chromium refuses to start as root without this; users are not root.
    if (::geteuid() == 0) command += " --no-sandbox";
    command += " --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
               " --disable-sync --hide-scrollbars --force-device-scale-factor=1 --user-data-dir=" +
               quoted((dir.path() / "profile").string()) + " --window-size=" + std::to_string(l.width) + "," +
               std::to_string(l.height) + " --screenshot=" + quoted(png) + " " + quoted("file://" + svg);
    const Outcome o = shell(command);
    return o.status == 0 ? "" : "chromium failed: " + o.err;
}

TEST_P(SvgRendered, ShowsTheStallTheSwitchAndTheBounceWhereTheyHappened) {
    const bool rsvg = GetParam() == Renderer::kRsvg;
    NEED("libpng (Debian: libpng-dev)", testing_support::have_png());
    NEED(rsvg ? "rsvg-convert (Debian: librsvg2-bin)" : "chromium (Debian: chromium)",
         !testing_support::find_on_path(rsvg ? "rsvg-convert" : "chromium").empty());
    testing_support::TempDir dir;
    const std::string rec = write_recording(dir);
    const std::string svg = (dir.path() / "out.svg").string(), png = (dir.path() / "out.png").string();
    ASSERT_EQ(run("--analyze " + quoted(rec) + " --svg " + quoted(svg)).status, 0);

    // Where things are: the picture's own layout for the same figures.
    diagnosis::MouseDiagnosis d;
    diagnosis::plot::Timeline timeline;
    d.set_observer(&timeline);
    for (const input_event& e : plot_recording()) d.add_event(e);
    timeline.finish();
    const diagnosis::plot::SvgLayout l = diagnosis::plot::svg_layout(d.figures(), timeline);
    ASSERT_EQ(render(GetParam(), svg, png, l, dir), "");
    const auto img = testing_support::read_png(png);
    ASSERT_TRUE(img) << "not a PNG";
    ASSERT_GE(img->width, l.width);
    ASSERT_GE(img->height, l.height);

    const double x0 = l.intervals.left + 4, x1 = l.intervals.right - 4;
    const double stall_x = l.x_of(kStallEndUs), switch_x = l.x_of(kSwitchUs);
    // The stall: one point at 40 ms, where it ended.
    EXPECT_TRUE(near(*img, stall_x, l.interval_y(40'000), kBlue));
    EXPECT_TRUE(only_near(coloured_xs(*img, l.interval_y(40'000), x0, x1, kBlue), {stall_x}));
    // The switch: 1 ms before it, 8 ms after (the column of the stall spans 1 to 40 ms).
    EXPECT_TRUE(near(*img, l.x_of(500'000), l.interval_y(1000), kBlue));
    EXPECT_TRUE(near(*img, l.x_of(3'500'000), l.interval_y(8000), kBlue));
    EXPECT_TRUE(only_near(coloured_xs(*img, l.interval_y(1000), switch_x + 6, x1, kBlue), {}));
    EXPECT_TRUE(only_near(coloured_xs(*img, l.interval_y(8000), x0, switch_x - 6, kBlue), {stall_x}));
    // And the rate over 100 ms windows: 125 a second only after it.
    EXPECT_TRUE(near(*img, l.x_of(3'000'000), l.rate_y(125), kGreen));
    EXPECT_TRUE(only_near(coloured_xs(*img, l.rate_y(125), x0, switch_x - 6, kGreen), {}));
    // The bounce: a red mark over the left button's lane, there only.
    const double lane = l.lane_y(0) - 8, bounce_x = l.x_of(kBounceUs);
    EXPECT_TRUE(near(*img, bounce_x, lane, kRed));
    EXPECT_TRUE(only_near(coloured_xs(*img, lane, x0, x1, kRed), {bounce_x}));
    if (HasFailure()) {
        const std::string kept = std::string(::testing::TempDir()) + "svg_render_" + (rsvg ? "rsvg" : "chromium") + ".png";
        std::ifstream src(png, std::ios::binary);
        std::ofstream(kept, std::ios::binary) << src.rdbuf();
        ADD_FAILURE() << "the picture is kept in " << kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, SvgRendered, ::testing::Values(Renderer::kRsvg, Renderer::kChromium),
                         [](const auto& p) { return p.param == Renderer::kRsvg ? "rsvg" : "chromium"; });

}  // namespace
}  // namespace diagnosis_test
