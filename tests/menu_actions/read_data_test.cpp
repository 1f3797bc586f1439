// The numeric entry field on its own: a headless machine is attached, a field is set up on
// row 23 as the tests that use it do, and ReadData reads the scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "machine/machine.h"
#include "menu_actions/read_data.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/mouse_driver.h"
#include "support/program_run.h"

namespace {

using host::headless::HeadlessHost;
using testing_support::ms;

constexpr int kFieldCol = 27, kFieldRow = 23;
constexpr char kUntouched = '.';

// Keystrokes that are not plain characters.
constexpr std::uint16_t kAltB = 0x3000;  // scan code 0x30 is "0"
constexpr std::uint16_t kAltN = 0x3100;  // scan code 0x31 is "1"
constexpr std::uint16_t kF1 = 0x3B00;
constexpr std::uint16_t kUp = 0x4800;
constexpr std::uint16_t kDel = 0x5300;

std::vector<std::uint16_t> keys(std::string_view typed) {
    std::vector<std::uint16_t> out;
    for (const char c : typed) out.push_back(HeadlessHost::keystroke_of(c));
    return out;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a,
                                     const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A machine with one field set up: the console cursor on the field's first column, colour
// 15, the mouse cursor shown and standing on that cell.
class Field {
public:
    Field() : machine_(host_.host()) {
        host_.watch(machine_);
        mousetest::attach(machine_);
        // A run out of scripted keys ends the call instead of waiting for ever.
        machine_.set_hangup_handler([] { mousetest::exit(-1); });
        host_.close_at(ms(60'000));
        mousetest::Reset();
        // Marks the row so that every cell the field writes shows.
        for (int col = 1; col <= 80; ++col) {
            machine_.video().write(offset(col), kUntouched);
            machine_.video().write(offset(col) + 1, 7);
        }
        // The mouse cursor stands on the field's first cell while the user types.
        host_.cell_at(ms(1), kFieldCol, kFieldRow, 0);
        mousetest::Show_Mouse();
        mousetest::gotoxy(kFieldCol, kFieldRow);
        mousetest::textattr(15);
    }
    ~Field() {
        machine_.set_hangup_handler(nullptr);
        mousetest::detach();
    }

    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    static int offset(int col) { return (kFieldRow - 1) * 160 + (col - 1) * 2; }

    void script(const std::vector<std::uint16_t>& keystrokes) {
        std::uint64_t t = ms(10);
        for (const auto k : keystrokes) host_.key_at(t += ms(20), k);
    }

    // The cells from the field's first column, '.' where nothing was written. Written cells
    // must carry the field's colour.
    std::string cells(int count) {
        mousetest::Hide_Mouse();  // the cursor's own cell shows the program's byte again
        std::string s;
        for (int col = kFieldCol; col < kFieldCol + count; ++col) {
            const auto c = static_cast<char>(machine_.video().read(offset(col)));
            const int a = machine_.video().read(offset(col) + 1);
            EXPECT_EQ(a, c == kUntouched ? 7 : 15) << "column " << col;
            s.push_back(c);
        }
        return s;
    }

    std::string text(int col, int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s.push_back(static_cast<char>(machine_.video().read(offset(col + i))));
        return s;
    }

    HeadlessHost& host() { return host_; }
    machine::Machine& machine() { return machine_; }

private:
    HeadlessHost host_;
    machine::Machine machine_;
};

struct Case {
    const char* what;
    std::vector<std::uint16_t> keystrokes;
    std::int16_t md;
    std::int16_t value;
    const char* cells;  // six cells from the field's first column
    int end_col;        // the console cursor afterwards
};

TEST(ReadData, KeySequences) {
    const Case cases[] = {
        {"Enter on an empty field shows the default 0", keys("\r"), 0, 0, "0.....", 28},
        {"Enter on an empty field shows the default 632", keys("\r"), 632, 632, "632...", 30},
        {"a typed 0 is a value, not an empty field", keys("0\r"), 632, 0, "0.....", 28},
        {"four digits end the field without Enter", keys("1234"), 5, 1234, "1234..", 31},
        {"leading zeros count as digits", keys("0012"), 5, 12, "0012..", 31},
        {"a digit erased leaves the field empty", keys("7\b\r"), 632, 632, "632...", 30},
        {"a digit typed over the erased cell", keys("12\b5\r"), 0, 15, "15....", 29},
        {"Backspace past the start does nothing", keys("12\b\b\b\r"), 5, 5, "5 ....", 28},
        {"Backspace on an empty field", keys("\b3\r"), 0, 3, "3.....", 28},
        {"letters, signs, space, Escape, Tab and Ctrl+C are ignored",
         keys("a-+ \x1b\t\x03Z") + keys("4\r"), 632, 4, "4.....", 28},
        {"keys without a character code are ignored with their scan code",
         std::vector<std::uint16_t>{kAltB, kAltN, kF1, kUp, kDel} + keys("9\r"), 632, 9, "9.....",
         28},
        {"Alt+B alone leaves the field empty", std::vector<std::uint16_t>{kAltB} + keys("\r"), 632,
         632, "632...", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Field field;
        field.script(c.keystrokes);
        EXPECT_EQ(mousetest::ReadData(c.md), c.value);
        EXPECT_EQ(mousetest::wherex(), c.end_col);
        EXPECT_EQ(mousetest::wherey(), kFieldRow);
        EXPECT_EQ(field.machine().mouse().hide_level(), 0);
        EXPECT_TRUE(field.host().bracket_faults().empty());
        EXPECT_EQ(field.cells(6), c.cells);
    }
}

// The fourth digit ends the field: the Enter meant for it ends the next field, which shows
// its own default.
TEST(ReadData, KeyAfterFourDigitsLandsInTheNextField) {
    Field field;
    field.script(keys("1234\r"));
    EXPECT_EQ(mousetest::ReadData(0), 1234);
    mousetest::gotoxy(40, kFieldRow);
    EXPECT_EQ(mousetest::ReadData(632), 632);
    field.cells(0);
    EXPECT_EQ(field.text(40, 4), "632.");
}

// While the field waits for a key the mouse cursor still follows the mouse.
TEST(ReadData, MouseCursorFollowsWhileWaiting) {
    Field field;
    field.script(keys("\r"));  // Enter at 30 ms
    field.host().cell_at(ms(15), 50, 5, 0);
    int cell_at_20ms = -1;
    field.host().call_at(ms(20), [&] { cell_at_20ms = field.machine().mouse().drawn_cell(); });
    mousetest::ReadData(0);
    EXPECT_EQ(cell_at_20ms, (5 - 1) * 80 + (50 - 1));
}

}  // namespace
