#include "app/analyze.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/recording_analyzer.h"
#include "diagnosis/report.h"
#include "host/unique_fd.h"
#include "host/interrupted_retry.h"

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
    std::fprintf(stderr, "mousetest: %s: %s\n", path.c_str(), why.c_str());
    return 1;
}

}  // namespace

int analyze_recording(const std::string& path, bool json, std::int64_t chatter_us) {
    const host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(path, "cannot open it: " + std::generic_category().message(errno));

    diagnosis::MouseDiagnosis diagnosis(chatter_us);
    diagnosis::RecordingAnalyzer analyzer(diagnosis);
    const ReadBuffer buf(static_cast<std::uint8_t*>(::operator new[](kReadBytes, kPageAlign)));
    for (;;) {
        const ssize_t n = host::retry_interrupted([&] { return ::read(fd.get(), buf.get(), kReadBytes); });
        if (n < 0) return fail(path, "cannot read it: " + std::generic_category().message(errno));
        if (n == 0) break;
        if (!analyzer.feed(std::span(buf.get(), static_cast<std::size_t>(n)))) return fail(path, analyzer.error());
    }
    if (!analyzer.finish()) return fail(path, analyzer.error());

    const diagnosis::Figures figures = diagnosis.figures();
    const std::string report = json ? diagnosis::json_report(figures, path) : diagnosis::text_report(figures, path);
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
        return fail(path, "cannot write the report: " + std::generic_category().message(errno));
    return 0;
}

}  // namespace app
