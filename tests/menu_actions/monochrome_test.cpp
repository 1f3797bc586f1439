// On a monochrome display every entry's colours 11, 12 and 14 fall back to 7 and the
// blinking 140 to 135; 15 stays.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

using namespace menu_scenario;

constexpr std::uint64_t t0 = kMainScreenUs;

// Callbacks sample the attributes while the program runs, because an entry redraws its lines as
// keys arrive; the comparison waits until the run is over.
TEST(Monochrome, EveryEntryFallsBack) {
    struct Cell {
        std::uint64_t t_us;
        int col, row, attr;
    };
    // Cells read at 200 ms show the entry before any key, those at 600 ms what the keys led to.
    // 135 is 128 + 7, as 140 is 128 + 12: the blink bit stays and the colour alone falls back.
    struct Case {
        const char* what;
        int entry;
        const char* keys;  // typed from t0 + 300 ms
        std::vector<Cell> cells;
    } cases[] = {
        {"Disable Cursor", 2, "", {{t0 + ms(200), 19, 22, 15}, {t0 + ms(200), 8, 24, 7}}},
        {"Set Cursor Pos.", 3, "", {{t0 + ms(200), 16, 21, 15}, {t0 + ms(200), 10, 24, 7}}},
        {"Read Btn. & Pos.", 7, "", {{t0 + ms(200), 64, 12, 135}, {t0 + ms(200), 13, 23, 7}}},
        {"Set X Range",
         4,
         "\r\r",
         {{t0 + ms(200), 15, 24, 7},
          {t0 + ms(600), 13, 22, 7},
          {t0 + ms(600), 11, 24, 7},
          {t0 + ms(600), 65, 7, 135}}},
        {"Set Y Range", 5, "\r\r", {{t0 + ms(200), 15, 24, 7}, {t0 + ms(600), 13, 22, 7}}},
        {"Movement/Pixel",
         8,
         "\r\r",
         {{t0 + ms(200), 13, 21, 15}, {t0 + ms(200), 13, 24, 7}, {t0 + ms(600), 11, 24, 7}}},
        {"Movement/Pixel error", 8, "0\r\r", {{t0 + ms(600), 6, 24, 7}}},
        {"Text Cursor",
         6,
         "",
         {{t0 + ms(1000), 1, 1, 7},
          {t0 + ms(1000), 23, 2, 7},
          {t0 + ms(1000), 3, 4, 7},
          {t0 + ms(1000), 78, 19, 7},
          {t0 + ms(1000), 21, 21, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::headless::HeadlessHost::Options mono;
        // BIOS mode 7 is the monochrome text mode.
        mono.video_mode = 7;
        // No q is typed, so the time limit ends the run; it has to lie after the last sample, at
        // 1000 ms.
        mono.stop_at_us = t0 + ms(1200);
        ProgramRun run(mono);
        click_entry(run, t0, c.entry);
        run.host().type_at(t0 + ms(300), c.keys);
        // No attribute is negative, so a callback that never ran leaves -1 and fails the
        // comparison.
        std::vector<int> seen(c.cells.size(), -1);
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const Cell cell = c.cells[i];
            // The callback runs inside run() below, after this iteration is over, so i and cell
            // are captured by value.
            run.host().call_at(cell.t_us,
                               [&run, &seen, i, cell] { seen[i] = run.attr(cell.col, cell.row); });
        }
        run.run();
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(seen[i], c.cells[i].attr)
                << "column " << c.cells[i].col << ", row " << c.cells[i].row;
    }
}

}  // namespace
