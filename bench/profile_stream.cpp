// One motion stream for a profiler: runs the program given (mousetest, a drawer, or either
// under valgrind) in a pseudo-terminal that answers as xterm does, waits until its screen is
// up and quiet, runs the command of --before, sends the stream (each report in a write of its
// own at its time, to the next cell, as pty_bench does), waits until the screen is quiet again
// and runs the command of --after. In both commands %p stands for the program's process id:
//
//   profile_stream --rate 125 --seconds 4 --before 'callgrind_control -z %p'
//       --after 'callgrind_control -d %p' -- valgrind --tool=callgrind build/app/mousetest
//   (one command line)
//
// counts the instructions of exactly the stream; divided by the reports printed, a report's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_process.h"

namespace {

using namespace std::chrono;
using testing_support::PtyProcess;

std::string motion_report(int col, int row) {
    return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

int run_hook(std::string command, pid_t pid) {
    if (command.empty()) return 0;
    for (std::size_t at = command.find("%p"); at != std::string::npos; at = command.find("%p", at))
        command.replace(at, 2, std::to_string(pid));
    return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 125, secs = 4, quiet_ms = 500;
    std::string before, after;
    std::vector<std::string> program;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--") {
            program.assign(argv + i + 1, argv + argc);
            break;
        }
        if (a == "--rate" && has_value) rate = std::atoi(argv[++i]);
        else if (a == "--seconds" && has_value) secs = std::atoi(argv[++i]);
        else if (a == "--quiet-ms" && has_value) quiet_ms = std::atoi(argv[++i]);
        else if (a == "--before" && has_value) before = argv[++i];
        else if (a == "--after" && has_value) after = argv[++i];
        else {
            std::fprintf(stderr, "usage: profile_stream [--rate N] [--seconds N] [--quiet-ms N] [--before CMD]"
                                 " [--after CMD] -- PROGRAM [ARGS...]\n");
            return 2;
        }
    }
    if (program.empty() || rate <= 0 || secs <= 0) {
        std::fprintf(stderr, "profile_stream: no program, or no stream to send\n");
        return 2;
    }
    PtyProcess p(program, {});
    // Up: something drawn, then a quiet spell (the splash and its pause are over).
    if (!p.wait_for([&] { return p.bytes_read() > 0; }, seconds(60))) {
        std::fprintf(stderr, "profile_stream: the program drew nothing\n");
        return 1;
    }
    p.drain(milliseconds(quiet_ms * 8), seconds(120));
    if (run_hook(before, p.pid()) != 0) return 1;
    const int count = rate * secs;
    const auto period = duration_cast<steady_clock::duration>(seconds(1)) / rate;
    const auto t0 = steady_clock::now();
    for (int k = 0; k < count; ++k) {
        std::this_thread::sleep_until(t0 + period * k);
        p.write(motion_report(10 + k % 40, 5 + (k / 40) % 15));
        p.pump(microseconds(0));
    }
    p.drain(milliseconds(quiet_ms), seconds(30));
    if (run_hook(after, p.pid()) != 0) return 1;
    std::printf("%d reports at %d a second\n", count, rate);
    p.write("q");
    p.wait_exit(seconds(30));
    return 0;
}
