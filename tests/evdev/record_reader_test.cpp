// The record reader: whole records out of any split of the byte stream; a record cut off
// at the end is dropped.
#include "host/evdev/record_reader.h"

#include <gtest/gtest.h>

#include "records.h"

namespace {

using namespace evdev_test;
using host::evdev::RecordReader;

// Feeds the bytes in two pieces and gives the codes in the order the records came out. The split
// must not exceed the size, or the second length wraps around. It never calls finish, so a cut-off
// tail stays in the reader for the caller to check.
std::vector<std::uint16_t> codes_of(RecordReader& reader, const std::string& bytes,
                                    std::size_t split) {
    std::vector<std::uint16_t> codes;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    auto on_record = [&](const input_event& e) { codes.push_back(e.code); };
    reader.feed(std::span(p, split), on_record);
    reader.feed(std::span(p + split, bytes.size() - split), on_record);
    return codes;
}

TEST(RecordReader, EverySplitPointGivesTheSameRecords) {
    const std::string bytes = bytes_of({rel(0, REL_X, 1), rel(0, REL_Y, 2), syn(0)});
    // Both ends count: at 0 the first piece is empty, at the full size the second is.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        // A new reader for each split, so bytes left by one cannot complete a record in the next.
        RecordReader reader;
        EXPECT_EQ(codes_of(reader, bytes, split),
                  (std::vector<std::uint16_t>{REL_X, REL_Y, SYN_REPORT}))
            << "split at " << split;
        EXPECT_EQ(reader.partial_bytes(), 0u);
    }
}

TEST(RecordReader, ByteByByteKeepsValuesIntact) {
    const input_event in = ev(123'456'789, EV_REL, REL_Y, -77);
    const std::string bytes = bytes_of({in});
    RecordReader reader;
    std::vector<input_event> out;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        reader.feed(std::span(&b, 1), [&](const input_event& e) { out.push_back(e); });
    }
    ASSERT_EQ(out.size(), 1u);
    // Comparing whole records also covers the time and the sign of -77, which the codes alone
    // would not show.
    EXPECT_EQ(std::memcmp(&out[0], &in, sizeof in), 0);
}

TEST(RecordReader, TruncatedTrailingRecordIsDropped) {
    std::string bytes = bytes_of({rel(0, REL_X, 1), syn(0)});
    // One byte short, so the closing syn leaves kRecordBytes - 1 bytes pending.
    bytes.resize(bytes.size() - 1);
    RecordReader reader;
    // Splitting at 5 cuts the first record too, which must still come out whole.
    EXPECT_EQ(codes_of(reader, bytes, 5), (std::vector<std::uint16_t>{REL_X}));
    // The result counts the bytes dropped.
    EXPECT_EQ(reader.finish(), RecordReader::kRecordBytes - 1);
    EXPECT_EQ(reader.partial_bytes(), 0u);
    // What comes after a finish starts a fresh record.
    EXPECT_EQ(codes_of(reader, bytes_of({syn(0)}), 0), (std::vector<std::uint16_t>{SYN_REPORT}));
}

}  // namespace
