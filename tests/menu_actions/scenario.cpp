/*
 * Places clicks and screen copies on the virtual clock of a run, and turns the interrupts the run
 * traced into short strings that a test can compare. Clicks and snapshots are queued before the
 * program runs, because they take effect only when the clock reaches their time. The trace is read
 * back afterwards, one time window at a time. A snapshot is filled during the run and queried once
 * it has ended.
 */
#include "scenario.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "support/screen_text.h"

namespace menu_scenario {

// Entries 0-5 form the left column and 6-11 the right, three rows apart: entry 7 gives column 40,
// row 6.
int box_col(int entry) {
    return entry < 6 ? 14 : 40;
}
int box_row(int entry) {
    return 3 + 3 * (entry % 6);
}

void click_entry(ProgramRun& run, std::uint64_t t_us, int entry) {
    click(run, t_us, box_col(entry), box_row(entry));
}

namespace {
// The mouse functions that take a pair in CX and DX, traced as their name and the pair.
constexpr std::pair<int, const char*> kWithPair[] = {
    {4, "pos"}, {7, "xrange"}, {8, "yrange"}, {15, "ratio"}};
}  // namespace

std::vector<std::string> calls(ProgramRun& run, std::uint64_t from_us, std::uint64_t to_us) {
    std::vector<std::string> out;
    char text[48];
    for (const auto& e : run.host().trace()) {
        if (e.t_us < from_us || e.t_us >= to_us) continue;
        const auto& r = e.in;
        if (e.intno == 0x10) {
            if (r.ah() != 1) continue;
            std::snprintf(text, sizeof text, "shape %d,%d", r.ch(), r.cl());
            out.emplace_back(text);
            continue;
        }
        if (e.intno != 0x33) continue;
        // Signed, so that a register holding 0xFFFF is listed as -1.
        const auto cx = static_cast<std::int16_t>(r.cx), dx = static_cast<std::int16_t>(r.dx);
        const auto* pair = std::find_if(std::begin(kWithPair), std::end(kWithPair),
                                        [&](const auto& f) { return f.first == r.ax; });
        if (pair != std::end(kWithPair)) {
            std::snprintf(text, sizeof text, "%s %d,%d", pair->second, cx, dx);
            out.emplace_back(text);
            continue;
        }
        switch (r.ax) {
            case 0:
                out.emplace_back("reset");
                break;
            case 1:
                out.emplace_back("show");
                break;
            case 2:
                out.emplace_back("hide");
                break;
            // Needs its own case: the default would list each poll as "fn 3" and break up the runs
            // that contains_run looks for.
            case 3:
                break;  // a poll
            case 10:
                std::snprintf(text, sizeof text, "textcur %d,%d,0x%04x", r.bx, r.cx, r.dx);
                out.emplace_back(text);
                break;
            default:
                std::snprintf(text, sizeof text, "fn %d", r.ax);
                out.emplace_back(text);
                break;
        }
    }
    return out;
}

::testing::AssertionResult contains_run(const std::vector<std::string>& haystack,
                                        const std::vector<std::string>& needle) {
    if (std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
        haystack.end())
        return ::testing::AssertionSuccess();
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
        return s;
    };
    return ::testing::AssertionFailure()
           << "[" << join(needle) << "] is not a run of [" << join(haystack) << "]";
}

std::string Snapshot::text(int col, int row, int count) const {
    // Still empty if the moment was never reached; the empty text, or -1 from attr, then fails a
    // comparison instead of reading past the end.
    if (bytes.empty()) return {};
    return testing_support::row_text(bytes, col, row, count);
}

int Snapshot::attr(int col, int row) const {
    if (bytes.empty()) return -1;
    return testing_support::cell_attr(bytes, col, row);
}

void snapshot_at(ProgramRun& run, std::uint64_t t_us, Snapshot& into) {
    // Both references are used only when the clock gets to t_us, so run and into must live until
    // then. The bytes are copied, so later drawing leaves the snapshot alone.
    run.host().call_at(t_us, [&run, &into] {
        const auto& b = run.machine().video().bytes();
        into.bytes.assign(b.begin(), b.end());
    });
}

}  // namespace menu_scenario
