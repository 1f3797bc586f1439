// mousetest end to end with MOUSETEST_MOUSE: the built binary in a detached 80 x 25 tmux
// session on a private socket, its mouse a FIFO the test writes records into. Every check
// waits for its effect with a bounded timeout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "evdev/records.h"
#include "support/tmux_session.h"

namespace {

using namespace evdev_test;
using namespace std::chrono_literals;
using host::UniqueFd;

using testing_support::eventually;

// mousetest started from a shell that says how it ended, with MOUSETEST_MOUSE set.
class Session : public testing_support::TmuxSession {
public:
    explicit Session(const std::string& mouse)
        : TmuxSession("MOUSETEST_MOUSE='" + mouse + "' " + MOUSETEST_BINARY +
                      "; echo status=$?; exec sleep 600") {}
    std::vector<std::string> rows() const { return screen(); }
};

class MouseFromSetting : public testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::have_tmux()) {
            if (std::getenv("MOUSETEST_E2E_REQUIRED")) FAIL() << "tmux is not installed";
            GTEST_SKIP() << "tmux is not installed: the end-to-end tests did not run";
        }
    }
};

TEST_F(MouseFromSetting, AFifoMovesTheCursorAndTheTerminalReportsNoMouse) {
    TempDir fifo_dir;
    const std::string fifo = (fifo_dir.path() / "mouse").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Session s(fifo);
    ASSERT_TRUE(eventually([&] { return s.shows("X    0  TO  632"); })) << "no main screen";
    // The mouse is the FIFO's: the terminal was asked for no mouse reports.
    EXPECT_EQ(s.display("#{mouse_any_flag}#{mouse_sgr_flag}#{alternate_on}"), "001");
    EXPECT_TRUE(s.shows("Mouse System"));  // a recording has three buttons

    UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(writer) << "the program does not read the FIFO";
    Records r;
    for (int i = 0; i < 40; ++i) add_motion(r, 1'000'000, 4, 2);  // all due at once
    const std::string bytes = bytes_of(r);
    ASSERT_EQ(::write(writer.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    // 160 mickeys right and 80 down at 8 and 16 mickeys per 8 pixels.
    EXPECT_TRUE(eventually([&] { return s.shows("X  480  Y  136"); }));

    writer.reset();  // the recording ends: a still mouse, the keyboard still works
    s.tmux("send-keys q");
    EXPECT_TRUE(eventually([&] { return s.shows("status=0"); }));
    EXPECT_EQ(s.display("#{mouse_any_flag}#{alternate_on}"), "00");
}

// A replay's wheel, side button and a loss the kernel reported: the driver shows none of
// them, the lines at exit say what arrived.
TEST_F(MouseFromSetting, AReplaysWheelSideButtonAndLossAreToldAtExit) {
    TempDir dir;
    Records r;
    r.push_back(syn(0));
    for (int i = 0; i < 3; ++i) {
        r.push_back(rel(1'000, REL_WHEEL, -1));
        r.push_back(rel(1'000, REL_WHEEL_HI_RES, -120));
        r.push_back(syn(1'000));
    }
    add_button(r, 2'000, BTN_SIDE, true);
    add_button(r, 2'100, BTN_SIDE, false);
    r.push_back(dropped(3'000));
    r.push_back(syn(3'000));
    const std::string path = dir.write("mouse.rec", bytes_of(r));
    Session s(path);
    ASSERT_TRUE(eventually([&] { return s.shows("X    0  TO  632"); })) << "no main screen";
    s.tmux("send-keys q");
    ASSERT_TRUE(eventually([&] { return s.shows("status=0"); }));
    EXPECT_TRUE(s.shows("mousetest: the kernel dropped reports 1 time: the reader fell behind"));
    EXPECT_TRUE(s.shows("mousetest: also seen: wheel 3 down, side button 1 press"));
}

TEST_F(MouseFromSetting, AMissingDeviceIsMouseNotInstalledWithTheReasonAfterIt) {
    TempDir dir;
    const std::string missing = (dir.path() / "event9").string();
    Session s(missing);
    ASSERT_TRUE(eventually([&] { return s.shows("status=1"); }));
    const auto rows = s.rows();
    std::size_t said = rows.size(), reason = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == " Mouse not installed") said = i;
        if (rows[i].find("mousetest: " + missing + ": no such device") == 0) reason = i;
    }
    ASSERT_LT(said, rows.size()) << "no ' Mouse not installed' on the restored screen";
    ASSERT_LT(reason, rows.size()) << "no reason on the restored screen";
    EXPECT_GT(reason, said);
    EXPECT_EQ(s.display("#{alternate_on}"), "0");
}

}  // namespace
