// "Movement/Pixel" run on the headless host: the typed ratio is in force until the right
// button, a zero is refused, and 8 and 16 are always restored.
#include <gtest/gtest.h>

#include <algorithm>

#include "scenario.h"

namespace {

using namespace menu_scenario;

constexpr std::uint64_t t0 = kMainScreenUs;

std::vector<std::string> ratio_calls(const std::vector<std::string>& all) {
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start, which makes this a prefix test; the
    // matches keep their order.
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [](const std::string& c) { return c.rfind("ratio", 0) == 0; });
    return out;
}

TEST(PixelRatio, TypedRatiosUntilTheRightButton) {
    const char* const kResetHint = "        Press Mouse RIGHT Key To Reset Range ";
    const char* const kError = "   Input Value '0' Error Press RIGHT Key To Quit";
    // A fourth digit ends a field without Enter: in "1234\r" the Enter goes to the second field,
    // which takes its default, 16. A refused zero leaves the ratio at 8 and makes no ratio call
    // before the right button.
    struct Case {
        const char* keys;
        const char* fields;  // columns 27-38 of row 23 after the second field
        const char* line;
        std::vector<std::string> ratios;  // before the right button
        int ratio_x_in_force;
    } cases[] = {
        {"4\r2\r", "4     Y=2   ", kResetHint, {"ratio 4,2"}, 4},
        {"\r\r", "8     Y=16  ", kResetHint, {"ratio 8,16"}, 8},
        {"1234\r", "1234  Y=16  ", kResetHint, {"ratio 1234,16"}, 1234},
        {"0\r5\r", "0     Y=5   ", kError, {}, 8},
        {"7\r0000", "7     Y=0000", kError, {}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ProgramRun run;
        click_entry(run, t0, 8);
        run.host().type_at(t0 + ms(200), c.keys);
        Snapshot before, waiting;
        // The keys start at 200 ms, 20 ms apart: 150 ms shows the untouched prompt, and the
        // longest case, six keys, is in by 300 ms, well before the second snapshot.
        snapshot_at(run, t0 + ms(150), before);
        snapshot_at(run, t0 + ms(600), waiting);
        int ratio_x = 0;
        // Read during the run, since the right button at 800 ms puts 8 back and a later look could
        // not tell 4 or 1234 from the default.
        run.host().call_at(t0 + ms(600), [&] { ratio_x = run.machine().mouse().ratio_x(); });
        click(run, t0 + ms(800), 60, 20, kRight);
        run.host().type_at(t0 + ms(1000), "q");
        EXPECT_EQ(run.run(), 0);

        EXPECT_EQ(before.text(13, 21, 28), "Set Mouse Motion/Pixel Ratio");
        EXPECT_EQ(before.text(13, 22, 28), "( Default Value X=8 , Y=16 )");
        EXPECT_EQ(before.text(13, 23, 14), "New Ratio : X=");
        EXPECT_EQ(before.text(33, 23, 2), "Y=");
        EXPECT_EQ(before.attr(33, 23), 15);
        EXPECT_EQ(before.text(13, 24, 30), "1 Mouse Motion = 1/Resolution)");
        EXPECT_EQ(before.attr(13, 24), 12);

        EXPECT_EQ(waiting.text(27, 23, 12), c.fields);
        EXPECT_EQ(waiting.text(3, 24, static_cast<int>(std::string(c.line).size())), c.line);
        EXPECT_EQ(waiting.attr(3, 24), 14);
        EXPECT_EQ(ratio_x, c.ratio_x_in_force);
        EXPECT_EQ(ratio_calls(calls(run, t0, t0 + ms(800))), c.ratios);
        // Splitting the calls at the right click separates the typed ratio from the restored one,
        // which for "\r\r" read the same. The restore comes exactly once, after a refused zero
        // too.
        EXPECT_EQ(ratio_calls(calls(run, t0 + ms(800), t0 + ms(1000))),
                  std::vector<std::string>{"ratio 8,16"});
        EXPECT_TRUE(run.host().bracket_faults().empty());
    }
}

}  // namespace
