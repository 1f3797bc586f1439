// Cuts a byte stream (an event device, a recording, a pipe) into whole input_event records.
// A record split across reads is kept until its rest arrives; a record cut off by the end of
// the stream is dropped, never half-used.
#pragma once

#include <linux/input.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace host::evdev {

class RecordReader {
public:
    static constexpr std::size_t kRecordBytes = sizeof(input_event);

    // Passes each whole record in bytes (after any partial one kept from before) to
    // on_record, and keeps a trailing partial record for the next call.
    template <class OnRecord>
    void feed(std::span<const std::uint8_t> bytes, OnRecord&& on_record) {
        if (partial_bytes_ > 0) {
            const std::size_t take = std::min(kRecordBytes - partial_bytes_, bytes.size());
            std::memcpy(partial_.data() + partial_bytes_, bytes.data(), take);
            partial_bytes_ += take;
            bytes = bytes.subspan(take);
            if (partial_bytes_ < kRecordBytes) return;
            partial_bytes_ = 0;
            on_record(decode(partial_.data()));
        }
        while (bytes.size() >= kRecordBytes) {
            on_record(decode(bytes.data()));
            bytes = bytes.subspan(kRecordBytes);
        }
        std::memcpy(partial_.data(), bytes.data(), bytes.size());
        partial_bytes_ = bytes.size();
    }

    // Bytes of a record still waiting for the rest of it.
    std::size_t partial_bytes() const { return partial_bytes_; }

    // The stream has ended: drops a partial record and returns how many bytes it had.
    std::size_t finish() { return std::exchange(partial_bytes_, 0); }

private:
    static input_event decode(const std::uint8_t* p) {
        input_event ev;
        std::memcpy(&ev, p, kRecordBytes);  // the bytes need not be aligned
        return ev;
    }

    std::array<std::uint8_t, kRecordBytes> partial_{};
    std::size_t partial_bytes_ = 0;
};

}  // namespace host::evdev
