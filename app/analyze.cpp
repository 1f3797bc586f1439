#include "app/analyze.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "diagnosis/plot_svg.h"
#include "diagnosis/report.h"
#include "host/evdev/recording_format.h"
#include "host/printable_name.h"
#include "host/interrupted_retry.h"
#include "host/unique_fd.h"

namespace app {

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;
// The kernel copies a read about three times slower into a buffer that starts part way into
// a page (as a vector's does, 16 bytes in): the read buffer starts on a page.
constexpr std::align_val_t kPageAlign{4096};

struct PageAlignedDelete {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, kPageAlign); }
};
using ReadBuffer = std::unique_ptr<std::uint8_t[], PageAlignedDelete>;

int fail(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "mousetest: %s: %s\n", host::printable_name(path).c_str(), why.c_str());
    return 1;
}

// A last record cut short is left out of what is analysed, and said.
void note_cut_short(const std::string& path, std::size_t cut_bytes) {
    std::fprintf(stderr, "mousetest: %s: %s\n", host::printable_name(path).c_str(),
                 host::evdev::cut_short_note(cut_bytes).c_str());
}

std::string error_text() { return std::generic_category().message(errno); }

// SIGINT and SIGTERM held for a signalfd while a live source is read, and let go after.
class HeldSignals {
public:
    HeldSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the only thread there is
        held_ = ::sigprocmask(SIG_BLOCK, &set_, &before_) == 0;
        if (held_) fd_ = host::UniqueFd(::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK));
    }
    ~HeldSignals() {
        fd_.reset();
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the only thread there is
        if (held_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    int fd() const { return fd_.get(); }

private:
    sigset_t set_{}, before_{};
    bool held_ = false;
    host::UniqueFd fd_;
};

enum class Read { kEnd, kInterrupted, kFailed };

// A file: read to its end.
template <class Feed>
Read read_file(int fd, std::span<std::uint8_t> buf, Feed&& feed, std::string& error) {
    for (;;) {
        const ssize_t n = host::retry_interrupted([&] { return ::read(fd, buf.data(), buf.size()); });
        if (n < 0) {
            error = "cannot read it: " + error_text();
            return Read::kFailed;
        }
        if (n == 0) return Read::kEnd;
        if (!feed(static_cast<std::size_t>(n))) return Read::kFailed;
    }
}

// A device or a FIFO: what comes until its end (a writer gone, a device unplugged) or SIGINT
// or SIGTERM, waiting in poll with the signals as a descriptor, so none is missed.
template <class Feed>
Read read_live(int fd, int signal_fd, std::span<std::uint8_t> buf, Feed&& feed, std::string& error) {
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        if (::poll(p, signal_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            error = "cannot wait for it: " + error_text();
            return Read::kFailed;
        }
        if (signal_fd >= 0 && (p[1].revents & POLLIN)) {
            signalfd_siginfo info{};
            // Taken, so it is not delivered once let go; what the read says changes nothing.
            [[maybe_unused]] const ssize_t taken = ::read(signal_fd, &info, sizeof info);
            return Read::kInterrupted;
        }
        if (p[0].revents & POLLIN) {
            const ssize_t n = host::retry_interrupted([&] { return ::read(fd, buf.data(), buf.size()); });
            if (n < 0 && host::not_ready(errno)) continue;
            if (n < 0 && errno == ENODEV) return Read::kEnd;  // unplugged: what it sent is the recording
            if (n < 0) {
                error = "cannot read it: " + error_text();
                return Read::kFailed;
            }
            if (n == 0) return Read::kEnd;
            if (!feed(static_cast<std::size_t>(n))) return Read::kFailed;
            continue;
        }
        // A FIFO's writer gone (it came, so the FIFO hangs up), or a device's error.
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Read::kEnd;
    }
}

// The polling rate the picture marks: none when no interval was busy.
double polling_rate_of(const diagnosis::Figures& f) { return f.intervals.polling_rate_hz; }

// Whether path names the file open on fd.
bool same_file(int fd, const std::string& path) {
    struct stat open_file {}, named {};
    return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

// Writes all of text to fd; false with errno set when it could not.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = host::retry_interrupted([&] { return ::write(fd, text.data(), text.size()); });
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int analyze_recording(const std::string& path, bool json, std::int64_t chatter_us,
                      const std::optional<std::string>& svg) {
    struct stat st {};
    const bool live = ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    // A live source: the signals are held from before it opens, so Ctrl+C while a FIFO waits
    // for its writer ends the wait too.
    std::optional<HeldSignals> signals;
    if (live) signals.emplace();
    const host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (live ? O_NONBLOCK : 0)));
    if (!fd) return fail(path, "cannot open it: " + error_text());
    if (live && S_ISCHR(st.st_mode)) {
        // An event device stamps on the wall clock unless asked for the monotonic one.
        int clock = CLOCK_MONOTONIC;
        (void)::ioctl(fd.get(), EVIOCSCLOCKID, &clock);
    }

    // The picture must not overwrite the recording it is drawn from.
    if (svg && *svg != "-" && same_file(fd.get(), *svg))
        return fail(*svg, "is the recording itself; the picture would overwrite it");

    diagnosis::MouseDiagnosis diagnosis(chatter_us);
    host::evdev::RecordingDecoder decoder;
    const auto take = [&diagnosis](const input_event& ev) { diagnosis.add_event(ev); };
    diagnosis::plot::Timeline timeline;
    if (svg) diagnosis.set_observer(&timeline);
    const ReadBuffer storage(static_cast<std::uint8_t*>(::operator new[](kReadBytes, kPageAlign)));
    const std::span<std::uint8_t> buf(storage.get(), kReadBytes);
    const auto feed = [&](std::size_t n) { return decoder.feed(std::span(buf.data(), n), take); };
    std::string error;
    const Read read = live ? read_live(fd.get(), signals->fd(), buf, feed, error) : read_file(fd.get(), buf, feed, error);
    if (read == Read::kFailed) return fail(path, error.empty() ? decoder.error() : error);
    // Stopped by the user, a record or line in progress is left out; what came before it is
    // the recording.
    if (!decoder.finish(take) && !(read == Read::kInterrupted && decoder.events() > 0))
        return fail(path, read == Read::kInterrupted ? "nothing came before the interrupt" : decoder.error());
    signals.reset();
    if (decoder.cut_bytes() > 0) note_cut_short(path, decoder.cut_bytes());

    const diagnosis::Figures figures = diagnosis.figures();
    const std::string_view format = host::evdev::format_name(*decoder.format());
    const diagnosis::SourceInfo source{path, decoder.device_name(), format};
    if (svg) {
        timeline.finish();
        const std::string picture = diagnosis::plot::svg_report(figures, timeline, source, polling_rate_of(figures));
        if (*svg == "-") {
            if (std::fflush(stdout) != 0 || !write_all(STDOUT_FILENO, picture))
                return fail(path, "cannot write the SVG: " + error_text());
            return 0;
        }
        const host::UniqueFd out(::open(svg->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!out) return fail(*svg, "cannot open it: " + error_text());
        if (!write_all(out.get(), picture)) return fail(*svg, "cannot write it: " + error_text());
    }
    // The text shows the names with their control bytes escaped; JSON escapes them as JSON does.
    const std::string path_shown = host::printable_name(path), device_shown = host::printable_name(decoder.device_name());
    const std::string report =
        json ? diagnosis::json_report(figures, source)
             : diagnosis::text_report(figures, diagnosis::SourceInfo{path_shown, device_shown, format});
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
        return fail(path, "cannot write the report: " + error_text());
    return 0;
}

}  // namespace app
