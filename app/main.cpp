// mousetest: reads the command line, picks the host, boots the machine and runs the program.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/analyze.h"
#include "app/diagnosis_feed.h"
#include "app/list.h"
#include "app/multi_feed.h"
#include "app/options.h"
#include "app/run.h"
#include "diagnosis_view/diagnosis_view.h"
#include "diagnosis_view/multi_view.h"
#include "host/evdev/report_recorder.h"
#include "host/evdev/source_select.h"
#include "host/mouse_event_tally.h"
#include "host/mouse_observers.h"
#include "host/mouse_source.h"
#include "host/printable_name.h"
#include "host/terminal/diagnostic_log.h"
#include "host/terminal/end_request.h"
#include "host/terminal/signal_trap.h"
#include "host/terminal/terminal_host.h"
#include "machine/machine.h"

namespace {

constexpr int kUsageExit = 2;

// How a run ended: its exit status, and the signal that asked for the end (raised again once
// everything is said) or 0.
struct Ending {
    int status = 1;
    int signal = 0;
};

// Why the recording is incomplete, if it is; empty when it is whole (or there is none).
std::string finish_recording(host::evdev::ReportRecorder* recorder) {
    return recorder != nullptr ? recorder->finish() : std::string();
}

// How the mouse stamps its reports, in the diagnosis's words and the view pacing's.
diagnosis::Stamps diagnosis_stamps(host::MouseSource::Stamps stamps) {
    return stamps == host::MouseSource::Stamps::kBySource ? diagnosis::Stamps::kBySource : diagnosis::Stamps::kWhenRead;
}
diagnosis_view::Stamps pacing_stamps(host::MouseSource::Stamps stamps) {
    return stamps == host::MouseSource::Stamps::kBySource ? diagnosis_view::Stamps::kBySource
                                                          : diagnosis_view::Stamps::kWhenRead;
}

// A message of one line or more on standard error, each line with its control bytes escaped:
// device names and paths come from outside.
void say(const std::string& message) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = message.find('\n', from);
        std::fprintf(stderr, "%s\n", host::printable_name(message.substr(from, end - from)).c_str());
        if (end == std::string::npos) return;
        from = end + 1;
    }
}

// What --help and --version print: status 0 once it is written, else 1 with the reason (a full
// disk, a closed standard output) on standard error.
int print_to_standard_output(const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    const int error = errno;
    std::fprintf(stderr, "mousetest: cannot write to standard output: %s\n",
                 error != 0 ? std::generic_category().message(error).c_str() : "write error");
    return 1;
}

// The exit status, or for a signal the process ended by it with its default action, as a
// shell expects of a program the signal ended.
int end_as(const Ending& end) {
    std::fflush(nullptr);
    if (end.signal != 0) host::terminal::SignalTrap::die_of(end.signal);
    return end.status;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The locale's character set decides how the terminal is written: UTF-8 or not.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): set first thing, on the only thread there is
    std::setlocale(LC_CTYPE, "");
    const auto parsed = app::parse_options(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "mousetest: %s\n%s", parsed.error.c_str(), app::usage_text().c_str());
        return kUsageExit;
    }
    const app::Options& options = parsed.options;
    if (options.help) return print_to_standard_output(app::usage_text());
    if (options.version) return print_to_standard_output("mousetest " MOUSETEST_VERSION "\n");
    if (options.analyze)
        return app::analyze_recording(*options.analyze, options.json, std::int64_t{options.chatter_ms} * 1000,
                                      options.svg);
    if (options.list) return app::list_pointers(options.json);

    // --log or MOUSETEST_LOG names the diagnostic log; without either there is none.
    std::unique_ptr<host::terminal::DiagnosticLog> log;
    const char* log_setting = std::getenv("MOUSETEST_LOG");
    // --mouse or MOUSETEST_MOUSE names an input device or a recording; neither, the
    // terminal's own mouse.
    const std::optional<std::string> mouse_option = options.mouse();
    const char* mouse_setting = mouse_option ? mouse_option->c_str() : std::getenv(host::evdev::kSettingName);
    // --diagnose watches several devices at once: --mouse all, or --mouse twice or more.
    std::vector<std::string> mouse_settings = options.mice;
    if (mouse_settings.empty() && mouse_setting != nullptr && *mouse_setting != '\0') mouse_settings = {mouse_setting};
    const bool several = options.diagnose && (mouse_settings.size() > 1 || (mouse_settings.size() == 1 &&
                                                                            mouse_settings[0] == host::evdev::kEveryMouseSetting));
    // One recording is one device (MOUSETEST_MOUSE=all too; --mouse is checked with the options).
    if (several && options.record) {
        std::fprintf(stderr, "mousetest: --record takes one mouse, not several\n%s", app::usage_text().c_str());
        return kUsageExit;
    }
    {
        // One file for two jobs would lose one of them: a replay emptied by its recording, a
        // recording overwritten by the log.
        std::vector<app::NamedFile> files;
        files.reserve(mouse_settings.size() + 2);
        for (const std::string& setting : mouse_settings)
            files.push_back({mouse_option ? "--mouse" : host::evdev::kSettingName, setting});
        if (options.record) files.push_back({"--record", *options.record});
        if (options.log) files.push_back({"--log", *options.log});
        else if (log_setting != nullptr && *log_setting != '\0') files.push_back({"MOUSETEST_LOG", log_setting});
        const std::string twice = app::one_file_named_twice(files);
        if (!twice.empty()) {
            std::fprintf(stderr, "mousetest: %s\n%s", twice.c_str(), app::usage_text().c_str());
            return kUsageExit;
        }
    }
    if (options.log || (log_setting != nullptr && *log_setting != '\0')) {
        std::string error;
        log = host::terminal::DiagnosticLog::open(options.log ? *options.log : log_setting, error);
        if (!log) {
            std::fprintf(stderr, "mousetest: %s\n", error.c_str());
            return 1;
        }
        log->write("mousetest " MOUSETEST_VERSION);
    }

    auto mouse_source = several ? host::evdev::select_several_mice(mouse_settings)
                                : host::evdev::select_mouse_source(mouse_setting);
    // A name that fits several mice is the user's to make precise, before the screen is taken.
    if (mouse_source && mouse_source->usage_error()) {
        say(mouse_source->message());
        if (log) log->write("exit status " + std::to_string(kUsageExit));
        return kUsageExit;
    }
    // A recording that is none, is empty or is cut short: said before the terminal is taken.
    if (mouse_source && mouse_source->failed()) {
        say(mouse_source->message());
        if (log) log->write("exit status 1");
        return 1;
    }
    const std::string mouse_name = mouse_source ? host::printable_name(mouse_source->description()) : "";
    if (log && !mouse_name.empty()) log->write("mouse: " + mouse_name);

    std::unique_ptr<host::evdev::ReportRecorder> recorder;
    if (options.record) {
        std::string error;
        recorder = host::evdev::ReportRecorder::prepare(*options.record, error,
                                                        mouse_source ? mouse_source->absolute_axes() : std::nullopt);
        if (!recorder) {
            std::fprintf(stderr, "mousetest: %s\n", error.c_str());
            if (log) log->write("exit status 1");
            return 1;
        }
    }
    // --diagnose follows a device that goes away and comes back; the program's mouse stays
    // still once its device is gone.
    if (options.diagnose && mouse_source && !several) mouse_source = host::evdev::follow(std::move(mouse_source));
    // What arrived that the driver does not show, said at exit.
    host::MouseEventTally tally;
    // --diagnose: the figures of every report the source gives (made once the terminal, the
    // mouse when no other is given, is there).
    std::optional<diagnosis_view::LiveDiagnosis> live;
    std::optional<app::DiagnosisFeed> feed;
    diagnosis_view::ConnectionStatus connection(host::monotonic_now_us());
    std::optional<app::ConnectionFeed> connection_feed;
    // Several devices: a row each.
    std::optional<diagnosis_view::MultiDiagnosis> multi;
    std::optional<app::MultiFeed> multi_feed;
    if (auto* devices = dynamic_cast<host::evdev::MultiSource*>(mouse_source.get()); devices && options.diagnose) {
        multi.emplace(app::MultiFeed::labels(*devices), std::int64_t{options.chatter_ms} * 1000, host::monotonic_now_us());
        multi_feed.emplace(*devices, *multi);
    }
    Ending end;
    std::string recording_error;
    {
        host::terminal::TerminalHost terminal(mouse_source.get(), nullptr, log.get());
        if (terminal.refused()) {
            if (log) log->write("exit status 1");
            return 1;
        }
        // The program will run (a display and a keyboard): only now is the recording's file
        // emptied. Without, the program only says why it cannot run, and the file stays.
        if (recorder && terminal.taken()) recorder->begin();
        // The mouse whose reports are watched: the one given, else the terminal's.
        host::MouseSource& mouse = mouse_source ? static_cast<host::MouseSource&>(*mouse_source)
                                                : terminal.terminal_mouse();
        if (options.diagnose) {
            live.emplace(std::int64_t{options.chatter_ms} * 1000, diagnosis_stamps(mouse.stamps()));
            feed.emplace(*live);
            connection_feed.emplace(connection, *live);
            if (auto* followed = dynamic_cast<host::evdev::FollowedDevice*>(mouse_source.get()))
                followed->set_connection_observer(&*connection_feed);
        }
        // Every report of the mouse source goes to the tally and the recording.
        mouse.add_observer(tally);
        // Every ending comes back here: q, Exit and the end of input as the program's return,
        // Ctrl+C and a terminating signal as the host's EndRequest (the driver reset on its way).
        std::string failure;
        try {
            // --diagnose: the machine waits through the view's pacing of the input, which
            // depends on how the mouse stamps its reports.
            const machine::Host wiring = terminal.host();
            std::optional<diagnosis_view::PacedInput> paced;
            if (live) paced.emplace(wiring.input, pacing_stamps(mouse.stamps()));
            machine::Machine m(paced ? machine::Host{wiring.clock, *paced, wiring.display} : wiring);
            if (recorder) {
                recorder->set_start_us(host::monotonic_now_us());
                mouse.add_observer(*recorder);
            }
            if (multi) {
                end.status = diagnosis_view::run_multi_view(m, wiring.clock, *multi, host::monotonic_now_us, *paced);
            } else if (live) {
                mouse.add_observer(*feed);
                // A device by its name, ids, bus and node; a recording by its path, and the
                // device's name where the file carries one.
                std::string source = mouse_source ? mouse_source->description() : "the terminal's mouse";
                if (mouse_source && !mouse_source->device_name().empty())
                    source = mouse_source->device_name() + " in " + source;
                end.status = diagnosis_view::run_diagnosis_view(m, wiring.clock, *live, host::printable_name(source),
                                                                *paced, &connection);
            } else {
                end.status = app::run_mousetest(m);
            }
        } catch (const host::terminal::EndRequest& request) {
            end = {128 + request.signal, request.signal};
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty()) failure = "unknown error";
        } catch (...) {
            failure = "unknown error";
        }
        // The way out, in this order for every ending: the recording finished (within its
        // bound), the terminal given back and what was held for it written.
        recording_error = finish_recording(recorder.get());
        terminal.restore();
        if (!failure.empty()) {
            std::fprintf(stderr, "mousetest: stopped by an error: %s\n", failure.c_str());
            end = {1, 0};
        }
    }
    // Then the lines said at exit, on the user's own screen: which mouse it was, why it could
    // not be used (or when it went away), what the driver does not show, the recording's fate.
    if (!mouse_name.empty())
        std::fprintf(stderr, "mousetest: the %s %s\n", multi ? "mice were" : "mouse was", mouse_name.c_str());
    if (mouse_source && !mouse_source->message().empty()) say(mouse_source->message());
    for (const std::string& line : tally.exit_lines()) std::fprintf(stderr, "%s\n", line.c_str());
    if (!recording_error.empty()) {
        std::fprintf(stderr, "mousetest: %s\n", recording_error.c_str());
        if (end.status == 0) end.status = 1;
    }
    if (mouse_source && mouse_source->failed() && end.status == 0) end.status = 1;
    // Last, the log's exit status (or where it stopped, if it could not be written), then the
    // status (or the signal, raised again).
    if (log) {
        log->write("exit status " + std::to_string(end.status));
        const std::string stopped = log->finish();
        if (!stopped.empty()) std::fprintf(stderr, "mousetest: %s\n", stopped.c_str());
    }
    return end_as(end);
}
