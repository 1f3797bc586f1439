#include "app/analyze.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/recording_analyzer.h"
#include "diagnosis/report.h"
#include "host/printable_name.h"
#include "host/unique_fd.h"
#include "host/interrupted_retry.h"

namespace app {

namespace {

constexpr std::size_t kRecordBytes = sizeof(input_event);
// A whole number of records.
constexpr std::size_t kReadBytes = kRecordBytes << 16;

int fail(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "mousetest: %s: %s\n", host::printable_name(path).c_str(), why.c_str());
    return 1;
}

}  // namespace

int analyze_recording(const std::string& path, bool json, std::int64_t chatter_us) {
    const host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(path, "cannot open it: " + std::generic_category().message(errno));

    diagnosis::MouseDiagnosis diagnosis(chatter_us);
    diagnosis::RecordingAnalyzer analyzer(diagnosis);
    // Whole records only go to the analyzer: a last record cut short (a crash or a full disk
    // leaves one) is left out with a note, the rest analysed.
    std::vector<std::uint8_t> buf(kReadBytes);
    std::size_t held = 0;  // the beginning of a record, at buf's start
    for (;;) {
        const ssize_t n =
            host::retry_interrupted([&] { return ::read(fd.get(), buf.data() + held, buf.size() - held); });
        if (n < 0) return fail(path, "cannot read it: " + std::generic_category().message(errno));
        if (n == 0) break;
        const std::size_t have = held + static_cast<std::size_t>(n);
        const std::size_t whole = have / kRecordBytes * kRecordBytes;
        if (!analyzer.feed(std::span(buf.data(), whole))) return fail(path, analyzer.error());
        std::memmove(buf.data(), buf.data() + whole, have - whole);
        held = have - whole;
    }
    if (!analyzer.finish()) return fail(path, analyzer.error());
    if (held > 0)
        std::fprintf(stderr, "mousetest: %s: its last record is cut short (%zu of %zu bytes), left out\n",
                     host::printable_name(path).c_str(), held, kRecordBytes);

    const diagnosis::Figures figures = diagnosis.figures();
    const std::string report = json ? diagnosis::json_report(figures, path)  // JSON escapes it as JSON does
                                    : diagnosis::text_report(figures, host::printable_name(path));
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
        return fail(path, "cannot write the report: " + std::generic_category().message(errno));
    return 0;
}

}  // namespace app
