#include "app/analyze.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "diagnosis/plot_svg.h"
#include "diagnosis/recording_analyzer.h"
#include "diagnosis/report.h"
#include "host/unique_fd.h"
#include "host/interrupted_retry.h"

namespace app {

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;

int fail(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "mousetest: %s: %s\n", path.c_str(), why.c_str());
    return 1;
}

// The polling rate the picture marks.
double polling_rate_of(const diagnosis::Figures& f) { return f.intervals.rate_hz; }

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
    const host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(path, "cannot open it: " + std::generic_category().message(errno));

    // The picture must not overwrite the recording it is drawn from.
    if (svg && *svg != "-" && same_file(fd.get(), *svg))
        return fail(*svg, "is the recording itself; the picture would overwrite it");

    diagnosis::MouseDiagnosis diagnosis(chatter_us);
    diagnosis::plot::Timeline timeline;
    if (svg) diagnosis.set_observer(&timeline);
    diagnosis::RecordingAnalyzer analyzer(diagnosis);
    std::vector<std::uint8_t> buf(kReadBytes);
    for (;;) {
        const ssize_t n = host::retry_interrupted([&] { return ::read(fd.get(), buf.data(), buf.size()); });
        if (n < 0) return fail(path, "cannot read it: " + std::generic_category().message(errno));
        if (n == 0) break;
        if (!analyzer.feed(std::span(buf.data(), static_cast<std::size_t>(n)))) return fail(path, analyzer.error());
    }
    if (!analyzer.finish()) return fail(path, analyzer.error());

    const diagnosis::Figures figures = diagnosis.figures();
    if (svg) {
        timeline.finish();
        const std::string picture = diagnosis::plot::svg_report(figures, timeline, path, polling_rate_of(figures));
        if (*svg == "-") {
            if (std::fflush(stdout) != 0 || !write_all(STDOUT_FILENO, picture))
                return fail(path, "cannot write the SVG: " + std::generic_category().message(errno));
            return 0;
        }
        const host::UniqueFd out(::open(svg->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!out) return fail(*svg, "cannot open it: " + std::generic_category().message(errno));
        if (!write_all(out.get(), picture)) return fail(*svg, "cannot write it: " + std::generic_category().message(errno));
    }
    const std::string report = json ? diagnosis::json_report(figures, path) : diagnosis::text_report(figures, path);
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
        return fail(path, "cannot write the report: " + std::generic_category().message(errno));
    return 0;
}

}  // namespace app
