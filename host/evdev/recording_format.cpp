/*
 * Recognises a recording's format from its first bytes and turns its contents into checked
 * input_event records. The templates feed and finish hold the opening bytes until decide() has
 * chosen the format, once. From then on raw records pass through raw_event, while text is cut into
 * lines that text_line hands to the parser of its format. Every rejection goes through fail(),
 * whose non-empty error_ makes later feed and finish calls return at once. At the end of the file,
 * finish calls end() to judge what is left over.
 */
#include "host/evdev/recording_format.h"

#include <algorithm>
#include <charconv>

namespace host::evdev {

namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr const char* kExpected = "(input_event records, evemu-record text or libinput record YAML expected)";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// What is left of s after a comment ("# ...").
std::string_view before_comment(std::string_view s) { return trimmed(s.substr(0, s.find('#'))); }

// A whole number of s from its start, in base; s then starts after it and any blanks.
template <typename Int>
bool number(std::string_view& s, Int& out, int base = 10) {
    // From "2 0 -3" this takes 2 and leaves "0 -3", so calls can be chained along a line. On
    // failure s loses only its outer blanks.
    s = trimmed(s);
    const char* begin = s.data();
    // std::from_chars takes a minus sign but no plus, so a plus is stepped over by hand.
    if (!s.empty() && s.front() == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, s.data() + s.size(), out, base);
    // A value too large for Int is an error as well, so nothing is silently wrapped.
    if (ec != std::errc() || ptr == begin) return false;
    s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
    s = trimmed(s);
    return true;
}

// head begins with opening, or is shorter and begins it.
bool opens_with(std::string_view head, std::string_view opening) {
    // The shorter case matters because decide() passes at most kHeadBytes: "# libinpu" has to
    // match "# libinput record". An empty head would match any opening, so decide() excludes it
    // first.
    return head.size() >= opening.size() ? head.starts_with(opening) : opening.starts_with(head);
}

// Lets evemu text be recognised when its "# EVEMU" header is absent.
bool starts_with_evemu_line(std::string_view head) {
    for (const char* prefix : {"E: ", "N: ", "I: ", "P: ", "B: ", "A: ", "L: ", "S: "})
        if (opens_with(head, prefix)) return true;
    return false;
}

// A quoted value ("name") or the rest of the line.
std::string unquoted(std::string_view s) {
    s = trimmed(s);
    if (s.size() >= 2 && s.front() == '"') {
        s.remove_prefix(1);
        // Cuts at the last quote, so quotes inside the name stay and anything after the closing
        // one goes. With no closing quote, rfind gives npos and the rest is kept whole.
        s = s.substr(0, s.rfind('"'));
    }
    return std::string(s);
}

// The record of a text line's fields, already checked to fit (seconds and microseconds apart,
// as the line gives them: their product in microseconds could overflow).
input_event event_at(std::int64_t sec, std::int64_t usec, unsigned type, unsigned code, std::int32_t value) {
    input_event ev{};
    // The type of these two fields depends on the platform, hence the cast to whatever it is.
    ev.input_event_sec = static_cast<decltype(ev.input_event_sec)>(sec);
    ev.input_event_usec = static_cast<decltype(ev.input_event_usec)>(usec);
    ev.type = static_cast<std::uint16_t>(type);
    ev.code = static_cast<std::uint16_t>(code);
    ev.value = value;
    return ev;
}

}  // namespace

const char* format_name(RecordingFormat format) {
    switch (format) {
        case RecordingFormat::kRaw: return "raw input_event records";
        case RecordingFormat::kEvemu: return "evemu-record text";
        case RecordingFormat::kLibinput: return "libinput record YAML";
    }
    return "";
}

void RecordingDecoder::decide() {
    // The first kHeadBytes alone, however much the first read brought: the format must not
    // hang on how the file was cut into reads.
    const std::string_view head = std::string_view(head_).substr(0, kHeadBytes);
    const std::string_view first_line = head.substr(0, head.find('\n'));
    // A raw record may hold a newline byte ahead of its first NUL and so pass this test. It is
    // still taken as raw unless it also begins with one of the openings below.
    const bool text = !head.empty() && first_line.find('\0') == std::string_view::npos;
    if (text && (opens_with(head, "# EVEMU") || starts_with_evemu_line(head)))
        format_ = RecordingFormat::kEvemu;
    else if (text && (opens_with(head, "# libinput record") || opens_with(head, "version: ")))
        format_ = RecordingFormat::kLibinput;
    else
        format_ = RecordingFormat::kRaw;
}

std::string cut_short_note(std::size_t cut_bytes) {
    return "its last record is cut short (" + std::to_string(cut_bytes) + " of " +
           std::to_string(RecordReader::kRecordBytes) + " bytes), left out";
}

// Returns false so that a check can store its reason and leave in one statement.
bool RecordingDecoder::fail(const std::string& why) {
    error_ = "not a recording: " + why;
    return false;
}

// Checks a raw record before it reaches on_event, since any bytes at all can be cut into records.
bool RecordingDecoder::raw_event(const input_event& ev) {
    // events_ counts the accepted records only, and so gives the offset of this one: after 3
    // records of 24 bytes it is byte 72.
    const std::uint64_t at_byte = events_ * RecordReader::kRecordBytes;
    if (ev.input_event_sec < 0 || ev.input_event_usec < 0 || ev.input_event_usec >= kUsPerSecond)
        return fail("the record at byte " + std::to_string(at_byte) + " has no valid time stamp " + kExpected);
    if (ev.type > EV_MAX)
        return fail("the record at byte " + std::to_string(at_byte) + " has event type " + std::to_string(ev.type) +
                    " " + kExpected);
    ++events_;
    return true;
}

// Runs once the last bytes are decoded. A partial raw record is tolerated only after at least one
// whole one; a last text line without its newline is an error.
bool RecordingDecoder::end() {
    if (format_ == RecordingFormat::kRaw) {
        const std::size_t partial = raw_.finish();
        if (partial > 0 && events_ == 0)
            return fail("it ends " + std::to_string(partial) + " bytes into a record (records are " +
                        std::to_string(RecordReader::kRecordBytes) + " bytes): cut short?");
        cut_bytes_ = partial;
    } else if (!line_.empty()) {
        // line_number_ goes up at each newline, so the unfinished line is the one after it.
        return fail("it ends inside line " + std::to_string(line_number_ + 1) + ": cut short?");
    }
    if (events_ == 0) return fail(format_ == RecordingFormat::kRaw ? "it is empty" : "it holds no event");
    return true;
}

// Returning true with ev still empty means the line is fine but carries no event.
bool RecordingDecoder::text_line(std::string_view line, std::optional<input_event>& ev) {
    if (line.find('\0') != std::string_view::npos)
        return fail("line " + std::to_string(line_number_) + " is not text");
    return format_ == RecordingFormat::kEvemu ? evemu_line(line, ev) : libinput_line(line, ev);
}

bool RecordingDecoder::evemu_line(std::string_view line, std::optional<input_event>& ev) {
    // The first name found is kept; later N: lines do not replace it.
    if (line.starts_with("N: ") && device_name_.empty()) device_name_ = std::string(trimmed(line.substr(3)));
    if (!line.starts_with("E: ")) return true;
    // E: seconds.microseconds type code value, the type and code in hex.
    std::string_view rest = before_comment(line.substr(3));
    std::int64_t sec = 0, usec = 0;
    unsigned type = 0, code = 0;
    std::int32_t value = 0;
    const std::size_t dot = rest.find('.');
    // Without a dot, usec_text is empty and dot + 1 below wraps to 0, so nothing is removed from
    // rest and the first test of good fails.
    std::string_view usec_text = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    usec_text = usec_text.substr(0, usec_text.find_first_of(" \t"));
    std::string_view sec_text = rest.substr(0, dot);
    // For "0.5 0002 0000 -3" this leaves " 0002 0000 -3", read below as type 2, code 0 and value
    // -3.
    rest.remove_prefix(std::min(rest.size(), dot + 1 + usec_text.size()));
    // Counted from the text because the number loses its leading zeros: ".05" has two digits, so 5
    // is scaled by 10000 to 50000.
    const std::size_t usec_digits = usec_text.size();
    bool good = dot != std::string_view::npos && usec_digits >= 1 && usec_digits <= 6 && number(sec_text, sec) &&
                sec_text.empty() && number(usec_text, usec) && usec_text.empty() && number(rest, type, 16) &&
                number(rest, code, 16) && number(rest, value) && rest.empty();
    for (std::size_t d = usec_digits; good && d < 6; ++d) usec *= 10;  // "0.5" is half a second
    // number() accepts a sign, so a fraction such as ".-5" gets this far and is turned down here.
    good = good && usec >= 0;
    // event_at narrows type and code to 16 bits; these bounds keep a larger value from turning
    // into another event.
    if (!good || sec < 0 || type > EV_MAX || code > 0xFFFF)
        return fail("line " + std::to_string(line_number_) + " is not an event line of evemu-record: " +
                    std::string(line.substr(0, 80)));
    ev = event_at(sec, usec, type, code, value);
    return true;
}

// Follows the YAML by its line openings, not as a full parser: a "- node:" line starts a device,
// "events:" its event list, and "- evdev:" an item whose "- [" rows are events. The flags carry
// that place from one line to the next.
bool RecordingDecoder::libinput_line(std::string_view line, std::optional<input_event>& ev) {
    const std::string_view t = trimmed(line);
    // Once a second device has begun, the remaining lines are skipped unchecked.
    if (second_device_ || t.empty() || t.front() == '#') return true;
    if (t.starts_with("- node:")) {
        // Only the first device's events are read: a replay is of one mouse.
        second_device_ = ++devices_ > 1;
        in_events_ = in_evdev_item_ = false;
        return true;
    }
    if (!in_events_) {
        if (t.starts_with("name:") && device_name_.empty()) device_name_ = unquoted(t.substr(5));
        // Names are looked for only ahead of this line, so nothing in the event list can be taken
        // for one.
        in_events_ = before_comment(t) == "events:";
        return true;
    }
    if (t.starts_with("- ") && !t.starts_with("- [")) {
        // Any other item, such as "- libinput:", clears the flag and its rows are passed over.
        in_evdev_item_ = before_comment(t) == "- evdev:";
        return true;
    }
    if (!in_evdev_item_ || !t.starts_with("- [")) return true;
    // - [sec, usec, type, code, value] # comment
    std::string_view rest = before_comment(t.substr(3));
    std::int64_t sec = 0, usec = 0;
    unsigned type = 0, code = 0;
    std::int32_t value = 0;
    const auto comma = [&rest] {
        if (rest.empty() || rest.front() != ',') return false;
        rest.remove_prefix(1);
        return true;
    };
    // Each number() also drops the blanks after it, so the next character must be the comma or the
    // closing bracket. "- [ 1, 250, 2, 1, -4]" gives 1 s, 250 us, type 2, code 1, value -4; type
    // and code are decimal here.
    const bool good = number(rest, sec) && comma() && number(rest, usec) && comma() && number(rest, type) && comma() &&
                      number(rest, code) && comma() && number(rest, value) && rest == "]";
    // The second field is a count of microseconds, not a decimal fraction, so it is range-checked
    // and not scaled.
    if (!good || sec < 0 || usec < 0 || usec >= kUsPerSecond || type > EV_MAX || code > 0xFFFF)
        return fail("line " + std::to_string(line_number_) + " is not an event row of libinput record: " +
                    std::string(t.substr(0, 80)));
    ev = event_at(sec, usec, type, code, value);
    return true;
}

}  // namespace host::evdev
