// The command line: read before the machine starts, so --help and --version need no terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool help = false;
    bool version = false;
    // --mouse, once or more: overrides the MOUSETEST_MOUSE setting
    std::vector<std::string> mice;
    std::optional<std::string> mouse() const {
        return mice.empty() ? std::nullopt : std::optional<std::string>(mice.front());
    }
    // Several mice at once: --mouse given twice or more, or --mouse all.
    bool several_mice() const { return mice.size() > 1 || (mice.size() == 1 && mice[0] == "all"); }
    bool list = false;  // --list: the pointers and exit (--json as JSON)
    std::optional<std::string> record;  // --record: the file the mouse reports go to
    std::optional<std::string> log;     // --log: the diagnostic log, overrides MOUSETEST_LOG
    // The diagnosis: --analyze FILE prints it for a recording (--json as JSON); --diagnose
    // shows it live. --chatter-ms: release-to-press gaps shorter than this are chatter.
    std::optional<std::string> analyze;
    bool json = false;
    std::optional<std::string> svg;  // --svg FILE with --analyze: the picture too ("-": stdout)
    bool diagnose = false;
    int chatter_ms = 25;
    bool chatter_given = false;  // --chatter-ms was on the command line
};

struct ParsedOptions {
    Options options;
    std::string error;  // one line saying what is wrong; empty when the line is good
};

ParsedOptions parse_options(int argc, char* const argv[]);

// A file named on the command line (or by a setting): the option or setting, and the path.
struct NamedFile {
    std::string name;
    std::string path;
};

// The first two of files that are one file, by path or by inode (a recording replayed and
// written, a log over a recording): the usage error to say, or an empty string.
std::string one_file_named_twice(const std::vector<NamedFile>& files);

// What --help prints, and what follows a wrong command line on standard error.
std::string usage_text();

}  // namespace app
