// The presenter on a terminal that stalls (a pipe of one page nobody reads for a while): once
// frames were dropped, the screen it shows after catching up is the last frame, whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "host/terminal/presenter.h"
#include "support/screen_model.h"

using host::terminal::ColourMode;
using host::terminal::Presenter;
using host::terminal::Renderer;
using host::terminal::TerminalSession;
using host::terminal::TerminalStrings;

namespace {

std::array<std::uint8_t, machine::kVideoBytes> filled(char ch) {
    std::array<std::uint8_t, machine::kVideoBytes> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = static_cast<std::uint8_t>(ch);
        cells[i + 1] = 7;
    }
    return cells;
}

std::string take(int fd) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return got;
}

}  // namespace

TEST(Presenter, AfterFramesWereDroppedTheLastFrameIsDrawnWholeOnceTheTerminalCatchesUp) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    testing_support::ScreenModel screen(80, 25);
    {
        TerminalSession session(in[0], out[1], TerminalStrings::ansi());
        Presenter presenter(session, std::make_unique<Renderer>(TerminalStrings::ansi(), ColourMode::kSixteen), nullptr);
        presenter.renderer().resize(80, 25);
        const auto a = filled('A'), b = filled('B');
        const machine::Frame frame_a{a, false, 1, 1}, frame_b{b, false, 1, 1};
        presenter.present(frame_a, 0);
        screen.feed(take(out[0]));
        session.output().flush();
        screen.feed(take(out[0]));
        ASSERT_EQ(screen.at(80, 25), U'A');

        // The terminal stalls: far more frames than the backlog holds, the last one B.
        for (int i = 0; i < 100; ++i) presenter.present(i % 2 == 0 ? frame_b : frame_a, 1000 + i);
        presenter.present(frame_b, 2000);
        // It reads again; the host flushes whenever there is room.
        for (int i = 0; i < 1000 && session.output().backlogged(); ++i) {
            screen.feed(take(out[0]));
            presenter.flush_output(3000);
        }
        screen.feed(take(out[0]));
        EXPECT_FALSE(session.output().backlogged());
        for (int row = 1; row <= 25; ++row)
            ASSERT_EQ(screen.text(1, row, 80), std::string(80, 'B')) << "row " << row << "\n" << screen.dump();
    }
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}
