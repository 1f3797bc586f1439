// The diagnostic log: bytes escaped into readable text, lines stamped in microseconds, and a
// terminal refused as the log.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "host/terminal/diagnostic_log.h"
#include "support/temp_dir.h"

using host::terminal::DiagnosticLog;

TEST(DiagnosticLog, BytesEscapedIntoText) {
    using namespace std::string_literals;
    // The bytes are a std::string, and the row with a zero byte uses the s suffix: built from a
    // plain literal, that string would end at the zero and be empty.
    const struct {
        std::string bytes;
        const char* text;
    } table[] = {
        {"q", "q"},
        {"\033[<35;10;8M", "\\e[<35;10;8M"},
        {"\r\n\t\\", "\\r\\n\\t\\\\"},
        {"\x03\x7f"s, "\\x03\\x7f"},
        {"\0\xff"s, "\\x00\\xff"},
        {"\xe2\x94\x80", "\\xe2\\x94\\x80"},
    };
    for (const auto& row : table) EXPECT_EQ(DiagnosticLog::escaped(row.bytes), row.text);
}

TEST(DiagnosticLog, LinesStampedInMicrosecondsSinceItOpened) {
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "log").string();
    std::string error;
    {
        // The inner block ends the log's life before the file is read back, so the check doesn't
        // depend on when lines are flushed.
        auto log = DiagnosticLog::open(path, error);
        ASSERT_TRUE(log) << error;
        log->write("first");
        log->write("second");
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The whole file has to match, so an extra or missing line fails. The stamp is seconds padded
    // to six columns with six decimals, and the leading 0 expects all three lines within the first
    // second.
    EXPECT_TRUE(std::regex_match(text.str(), std::regex("     0\\.\\d{6} log opened \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\n"
                                                        "     0\\.\\d{6} first\n     0\\.\\d{6} second\n")))
        << text.str();
}

TEST(DiagnosticLog, RefusesATerminalAndSaysWhyAFileCannotBeWritten) {
    int master = -1, slave = -1;
    char name[256];
    // A pty pair supplies a real terminal with a path to name. Both ends stay open until the
    // refusal has been checked, because the path goes away with the pair.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string error;
    EXPECT_FALSE(DiagnosticLog::open(name, error));
    EXPECT_EQ(error, std::string("the log ") + name + " is a terminal: name a file");
    close(slave);
    close(master);
    EXPECT_FALSE(DiagnosticLog::open("/nonexistent/log", error));
    EXPECT_EQ(error, "cannot write the log /nonexistent/log: No such file or directory");
}
