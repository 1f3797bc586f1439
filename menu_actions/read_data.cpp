// The numeric entry field: up to four decimal digits echoed at the console cursor, with
// Backspace, and a default that is shown when Enter ends an empty field.
#include "menu_actions/read_data.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/mouse_driver.h"

namespace mousetest {

std::int16_t ReadData(std::int16_t md) {
    char d1[7];
    signed char data = 0;
    for (;;) {
        const int c = getch();
        d1[data] = static_cast<char>(c);
        if (c == 0) {
            // A key without a character code: its scan code follows and is not a digit.
            getch();
            continue;
        }
        if (c >= '0' && c <= '9') {
            Hide_Mouse();
            putch(c);
            Show_Mouse();
            ++data;
            if (data == 4) break;
            continue;
        }
        if (c == 13) {
            if (data == 0) {
                Hide_Mouse();
                cprintf("%d", md);
                Show_Mouse();
                return md;
            }
            break;
        }
        if (c == 8 && data > 0) {
            --data;
            Hide_Mouse();
            putch(8);
            putch(32);
            putch(8);
            Show_Mouse();
        }
    }
    d1[data] = 0;
    return static_cast<std::int16_t>(std::atoi(d1));
}

void ReadTwoFields(int first_col, std::int16_t first_default, int second_col,
                   std::int16_t second_default, std::int16_t& first, std::int16_t& second) {
    gotoxy(first_col, 23);
    textcolor(15);
    Change_Cursor(11, 12);
    Show_Mouse();
    first = ReadData(first_default);
    gotoxy(second_col, 23);
    second = ReadData(second_default);
}

}  // namespace mousetest
