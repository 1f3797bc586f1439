// mousetest: picks the host, boots the machine and runs the program.
#include <chrono>
#include <cstdio>
#include <string_view>

#include "app/run.h"
#include "machine/host.h"
#include "machine/machine.h"

namespace {

// Until the terminal host is wired in, the program runs without a text display.
class NoDisplayHost final : public machine::Clock, public machine::Input, public machine::Display {
public:
    std::uint64_t now_us() override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    std::uint64_t time_of_day_at_origin_us() override { return 0; }
    void read(machine::InputSink&) override {}
    void wait(std::uint64_t) override {}
    int mouse_buttons() override { return 0; }
    std::uint8_t video_mode() override { return machine::kModeNoText; }
    void present(const machine::Frame&) override {}
    void write_stdout(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
};

}  // namespace

int main() {
    NoDisplayHost host;
    machine::Machine m(machine::Host{host, host, host});
    return app::run_mousetest(m);
}
