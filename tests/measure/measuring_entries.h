// The two measuring entries of the main menu on the headless host: where each is clicked, how
// each is ended, and the texts and colours each shows in the colour and monochrome modes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace measure_tests {

using testing_support::ms;
using testing_support::ProgramRun;

constexpr std::uint64_t kSecondUs = 1'000'000;
// When a test clicks the entry: the main screen is up.
constexpr std::uint64_t kStart = testing_support::kMainScreenUs;

struct Entry {
    const char* name;
    int col, row;  // a cell inside the entry's box
    // Ends the test at t_us, and the program after it.
    void (*end_and_quit)(ProgramRun& run, std::uint64_t t_us);
};

// Any key ends it; the key is left for the main loop, where q ends the program.
inline constexpr Entry kReportRate{"Report Rate", 40, 12,
                                   [](ProgramRun& run, std::uint64_t t_us) { run.host().type_at(t_us, "q"); }};
// The right button ends it; q then reaches the main loop and ends the program.
inline constexpr Entry kTrackingSpeed{"Tracking Speed", 40, 15, [](ProgramRun& run, std::uint64_t t_us) {
                                          run.host().mickeys_at(t_us, 0, 0, 2);
                                          run.host().mickeys_at(t_us + ms(100), 0, 0, 0);
                                          run.host().type_at(t_us + ms(300), "q");
                                      }};

inline void open(ProgramRun& run, const Entry& entry, std::uint8_t buttons = 1) {
    testing_support::click(run, kStart, entry.col, entry.row, buttons);
}

// A line the entry shows: its text from (col, row), and the attribute of the cell at
// (attr_col, row) in the colour mode (3) and the monochrome mode (7).
struct Line {
    int col, row;
    std::string text;
    int attr_col;
    std::uint8_t colour, mono;
};

// Opens the entry in each mode, looks at its lines at look_us after kStart and ends it 100 ms
// later: the program ends with status 0 and every line is as given.
inline void expect_lines(const Entry& entry, std::uint64_t look_us, std::initializer_list<Line> lines) {
    for (const std::uint8_t mode : {3, 7}) {
        host::headless::HeadlessHost::Options options;
        options.video_mode = mode;
        ProgramRun run(options);
        open(run, entry);
        std::vector<std::string> texts;
        std::vector<std::uint8_t> attrs;
        run.host().call_at(kStart + look_us, [&] {
            for (const Line& l : lines) {
                texts.push_back(run.text(l.col, l.row, static_cast<int>(l.text.size())));
                attrs.push_back(run.attr(l.attr_col, l.row));
            }
        });
        entry.end_and_quit(run, kStart + look_us + ms(100));
        EXPECT_EQ(run.run(), 0) << entry.name << ", mode " << int{mode};
        ASSERT_EQ(texts.size(), lines.size()) << entry.name << ", mode " << int{mode};
        std::size_t i = 0;
        for (const Line& l : lines) {
            EXPECT_EQ(texts[i], l.text) << entry.name << ", mode " << int{mode} << ", row " << l.row;
            EXPECT_EQ(int{attrs[i]}, int{mode == 7 ? l.mono : l.colour})
                << entry.name << ", mode " << int{mode} << ", row " << l.row << ", column " << l.attr_col;
            ++i;
        }
    }
}

}  // namespace measure_tests
