// Mouse reporting chosen from the terminal's answers, and reports turned into pointer
// positions on the virtual screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/mouse_modes.h"
#include "host/terminal/terminal_mouse_source.h"
#include "support/synchronized_output_answers.h"

using host::terminal::ModeReport;
using host::terminal::mouse_off_sequence;
using host::terminal::mouse_on_sequence;
using host::terminal::MouseModeQuery;
using host::terminal::MouseReport;
using host::terminal::TerminalMouseSource;

// Each row feeds its answers to a fresh query, closes them with the device attributes and checks
// every field of the decision. Tracking falls from 1003 to 1002 to 1000, and refusing 1000 refuses
// the mouse altogether, even where 1002 and 1003 were answered as available.
TEST(MouseModes, ChosenFromTheAnswers) {
    const struct {
        const char* name;
        // Pairs of mode and answer. In these rows 0 (not recognised) and 4 (permanently reset)
        // rule a mode out, while 1, 2 and 3 leave it usable. A mode not listed was not answered:
        // that is good enough for tracking and SGR, but not for pixels.
        std::vector<ModeReport> answers;
        // Pixel reports need three things at once: this flag, a usable answer for 1016, and SGR.
        // The row that refuses 1006 shows the last, as 1016 is answered with 2 there and still not
        // chosen.
        bool pixels_known;
        bool tracking;
        int mode;  // the tracking mode set; a weaker one than 1003 comes with a note
        bool sgr, pixels;
    } table[] = {
        {"no answers (tmux): tracking with SGR", {}, true, true, 1003, true, false},
        {"xterm: all set or reset", {{1000, 2}, {1002, 2}, {1003, 2}, {1006, 2}, {1016, 2}}, true, true, 1003, true, true},
        {"pixels confirmed but cell size unknown", {{1003, 2}, {1006, 2}, {1016, 2}}, false, true, 1003, true, false},
        {"1016 unknown", {{1003, 2}, {1006, 2}, {1016, 0}}, true, true, 1003, true, false},
        {"1016 permanently reset", {{1003, 2}, {1006, 2}, {1016, 4}}, true, true, 1003, true, false},
        {"no SGR: legacy reports, no pixels", {{1003, 2}, {1006, 0}, {1016, 2}}, true, true, 1003, false, false},
        {"1003 not recognised: 1002", {{1000, 2}, {1002, 2}, {1003, 0}, {1006, 2}}, true, true, 1002, true, false},
        {"1003 permanently reset: 1002", {{1002, 2}, {1003, 4}}, true, true, 1002, true, false},
        {"1003 and 1002 not recognised: 1000", {{1000, 2}, {1002, 0}, {1003, 0}, {1006, 0}}, true, true, 1000, false, false},
        {"1000 not recognised", {{1000, 0}, {1002, 2}, {1003, 2}, {1006, 2}}, true, false, 0, false, false},
        {"1003 set already", {{1003, 1}, {1006, 3}}, true, true, 1003, true, false},
    };
    for (const auto& row : table) {
        MouseModeQuery q;
        for (const auto& a : row.answers) q.on_report(a);
        // Marks the end of the answers, so a mode silent until now counts as unanswered.
        q.on_device_attributes();
        const auto m = q.decide(row.pixels_known);
        EXPECT_EQ(m.tracking, row.tracking) << row.name;
        // The 0 in the refused row is only a filler, so the mode is compared only where tracking
        // was chosen.
        if (m.tracking) { EXPECT_EQ(m.tracking_mode, row.mode) << row.name; }
        EXPECT_EQ(m.sgr, row.sgr) << row.name;
        EXPECT_EQ(m.pixels, row.pixels) << row.name;
        EXPECT_EQ(m.refusal.empty(), row.tracking) << row.name;
        // A note goes with a weaker tracking mode only; a refused mouse has its refusal text and
        // no note besides.
        EXPECT_EQ(m.note.empty(), !row.tracking || row.mode == 1003) << row.name;
    }
}

// Both sequences are built from the same decision, so exactly the modes switched on are switched
// off, in reverse order.
TEST(MouseModes, EveryModeSetIsTurnedOff) {
    MouseModeQuery q;
    // Only 1016 is answered, because it is the one that needs an answer; 1003 and 1006 are taken
    // on silence, which makes all three modes appear.
    q.on_report({1016, 2});
    const auto all = q.decide(true);
    EXPECT_EQ(mouse_on_sequence(all), "\033[?1003h\033[?1006h\033[?1016h");
    EXPECT_EQ(mouse_off_sequence(all), "\033[?1016l\033[?1006l\033[?1003l");

    // 1003 is refused and 1002 is silent, so tracking goes down one step; with 1006 refused too, a
    // single mode is left to set and reset.
    MouseModeQuery weaker;
    weaker.on_report({1003, 0});
    weaker.on_report({1006, 0});
    const auto buttons_only = weaker.decide(true);
    EXPECT_EQ(mouse_on_sequence(buttons_only), "\033[?1002h");
    EXPECT_EQ(mouse_off_sequence(buttons_only), "\033[?1002l");
    EXPECT_EQ(buttons_only.note, "the terminal reports the mouse in mode 1002 (mode 1003 not supported): "
                                 "motion without a button held is not seen");
    // A further answer to the same query changes the next decision: 1002 now drops out and 1000,
    // still silent, is taken. The note goes on naming 1003 as the unsupported mode.
    weaker.on_report({1002, 4});
    EXPECT_EQ(weaker.decide(true).note, "the terminal reports the mouse in mode 1000 (mode 1003 not supported): "
                                        "only presses and releases are seen, no motion");

    MouseModeQuery refused;
    refused.on_report({1000, 0});
    const auto none = refused.decide(true);
    EXPECT_EQ(mouse_on_sequence(none), "");
    EXPECT_EQ(mouse_off_sequence(none), "");
    EXPECT_EQ(none.refusal, "the terminal does not report the mouse (mode 1000 not supported)");
}

// Synchronized output (2026) is asked with the mouse modes, before DA1, and used only where the
// terminal said it knows the mode.
TEST(MouseModes, SynchronizedOutputOnlyWhereAnsweredAsKnown) {
    const std::string request = MouseModeQuery::request();
    const std::size_t asked = request.find("\033[?2026$p");
    ASSERT_NE(asked, std::string::npos);
    // The device attributes answer closes the list, so a mode asked after it could be answered too
    // late to count.
    EXPECT_LT(asked, request.find("\033[c"));
    struct Row {
        std::string name;
        std::vector<ModeReport> answers;
        bool wrap;
    };
    // Silence is enough for the mouse modes but not for this one: without an answer, frames are
    // not wrapped.
    std::vector<Row> table = {{"no answers at all (tmux)", {}, false}};
    for (const auto& a : testing_support::kSynchronizedOutputAnswers) {
        Row row{a.name, {{1003, 2}, {1006, 2}}, a.wrapped};
        // A negative value stands for a terminal that says nothing about 2026, so no report is
        // added for it.
        if (a.value >= 0) row.answers.push_back({2026, a.value});
        table.push_back(row);
    }
    for (const auto& row : table) {
        MouseModeQuery q;
        for (const auto& a : row.answers) q.on_report(a);
        q.on_device_attributes();
        EXPECT_EQ(q.synchronized_output(), row.wrap) << row.name;
        EXPECT_TRUE(q.decide(true).tracking) << row.name << ": the mouse modes do not depend on it";
    }
}

// Any-event tracking is set again at the first plain motion after it went on and after each
// key, never for a drag, and not at all in the weaker modes.
TEST(MouseModes, TrackingSetAgainAtTheFirstPlainMotionAfterAKey) {
    using host::terminal::MouseModes;
    using host::terminal::PlainMotionKeeper;
    // The fields are x, y, pixels, buttons and motion: plain moves with no button, drag moves with
    // one held, press does not move.
    const MouseReport plain{10, 8, false, 0, true}, drag{11, 8, false, 1, true}, press{11, 8, false, 1, false};
    MouseModes any;
    // The tracking mode keeps its default, which must be any-event tracking for the expectations
    // below to hold.
    any.tracking = any.sgr = true;
    PlainMotionKeeper keeper;
    EXPECT_FALSE(keeper.set_again_after(plain)) << "tracking is not on yet";
    keeper.tracking_on(any);
    // Neither the press nor the drag uses up the pending request: the plain motion after them
    // still gets it.
    EXPECT_FALSE(keeper.set_again_after(press));
    EXPECT_FALSE(keeper.set_again_after(drag)) << "a drag comes whatever the hiding";
    EXPECT_TRUE(keeper.set_again_after(plain));
    EXPECT_FALSE(keeper.set_again_after(plain)) << "once";
    keeper.key_typed();
    EXPECT_TRUE(keeper.set_again_after(plain));
    EXPECT_FALSE(keeper.set_again_after(plain));
    keeper.tracking_off();
    // A key typed while tracking is off must not lead to tracking being set again.
    keeper.key_typed();
    EXPECT_FALSE(keeper.set_again_after(plain)) << "tracking is off";

    MouseModes buttons_only = any;
    buttons_only.tracking_mode = 1002;
    keeper.tracking_on(buttons_only);
    keeper.key_typed();
    EXPECT_FALSE(keeper.set_again_after(plain)) << "1002 has no plain motion to keep";
}

// The virtual screen is 640 x 200 with cells of 8 x 8. A cell report gives the cell's top left
// corner: column 41 is (41 - 1) * 8 = 320. A pixel report is scaled by the cell size and rounded
// down: x 406 is 405 * 8 / 10 = 324, y 251 is 250 * 8 / 20 = 100.
TEST(TerminalMouseSource, CellsAndPixelsToVirtualPixels) {
    TerminalMouseSource source;
    source.set_cell_size(10, 20);  // a 800 x 500 pixel text area
    const struct {
        MouseReport report;
        TerminalMouseSource::Point at;
    } table[] = {
        {{1, 1, false, 0, true}, {0, 0}},
        {{41, 13, false, 0, true}, {320, 96}},
        {{80, 25, false, 0, true}, {632, 192}},
        {{0, -3, false, 0, true}, {0, 0}},       // clamped into the 80 x 25 screen
        {{200, 60, false, 0, true}, {632, 192}},  // a larger terminal's cells beyond it
        {{0, 0, true, 0, true}, {0, 0}},          // before the first pixel: clamped
        {{1, 1, true, 0, true}, {0, 0}},          // xterm counts from 1
        {{10, 20, true, 0, true}, {7, 7}},        // the last pixel of the first cell
        {{11, 21, true, 0, true}, {8, 8}},        // the first of the next
        {{406, 251, true, 0, true}, {324, 100}},
        {{800, 500, true, 0, true}, {639, 199}},
        {{5000, 3000, true, 0, true}, {639, 199}},  // dragged out of the window
        {{-40, -7, true, 0, true}, {0, 0}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(source.to_virtual(row.report), row.at)
            << row.report.x << "," << row.report.y << (row.report.pixels ? " px" : " cell");
    }
}

// Either argument alone can select counting from 0, and a null terminal name is accepted.
TEST(TerminalMouseSource, KittyCountsPixelsFromZero) {
    EXPECT_EQ(TerminalMouseSource::first_pixel_of("xterm-256color", nullptr), 1);
    EXPECT_EQ(TerminalMouseSource::first_pixel_of("xterm-kitty", nullptr), 0);
    EXPECT_EQ(TerminalMouseSource::first_pixel_of("xterm-256color", "1"), 0);  // kitty under ssh
    EXPECT_EQ(TerminalMouseSource::first_pixel_of(nullptr, ""), 1);
    TerminalMouseSource source;
    source.set_cell_size(10, 20);
    source.set_first_pixel(0);
    EXPECT_EQ(source.to_virtual({0, 0, true, 0, true}), (TerminalMouseSource::Point{0, 0}));
    // Counted from 0, pixel 9 is the last of the first cell: 9 * 8 / 10 = 7. Counted from 1 it
    // would give 6.
    EXPECT_EQ(source.to_virtual({9, 19, true, 0, true}), (TerminalMouseSource::Point{7, 7}));
    EXPECT_EQ(source.to_virtual({10, 20, true, 0, true}), (TerminalMouseSource::Point{8, 8}));
}

TEST(TerminalMouseSource, DeliversPositionAndButtons) {
    // Records pointer reports only; the other events are ignored.
    struct Sink final : machine::InputSink {
        std::vector<std::tuple<int, int, int>> reports;
        void key_pressed(std::uint16_t) override {}
        void pointer_report(const machine::PointerReport& r) override {
            reports.emplace_back(r.pixel_x, r.pixel_y, r.buttons);
        }
        void mickey_report(int, int, std::uint8_t) override {}
        void input_closed() override {}
    } sink;
    TerminalMouseSource source;
    // No cell size is set, as a cell report does not need one: (33 - 1) * 8 = 256 and (18 - 1) * 8
    // = 136. The two buttons travel as one mask.
    source.deliver({33, 18, false, machine::kLeft | machine::kMiddle, false}, sink);
    // Stops the test before the first element of an empty vector is read.
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0], std::make_tuple(256, 136, machine::kLeft | machine::kMiddle));
}
