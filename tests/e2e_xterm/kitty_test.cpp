// mousetest in a real kitty under Xvfb: kitty warns on its standard error of a synchronized-output
// end it was never asked to begin, so its errors show whether every block the program ends was
// begun; what kitty received shows every frame wrapped, the splash too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/terminal_bytes.h"
#include "xterm_session.h"

namespace {

using e2e::Terminal;
using e2e::TerminalWindow;

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls pred under a deadline.
bool eventually(const std::function<bool()>& pred, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST(Kitty, NoUnbegunSynchronizedEndAndEveryFrameWrapped) {
    const bool required = std::getenv("MOUSETEST_E2E_REQUIRED") != nullptr;
    if (std::string missing = TerminalWindow::missing_tools(Terminal::kKitty); !missing.empty()) {
        if (required) FAIL() << "missing " << missing;
        GTEST_SKIP() << "this test needs " << missing << " (Debian: xvfb kitty xdotool)";
    }
    const struct {
        const char* name;
        const char* key;
        int status;
    } endings[] = {{"q", "q", 0}, {"Ctrl+C", "ctrl+c", 130}};
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        const testing_support::TempDir dir;
        const std::string log = (dir.path() / "log").string();
        TerminalWindow kitty(Terminal::kKitty);
        if (const std::string why = kitty.start(std::string("'") + MOUSETEST_BINARY + "' --log '" + log + "'");
            !why.empty()) {
            // kitty needs OpenGL 3.3: a machine whose X server cannot give it has no kitty to test.
            if (required) FAIL() << why << "\n" << kitty.terminal_errors();
            GTEST_SKIP() << "kitty cannot run here: " << why;
        }
        // The main screen is up once its Exit entry has been sent.
        ASSERT_TRUE(eventually([&] { return slurp(log).find("mouse on: ") != std::string::npos; })) << slurp(log);
        ASSERT_TRUE(eventually([&] { return kitty.bytes_received().find("Exit") != std::string::npos; }));
        kitty.key(e.key);
        const auto outcome = kitty.wait_outcome(std::chrono::seconds(20));
        ASSERT_TRUE(outcome.has_value()) << "the program did not end";
        EXPECT_EQ(outcome->status, e.status);
        EXPECT_TRUE(outcome->stty_restored);
        EXPECT_EQ(kitty.terminal_errors().find("Pending mode"), std::string::npos) << kitty.terminal_errors();
        const std::string bytes = kitty.bytes_received();
        const std::size_t begins = testing_support::occurrences(bytes, "\033[?2026h");
        if (slurp(log).find("synchronized output") == std::string::npos || begins == 0) {
            ADD_FAILURE() << "kitty knows synchronized output, and the program should have used it\n" << slurp(log);
            continue;
        }
        EXPECT_EQ(testing_support::occurrences(bytes, "\033[?2026l"), begins);
        EXPECT_LT(bytes.find("\033[?2026h"), bytes.find("MOUSE")) << "the splash is wrapped";
    }
}
