// The formats a recording of an event device comes in, read as one stream of input_event
// records: the raw records of --record (what cat of an event device gives), evemu-record text
// ("# EVEMU" header, "E: sec.usec type code value" lines) and libinput record YAML (the "- [sec,
// usec, type, code, value]" rows of the "- evdev:" items of its first device's events). The
// format is told by the first bytes: text has no NUL byte in its first line and begins as one
// of the two; anything else is taken as raw records and checked as such.
#pragma once

#include <linux/input.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/evdev/record_reader.h"

namespace host::evdev {

enum class RecordingFormat { kRaw, kEvemu, kLibinput };

// "raw input_event records", "evemu-record text", "libinput record YAML".
const char* format_name(RecordingFormat format);

// "its last record is cut short (5 of 24 bytes), left out": the note for cut_bytes() > 0.
std::string cut_short_note(std::size_t cut_bytes);

class RecordingDecoder {
public:
    // The next bytes of the file: each event in them goes to on_event(const input_event&), in
    // order, with the time the file gives it. False once they show the file is not a
    // recording (error() says why, with the byte or line); later calls then do nothing.
    template <class OnEvent>
    bool feed(std::span<const std::uint8_t> bytes, OnEvent&& on_event) {
        if (!error_.empty()) return false;
        if (!format_) {
            head_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (head_.size() < kHeadBytes) return true;
            decide();
            const std::string head = std::move(head_);
            head_.clear();
            return take(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), on_event);
        }
        return take(bytes, on_event);
    }
    // The end of the file: false when it held no event, or ended inside a line. Raw records
    // whose last one is cut short (a crash or a full disk leaves one) are taken without it:
    // cut_bytes() says how much was left out.
    template <class OnEvent>
    bool finish(OnEvent&& on_event) {
        if (!error_.empty()) return false;
        if (!format_) {
            decide();
            const std::string head = std::move(head_);
            head_.clear();
            if (!take(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), on_event)) return false;
        }
        return end();
    }

    const std::string& error() const { return error_; }
    std::optional<RecordingFormat> format() const { return format_; }
    // The device's name, where the file carries one (evemu's N: line, libinput's name:).
    const std::string& device_name() const { return device_name_; }
    std::uint64_t events() const { return events_; }
    std::size_t cut_bytes() const { return cut_bytes_; }

private:
    // Enough to tell the formats apart ("version: " is the longest opening needed whole), and
    // less than a record, so that a FIFO's first record is not held for the next.
    static constexpr std::size_t kHeadBytes = 9;

    void decide();
    bool end();
    bool raw_event(const input_event& ev);
    // One line of text: false on an error; *ev set when it is an event.
    bool text_line(std::string_view line, std::optional<input_event>& ev);
    bool evemu_line(std::string_view line, std::optional<input_event>& ev);
    bool libinput_line(std::string_view line, std::optional<input_event>& ev);
    bool fail(const std::string& why);

    template <class OnEvent>
    bool take(std::span<const std::uint8_t> bytes, OnEvent& on_event) {
        if (format_ == RecordingFormat::kRaw) {
            bool good = true;
            raw_.feed(bytes, [&](const input_event& ev) {
                if (!good) return;
                good = raw_event(ev);
                if (good) on_event(ev);
            });
            return good;
        }
        for (const std::uint8_t byte : bytes) {
            if (byte != '\n') {
                line_ += static_cast<char>(byte);
                continue;
            }
            ++line_number_;
            std::optional<input_event> ev;
            if (!text_line(line_, ev)) return false;
            line_.clear();
            if (ev) {
                ++events_;
                on_event(*ev);
            }
        }
        return true;
    }

    std::optional<RecordingFormat> format_;
    std::string head_;
    RecordReader raw_;
    std::string line_;
    std::uint64_t line_number_ = 0, events_ = 0;
    std::string device_name_, error_;
    std::size_t cut_bytes_ = 0;
    // libinput record: where the line is.
    bool in_events_ = false, in_evdev_item_ = false, second_device_ = false;
    int devices_ = 0;
};

}  // namespace host::evdev
