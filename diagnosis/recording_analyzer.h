// Reads a recording (the raw input_event records of --record, or of an event device) into a
// diagnosis, and tells a file that is not one: each record's microseconds must be under a
// second, its type a known event type, and the file a whole number of records, at least one.
#pragma once

#include <linux/input.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "diagnosis/mouse_diagnosis.h"

namespace diagnosis {

class RecordingAnalyzer {
public:
    static constexpr std::size_t kRecordBytes = sizeof(input_event);

    explicit RecordingAnalyzer(MouseDiagnosis& diagnosis) : diagnosis_(diagnosis) {}

    // The next bytes of the file. False once they show it is not a recording (error() says why);
    // later calls then do nothing.
    bool feed(std::span<const std::uint8_t> bytes);
    // The end of the file: false when it held no record or ended inside one.
    bool finish();

    const std::string& error() const { return error_; }
    std::uint64_t records() const { return records_; }

private:
    bool take(const std::uint8_t* record);

    MouseDiagnosis& diagnosis_;
    std::array<std::uint8_t, kRecordBytes> partial_{};
    std::size_t partial_bytes_ = 0;
    std::uint64_t records_ = 0;
    std::string error_;
};

}  // namespace diagnosis
