// The report rate test. Each period starts on a tick edge and is shown only when it ended on
// the edge 14 ticks later, so it lasted exactly 14 x 65,536 / 1,193,180 s and its count turns
// into reports per second. A period cut short (by a key, or by the tick count starting again
// at midnight) is not shown: its length is not known.
#include "menu_actions/report_rate.h"

#include "control/polling.h"
#include "control/shared_state.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "platform/timer.h"
#include "screen/mouse_picture.h"

namespace mousetest {

volatile std::uint32_t RateCount;

namespace {

constexpr std::uint16_t kPeriodTicks = 14;

// Takes the period's count and starts the next period. The handler runs only inside the
// machine's pump, and nothing between the tick read that saw the edge and this call pumps, so
// every report belongs to exactly one period.
std::uint32_t TakeCount() {
    const std::uint32_t count = RateCount;
    RateCount = 0;
    return count;
}

// Shows the rate in columns 27-31 of row 22: "%2d" from column 27, the rest blanked.
void ShowRate(std::uint32_t count) {
    textcolor(15);
    gotoxy(27, 22);
    Hide_Mouse();
    const int width = cprintf("%2d", Rate_Of(count));
    if (width < 5) cprintf("%*s", 5 - width, "");
    Show_Mouse();
}

}  // namespace

int Rate_Of(std::uint32_t count) {
    constexpr std::uint64_t period_clocks = kPeriodTicks * kTickClocks;
    return static_cast<int>((count * kPitHz + period_clocks / 2) / period_clocks);
}

void Interrupt_Rate() {
    RateCount = RateCount + 1;
}

void RepRate() {
    delay(512);
    DispKey(1, 0);
    textcolor(15);
    gotoxy(14, 21);
    cprintf("Reports Rate In One Second");
    gotoxy(14, 22);
    cprintf("        Are : 0");
    textcolor(14);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(13, 24);
    cprintf("Press Any Key To Quit The Test");
    Show_Mouse();
    Event_Set(255, Interrupt_Rate);
    try {
        std::uint16_t start = 0;
        bool on_edge = false;  // start is a tick edge, seen as it came
        while (bioskey(1) == 0) {
            if (!on_edge) {
                // Wait for the tick count to move on: the period starts on that edge.
                const std::uint16_t before = TickLow();
                do {
                    Get_Mouse();
                    start = TickLow();
                } while (start == before && bioskey(1) == 0);
                TakeCount();
            }
            std::uint16_t now = start;
            while (bioskey(1) == 0) {
                Get_Mouse();
                now = TickLow();
                if (static_cast<std::uint16_t>(now - start) >= kPeriodTicks) break;
            }
            const std::uint32_t count = TakeCount();
            const std::uint16_t elapsed = static_cast<std::uint16_t>(now - start);
            if (elapsed == kPeriodTicks) ShowRate(count);
            // The next period starts on the edge that ended this one; a key ends it between
            // edges, and the test ends with it.
            on_edge = elapsed >= kPeriodTicks;
            start = now;
        }
    } catch (...) {
        // The program is ending from inside the test: the driver stops calling the handler.
        Event_Set(0, Interrupt_Rate);
        throw;
    }
    Event_Set(0, Interrupt_Rate);
}

}  // namespace mousetest
