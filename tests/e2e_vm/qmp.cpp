/*
 * Drives a running QEMU by writing one JSON command a line to its monitor socket and reading lines
 * until the answer comes. The input methods build event objects as text and wrap them in one
 * input-send-event; these and the other commands all go through execute, which blocks for the
 * answer. Answers carry no id and are matched by order alone, so commands must go one at a time.
 * An empty string means success.
 */
#include "qmp.h"

namespace vm_test {

namespace {

constexpr auto kAnswerTime = std::chrono::seconds(5);

std::string rel_event(const char* axis, int value) {
    return R"({"type":"rel","data":{"axis":")" + std::string(axis) + R"(","value":)" +
           std::to_string(value) + "}}";
}

std::string abs_event(const char* axis, int value) {
    return R"({"type":"abs","data":{"axis":")" + std::string(axis) + R"(","value":)" +
           std::to_string(value) + "}}";
}

std::string input_events(const std::string& events) {
    return R"({"execute":"input-send-event","arguments":{"events":[)" + events + "]}}";
}

}  // namespace

std::optional<Qmp> Qmp::connect(const std::string& socket_path, Clock::time_point deadline) {
    auto stream = UnixStream::connect(socket_path, deadline);
    if (!stream || !stream->read_until("\n", deadline)) return std::nullopt;  // the greeting
    Qmp qmp(std::move(*stream));
    // QEMU refuses other commands until this one succeeds. The wait here is execute's own five
    // seconds, not the caller's deadline.
    if (!qmp.execute(R"({"execute":"qmp_capabilities"})").empty()) return std::nullopt;
    return qmp;
}

std::string Qmp::execute(const std::string& command_json, std::string* answer) {
    if (!stream_.write_all(command_json + "\n")) return "the monitor's socket is closed";
    // Set once for the whole loop, so a run of events cannot prolong the wait.
    const auto deadline = Clock::now() + kAnswerTime;
    for (;;) {
        const auto line = stream_.read_until("\n", deadline);
        if (!line) return "no answer to " + command_json;
        // Events come on the same socket whenever they happen; the answer has "return" or "error".
        if (line->find("\"return\"") != std::string::npos) {
            if (answer != nullptr) *answer = *line;
            return "";
        }
        if (line->find("\"error\"") != std::string::npos) return *line;
    }
}

std::string Qmp::move(int dx, int dy) {
    std::string events;
    if (dx != 0) events += rel_event("x", dx);
    // The comma goes in only after an x event: move(0, 5) sends y alone, move(3, 5) both in one
    // command.
    if (dy != 0) events += (events.empty() ? "" : ",") + rel_event("y", dy);
    return execute(input_events(events));
}

std::string Qmp::point_at(int x, int y) {
    return execute(input_events(abs_event("x", x) + "," + abs_event("y", y)));
}

std::string Qmp::button(const char* button, bool down) {
    return execute(input_events(R"({"type":"btn","data":{"down":)" +
                                std::string(down ? "true" : "false") + R"(,"button":")" + button +
                                R"("}})"));
}

std::string Qmp::key(const char* qcode) {
    return execute(R"({"execute":"send-key","arguments":{"keys":[{"type":"qcode","data":")" +
                   std::string(qcode) + R"("}]}})");
}

// On failure output keeps what it held before.
std::string Qmp::human(const std::string& command, std::string& output) {
    return execute(R"({"execute":"human-monitor-command","arguments":{"command-line":")" + command + R"("}})",
                   &output);
}

// QEMU itself writes the file, so a relative path would start from its working directory.
std::string Qmp::screendump(const std::string& png_path) {
    return execute(R"({"execute":"screendump","arguments":{"filename":")" + png_path +
                   R"(","format":"png"}})");
}

}  // namespace vm_test
