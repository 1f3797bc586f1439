/*
 * Turns the argument vector into a ParsedOptions and holds the texts that go with a command line:
 * its errors and the help. The getopt_long loop stores values as it meets them and stops at the
 * first option it cannot take. Rules about which options go together run after the whole line is
 * read, so the order of options does not matter to them. Nothing is printed here: an error travels
 * back as one line of text, with quoted arguments passed through host::printable_name first. A
 * separate check compares paths that the caller has gathered.
 */
#include "app/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/printable_name.h"

namespace app {

namespace {

// Long options without a letter of their own.
enum : int { kAnalyze = 256, kJson, kDiagnose, kChatterMs, kLog, kList, kSvg };

// The message in parse_options spells this limit out as 1000, so the two change together.
constexpr long kMaxChatterMs = 1000;

// The diagnosis's options: what is wrong with them, or an empty string.
std::string check_diagnosis_options(const Options& o) {
    // The rules run in order and the first one broken gives the message; later rules lean on what
    // earlier ones have ruled out.
    if (o.analyze && o.diagnose) return "--analyze and --diagnose cannot go together";
    // --svg and --chatter-ms are not named here, yet they are refused with --list too: the rules
    // for them below want --analyze or --diagnose, which this one excludes.
    if (o.list && (o.analyze || o.diagnose || o.record || o.log || !o.mice.empty()))
        return "--list goes alone (or with --json)";
    if (o.json && !o.analyze && !o.list) return "--json goes with --analyze FILE or --list";
    if (o.analyze && o.record) return "--record cannot go with --analyze";
    // The analysis runs no program and touches no terminal: there is nothing to log.
    if (o.analyze && o.log) return "--log cannot go with --analyze";
    // chatter_given is needed because chatter_ms has a default: a value of 25 cannot tell whether
    // the option was typed.
    if (o.chatter_given && !o.analyze && !o.diagnose) return "--chatter-ms goes with --diagnose or --analyze FILE";
    // One recording holds one device's reports.
    if (o.several_mice() && o.record) return "--record takes one mouse, not several";
    // A single "--mouse all" counts as several mice, so it needs --diagnose as well.
    if (o.several_mice() && !o.diagnose) return "several mice go with --diagnose only";
    // "all" given twice is refused here too, since only the number of entries and the presence of
    // "all" are looked at.
    if (o.mice.size() > 1 && std::find(o.mice.begin(), o.mice.end(), "all") != o.mice.end())
        return "--mouse all takes every mouse: name no other";
    if (o.svg && !o.analyze) return "--svg goes with --analyze FILE";
    if (o.svg && *o.svg == "-" && o.json) return "--json cannot go with --svg -: both would be standard output";
    return "";
}

// What is wrong with an option getopt refused: unknown, or (a long option it knows, optopt
// its value) given a value it does not take.
std::string error_of(const std::string& arg, int refused, const option* known) {
    // Short options may be bundled, so the message names the refused letter and not the argument:
    // "-hx" gives '-x'.
    if (arg.rfind("--", 0) != 0)
        return "unknown option '-" + host::printable_name(std::string(1, static_cast<char>(refused))) + "'";
    // For a long option, optopt is 0 when the name is unknown or ambiguous, else the val of the
    // option that was given a value. So "--json=1" arrives as kJson and the table gives its name
    // back.
    if (refused != 0) {
        for (const option* o = known; o->name != nullptr; ++o)
            if (o->val == refused) return std::string("option '--") + o->name + "' takes no value";
    }
    // Drops the value: "--foo=bar" is reported as '--foo'. Without a '=', find returns npos and
    // substr keeps the whole argument.
    return "unknown option '" + host::printable_name(arg.substr(0, arg.find('='))) + "'";
}

}  // namespace

// On an error the options read so far stay in the result, so error has to be looked at before
// options is relied on. --help does not end the scan: a bad option after it still gives an error.
ParsedOptions parse_options(int argc, char* const argv[]) {
    // The entry of nulls ends the table both for getopt_long and for the loop in error_of.
    static const option kLong[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"mouse", required_argument, nullptr, 'm'},
        {"record", required_argument, nullptr, 'r'},
        {"analyze", required_argument, nullptr, kAnalyze},
        {"json", no_argument, nullptr, kJson},
        {"diagnose", no_argument, nullptr, kDiagnose},
        {"chatter-ms", required_argument, nullptr, kChatterMs},
        {"log", required_argument, nullptr, kLog},
        {"list", no_argument, nullptr, kList},
        {"svg", required_argument, nullptr, kSvg},
        {nullptr, 0, nullptr, 0},
    };
    ParsedOptions out;
    // "+": the first operand ends the options (and is an error); ":": a missing value is told
    // apart from an unknown option. The messages are ours, one line each.
    opterr = 0;
    optind = 0;  // a full restart of getopt's scan
    for (;;) {
        // Remembers which argument this call is about to scan, because getopt_long moves optind
        // past it before an error is told. After the restart optind is 0 while the scan begins at
        // argv[1], hence the 1.
        const int prev = optind == 0 ? 1 : optind;
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the command line is parsed on the only thread
        const int c = getopt_long(argc, argv, "+:hVm:r:", kLong, nullptr);
        if (c == -1) break;
        const std::string arg = prev < argc ? argv[prev] : "";
        switch (c) {
            case 'h': out.options.help = true; break;
            case 'V': out.options.version = true; break;
            // Repeats add up here, in the order given. The other options that take a value keep
            // the last one: "-r a -r b" records to b.
            case 'm': out.options.mice.emplace_back(optarg); break;
            case 'r': out.options.record = optarg; break;
            case kAnalyze: out.options.analyze = optarg; break;
            case kJson: out.options.json = true; break;
            case kDiagnose: out.options.diagnose = true; break;
            case kChatterMs: {
                char* end = nullptr;
                // strtol sets errno on overflow but does not clear it on success, so an older
                // error would otherwise be taken for this one.
                errno = 0;
                const long ms = std::strtol(optarg, &end, 10);
                // end == optarg means no digits at all ("abc" or an empty value), and a character
                // left at end refuses "25ms". The range test also makes the cast to int below
                // lossless.
                if (errno != 0 || end == optarg || *end != '\0' || ms < 1 || ms > kMaxChatterMs) {
                    out.error = "--chatter-ms takes a whole number of milliseconds from 1 to 1000";
                    return out;
                }
                out.options.chatter_ms = static_cast<int>(ms);
                out.options.chatter_given = true;
                break;
            }
            case kLog: out.options.log = optarg; break;
            case kList: out.options.list = true; break;
            case kSvg: out.options.svg = optarg; break;
            case ':':
                out.error = "option '" + host::printable_name(arg) + "' needs a value";
                return out;
            default:
                out.error = error_of(arg, optopt, kLong);
                return out;
        }
    }
    // The scan stops at the first operand or after "--", so whatever is left is an operand; the
    // first one is named.
    if (optind < argc) {
        out.error = "unexpected argument '" + host::printable_name(argv[optind]) + "'";
        return out;
    }
    out.error = check_diagnosis_options(out.options);
    return out;
}

// Compares each pair once, in list order: for three files 0-1, 0-2, then 1-2. An empty list or a
// single file gives an empty string.
std::string one_file_named_twice(const std::vector<NamedFile>& files) {
    const auto same = [](const std::string& a, const std::string& b) {
        if (a == b) return true;
        struct stat sa {}, sb {};
        // stat follows symbolic links, so a link and its target match. An inode number is unique
        // only within its device, so both are compared. If either stat fails, as for an output
        // file not yet created, the paths count as different unless their text is equal.
        return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    };
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (same(files[i].path, files[j].path))
                return files[i].name + " and " + files[j].name + " name the same file: " + host::printable_name(files[j].path);
    return "";
}

// The 25 shown for --chatter-ms repeats the default of Options::chatter_ms; change both together.
std::string usage_text() {
    return "Usage: mousetest [OPTION]...\n"
           "A full-screen text-mode test of the mouse and of the terminal's mouse reports.\n"
           "\n"
           "  -m, --mouse SOURCE  the mouse: an event device (/dev/input/eventN), a by-id name,\n"
           "                      VID:PID, a part of the device's name, evdev for the first\n"
           "                      mouse found, or a recording to replay; without it,\n"
           "                      MOUSETEST_MOUSE, else the terminal's own mouse. With\n"
           "                      --diagnose, all or several --mouse watch several at once\n"
           "      --list          list the pointers: what each can do, whether you can read\n"
           "                      it, which one evdev takes (--json: as JSON), and exit\n"
           "  -r, --record FILE   write every mouse report to FILE as input_event records\n"
           "                      (replay it with --mouse FILE)\n"
           "      --log FILE      write a diagnostic log to FILE, for a bug report; without\n"
           "                      it, MOUSETEST_LOG names the file, else there is none\n"
           "      --diagnose      show the diagnosis of the mouse live: report intervals,\n"
           "                      rate, dropped reports, chatter, wheel faults (r resets)\n"
           "      --analyze FILE  print the diagnosis of a recording and exit\n"
           "      --json          with --analyze or --list: print it as one JSON object\n"
           "      --svg OUT.svg   with --analyze: draw it over time in one SVG file as well\n"
           "                      (- for standard output in place of the report)\n"
           "      --chatter-ms N  a release-to-press gap under N ms is chatter (25)\n"
           "  -h, --help          print this help and exit\n"
           "  -V, --version       print the version and exit\n"
           "\n"
           "Keys: Q leaves, and Ctrl+C from every screen; Ctrl+Z suspends (fg resumes). A\n"
           "left click chooses a menu entry; the right button ends the tests that wait for\n"
           "it. See mousetest(1).\n";
}

}  // namespace app
