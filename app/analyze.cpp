#include "app/analyze.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/report.h"
#include "host/evdev/recording_format.h"
#include "host/unique_fd.h"
#include "host/interrupted_retry.h"

namespace app {

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;

int fail(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "mousetest: %s: %s\n", path.c_str(), why.c_str());
    return 1;
}

}  // namespace

int analyze_recording(const std::string& path, bool json, std::int64_t chatter_us) {
    const host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(path, "cannot open it: " + std::generic_category().message(errno));

    diagnosis::MouseDiagnosis diagnosis(chatter_us);
    host::evdev::RecordingDecoder decoder;
    const auto take = [&diagnosis](const input_event& ev) { diagnosis.add_event(ev); };
    std::vector<std::uint8_t> buf(kReadBytes);
    for (;;) {
        const ssize_t n = host::retry_interrupted([&] { return ::read(fd.get(), buf.data(), buf.size()); });
        if (n < 0) return fail(path, "cannot read it: " + std::generic_category().message(errno));
        if (n == 0) break;
        if (!decoder.feed(std::span(buf.data(), static_cast<std::size_t>(n)), take)) return fail(path, decoder.error());
    }
    if (!decoder.finish(take)) return fail(path, decoder.error());

    const diagnosis::Figures figures = diagnosis.figures();
    diagnosis::SourceInfo source{path, decoder.device_name(), host::evdev::format_name(*decoder.format())};
    const std::string report = json ? diagnosis::json_report(figures, source) : diagnosis::text_report(figures, source);
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
        return fail(path, "cannot write the report: " + std::generic_category().message(errno));
    return 0;
}

}  // namespace app
