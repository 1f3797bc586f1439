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
#include "host/terminal/diagnostic_log.h"
#include "host/terminal/terminal_host.h"
#include "machine/machine.h"

namespace {

constexpr int kUsageExit = 2;

// Says why the recording is incomplete, if it is; true when it is whole.
bool finish_recording(host::evdev::ReportRecorder* recorder) {
    if (recorder == nullptr) return true;
    const std::string error = recorder->finish();
    if (!error.empty()) std::fprintf(stderr, "mousetest: %s\n", error.c_str());
    return error.empty();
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
        return app::analyze_recording(*options.analyze, options.json, std::int64_t{options.chatter_ms} * 1000);
    if (options.list) return app::list_pointers(options.json);

    // --log or MOUSETEST_LOG names the diagnostic log; without either there is none.
    std::unique_ptr<host::terminal::DiagnosticLog> log;
    const char* log_setting = std::getenv("MOUSETEST_LOG");
    if (options.log || (log_setting != nullptr && *log_setting != '\0')) {
        std::string error;
        log = host::terminal::DiagnosticLog::open(options.log ? *options.log : log_setting, error);
        if (!log) {
            std::fprintf(stderr, "mousetest: %s\n", error.c_str());
            return 1;
        }
        log->write("mousetest " MOUSETEST_VERSION);
    }

    // --mouse or MOUSETEST_MOUSE names an input device or a recording; neither, the
    // terminal's own mouse.
    const std::optional<std::string> mouse_option = options.mouse();
    const char* mouse_setting = mouse_option ? mouse_option->c_str() : std::getenv(host::evdev::kSettingName);
    // --diagnose watches several devices at once: --mouse all, or --mouse twice or more.
    std::vector<std::string> mouse_settings = options.mice;
    if (mouse_settings.empty() && mouse_setting != nullptr && *mouse_setting != '\0') mouse_settings = {mouse_setting};
    const bool several = options.diagnose && (mouse_settings.size() > 1 || (mouse_settings.size() == 1 &&
                                                                            mouse_settings[0] == host::evdev::kEveryMouseSetting));
    auto mouse_source = several ? host::evdev::select_several_mice(mouse_settings)
                                : host::evdev::select_mouse_source(mouse_setting);
    // A name that fits several mice is the user's to make precise, before the screen is taken.
    if (mouse_source && mouse_source->usage_error()) {
        std::fprintf(stderr, "%s\n", mouse_source->message().c_str());
        return kUsageExit;
    }
    // One recording is one device (MOUSETEST_MOUSE=all too; --mouse is checked with the options).
    if (several && options.record) {
        std::fprintf(stderr, "mousetest: --record takes one mouse, not several\n%s", app::usage_text().c_str());
        return kUsageExit;
    }
    const std::string mouse_name = mouse_source ? mouse_source->description() : "";
    if (log && !mouse_name.empty()) log->write("mouse: " + mouse_name);

    std::unique_ptr<host::evdev::ReportRecorder> recorder;
    if (options.record) {
        std::string error;
        const auto* device = dynamic_cast<const host::evdev::DeviceSource*>(mouse_source.get());
        recorder = host::evdev::ReportRecorder::create(
            *options.record, error, device != nullptr ? device->absolute_axes() : std::nullopt);
        if (!recorder) {
            std::fprintf(stderr, "mousetest: %s\n", error.c_str());
            return 1;
        }
    }
    // --diagnose follows a device that goes away and comes back; the program's mouse stays
    // still once its device is gone.
    if (options.diagnose && mouse_source && !several) mouse_source = host::evdev::follow(std::move(mouse_source));
    // What arrived that the driver does not show, said at exit.
    host::MouseEventTally tally;
    // --diagnose: the figures of every frame the source gives.
    std::optional<diagnosis_view::LiveDiagnosis> live;
    std::optional<app::DiagnosisFeed> feed;
    diagnosis_view::ConnectionStatus connection(host::monotonic_now_us());
    std::optional<app::ConnectionFeed> connection_feed;
    if (options.diagnose) {
        live.emplace(std::int64_t{options.chatter_ms} * 1000);
        feed.emplace(*live);
        connection_feed.emplace(connection, *live);
        if (auto* followed = dynamic_cast<host::evdev::FollowedDevice*>(mouse_source.get()))
            followed->set_connection_observer(&*connection_feed);
    }
    std::optional<diagnosis_view::MultiDiagnosis> multi;
    std::optional<app::MultiFeed> multi_feed;
    if (auto* devices = dynamic_cast<host::evdev::MultiSource*>(mouse_source.get()); devices && options.diagnose) {
        multi.emplace(app::MultiFeed::labels(*devices), std::int64_t{options.chatter_ms} * 1000, host::monotonic_now_us());
        multi_feed.emplace(*devices, *multi);
    }
    int status = 1;
    {
        host::terminal::TerminalHost terminal(mouse_source.get(), nullptr, log.get());
        if (terminal.refused()) return 1;
        // Every frame of the mouse source goes to the tally and the recording.
        auto observe = [&](host::MouseEventObserver& observer) {
            if (mouse_source) mouse_source->add_observer(observer);
            else terminal.terminal_mouse().add_observer(observer);
        };
        observe(tally);
        // Whatever goes wrong, the terminal is given back first and what was held follows it.
        std::string failure;
        try {
            // --diagnose: the machine waits through the view's pacing of the input. A device
            // and a replay stamp their frames themselves; the terminal's are stamped when read.
            const machine::Host wiring = terminal.host();
            std::optional<diagnosis_view::PacedInput> paced;
            if (live)
                paced.emplace(wiring.input, mouse_source ? diagnosis_view::Stamps::kBySource
                                                         : diagnosis_view::Stamps::kWhenRead);
            machine::Machine m(paced ? machine::Host{wiring.clock, *paced, wiring.display} : wiring);
            if (recorder) {
                recorder->set_start_us(host::monotonic_now_us());
                observe(*recorder);
                terminal.set_before_signal_exit([&recorder] { finish_recording(recorder.get()); });
            }
            if (multi) {
                status = diagnosis_view::run_multi_view(m, wiring.clock, *multi, host::monotonic_now_us, *paced);
            } else if (live) {
                observe(*feed);
                status = diagnosis_view::run_diagnosis_view(
                    m, wiring.clock, *live, mouse_source ? mouse_name : "the terminal's mouse", *paced,
                    &connection);
            } else {
                status = app::run_mousetest(m);
            }
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty()) failure = "unknown error";
        } catch (...) {
            failure = "unknown error";
        }
        terminal.restore();
        if (!failure.empty()) {
            std::fprintf(stderr, "mousetest: stopped by an error: %s\n", failure.c_str());
            status = 1;
        }
    }
    // Which mouse it was, why it could not be used, or that it went away: now that the
    // terminal is back.
    if (!mouse_name.empty())
        std::fprintf(stderr, "mousetest: the %s %s\n", multi ? "mice were" : "mouse was", mouse_name.c_str());
    if (mouse_source && !mouse_source->message().empty())
        std::fprintf(stderr, "%s\n", mouse_source->message().c_str());
    for (const std::string& line : tally.exit_lines()) std::fprintf(stderr, "%s\n", line.c_str());
    if (!finish_recording(recorder.get()) && status == 0) status = 1;
    if (log) log->write("exit status " + std::to_string(status));
    return status;
}
