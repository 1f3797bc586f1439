/*
 * Cuts a stream of bytes into input_event records, checks them and passes the good ones to the
 * diagnosis. feed() takes pieces of any size: a record split between calls waits in partial_ until
 * it is complete. The first fault fills error_, and from then on feed() and finish() return false
 * at once. finish() belongs after the last feed(), since only the end shows a cut record or an
 * empty file.
 */
#include "diagnosis/recording_analyzer.h"

#include <algorithm>
#include <cstring>

namespace diagnosis {

bool RecordingAnalyzer::take(const std::uint8_t* record) {
    input_event ev;
    std::memcpy(&ev, record, kRecordBytes);  // the bytes need not be aligned
    // records_ does not count this record yet, so the product is its offset: 72 after three
    // 24-byte records.
    const std::uint64_t at_byte = records_ * kRecordBytes;
    if (ev.input_event_sec < 0 || ev.input_event_usec < 0 || ev.input_event_usec >= 1'000'000) {
        error_ = "not a recording: the record at byte " + std::to_string(at_byte) +
                 " has no valid time stamp (input_event records expected)";
        return false;
    }
    if (ev.type > EV_MAX) {
        error_ = "not a recording: the record at byte " + std::to_string(at_byte) + " has event type " +
                 std::to_string(ev.type) + " (input_event records expected)";
        return false;
    }
    ++records_;
    diagnosis_.add_event(ev);
    return true;
}

bool RecordingAnalyzer::feed(std::span<const std::uint8_t> bytes) {
    if (!error_.empty()) return false;
    if (partial_bytes_ > 0) {
        const std::size_t n = std::min(kRecordBytes - partial_bytes_, bytes.size());
        std::memcpy(partial_.data() + partial_bytes_, bytes.data(), n);
        partial_bytes_ += n;
        bytes = bytes.subspan(n);
        if (partial_bytes_ < kRecordBytes) return true;
        partial_bytes_ = 0;
        if (!take(partial_.data())) return false;
    }
    while (bytes.size() >= kRecordBytes) {
        if (!take(bytes.data())) return false;
        bytes = bytes.subspan(kRecordBytes);
    }
    // Fewer than kRecordBytes remain, so they fit. With 24-byte records, 30 bytes leave 6 here,
    // and the next call first takes 18.
    std::memcpy(partial_.data(), bytes.data(), bytes.size());
    partial_bytes_ = bytes.size();
    return true;
}

bool RecordingAnalyzer::finish() {
    if (!error_.empty()) return false;
    if (partial_bytes_ > 0) {
        error_ = "not a recording: it ends " + std::to_string(partial_bytes_) + " bytes into a record (records are " +
                 std::to_string(kRecordBytes) + " bytes)";
        return false;
    }
    if (records_ == 0) {
        error_ = "not a recording: it is empty";
        return false;
    }
    return true;
}

}  // namespace diagnosis
