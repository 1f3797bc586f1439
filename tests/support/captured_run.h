// Runs a command line through the shell with no terminal at all: standard input from
// /dev/null, standard output and error each caught in a file, and the exit status.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

struct Outcome {
    int status = -1;  // the exit status, or -1 when a signal ended it
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Outcome run_captured(const std::string& command_line) {
    TempDir dir;
    const auto out = dir.path() / "out", err = dir.path() / "err";
    const std::string command = command_line + " </dev/null >" + out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}  // namespace testing_support
