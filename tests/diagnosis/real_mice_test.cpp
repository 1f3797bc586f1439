// Recordings of real mice made elsewhere with evemu: converted by evemu_to_recording, then
// analysed by the built binary, each figure against the computation from the records.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "evemu_records.h"
#include "flat_json.h"
#include "json_compare.h"
#include "support/temp_dir.h"

namespace diagnosis_test {
namespace {

// Reads the bytes unchanged; a file that can't be opened gives an empty string, which the size
// check on the recording then catches.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the exit status of the shell command, or -1 when the shell could not be started or was
// ended by a signal, so a crash never passes for the 0 the callers expect.
int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The expected figures are text because they are compared with the JSON field as written, "null"
// included.
struct RealMouse {
    const char* file;
    std::uint64_t events;  // the event lines of the evemu file
    const char* median_us;
    const char* standard_rate_hz;
    const char* polling_standard_rate_hz;
};

class RealMice : public ::testing::TestWithParam<RealMouse> {};

TEST_P(RealMice, AnalysedFiguresEqualTheComputationFromTheRecords) {
    testing_support::TempDir dir;
    const std::string evemu = std::string(RECORDINGS_DIR) + "/" + GetParam().file;
    const auto rec = dir.path() / "mouse.rec", json = dir.path() / "out.json", err = dir.path() / "err";
    ASSERT_EQ(run(std::string(CONVERTER) + " '" + evemu + "' " + rec.string() + " >/dev/null"), 0);

    const std::string bytes = slurp(rec);
    // Must hold before the memcpy below: records is sized from the expected event count but filled
    // with as many bytes as the file has, so a longer file would overrun it.
    ASSERT_EQ(bytes.size(), GetParam().events * sizeof(input_event));
    Records records(GetParam().events);
    std::memcpy(records.data(), bytes.data(), bytes.size());
    // Parses the same text again inside the test, so the converter's output is checked byte for
    // byte against a second reading. The sizes are asserted first because memcmp reads that many
    // bytes from both.
    std::ifstream in(evemu);
    const Records parsed = read_evemu(in);
    ASSERT_EQ(parsed.size(), records.size());
    EXPECT_EQ(std::memcmp(parsed.data(), records.data(), bytes.size()), 0);

    // Standard error goes to a file of its own, which keeps the JSON parseable and lets a failed
    // run print its message.
    ASSERT_EQ(run(std::string(MOUSETEST_BINARY) + " --analyze " + rec.string() + " --json >" + json.string() + " 2>" +
                  err.string()),
              0)
        << slurp(err);
    const Json j = FlatJson::parse(slurp(json));
    EXPECT_EQ(field(j, "events"), std::to_string(GetParam().events));
    expect_json_matches_reference(j, records);
    // Keeps the median from resting on a handful of intervals.
    ASSERT_GT(std::stoull(field(j, "intervals.count")), 100u);
    EXPECT_EQ(field(j, "intervals.median_us"), GetParam().median_us);
    EXPECT_EQ(field(j, "intervals.standard_rate_hz"), GetParam().standard_rate_hz);
    EXPECT_EQ(field(j, "intervals.polling_standard_rate_hz"), GetParam().polling_standard_rate_hz);
    // Sound mice, as far as their sources say: no alarm.
    EXPECT_EQ(field(j, "dropped.missed_polls"), "0");
    EXPECT_EQ(field(j, "wheel.vertical.double_scroll_frames"), "0");
    EXPECT_EQ(field(j, "wheel.horizontal.double_scroll_frames"), "0");
    for (const char* b : diagnosis::kButtonNames) EXPECT_EQ(field(j, std::string("buttons.") + b + ".suspect"), "0") << b;

    // The evemu file itself, read as it is: the same figures.
    ASSERT_EQ(run(std::string(MOUSETEST_BINARY) + " --analyze '" + evemu + "' --json >" + json.string() + " 2>" +
                  err.string()),
              0)
        << slurp(err);
    // The second run has overwritten the JSON file, so the first result lives on only in j; it is
    // copied because fields are erased from both sides.
    Json direct = FlatJson::parse(slurp(json)), converted = j;
    EXPECT_EQ(field(direct, "format"), "evemu-record text");
    // These fields describe the input file, not its events, so they may differ between the two
    // runs.
    for (const char* k : {"source", "format", "device"}) direct.erase(k), converted.erase(k);
    EXPECT_EQ(direct, converted);
}

// By the reference's 10 % rule a median of 2000 us is 500 a second exactly, while 12008 and 11253
// us lie over 800 us from the 8000 us of 125 a second, the slowest standard rate, hence "null".
INSTANTIATE_TEST_SUITE_P(Evemu, RealMice,
                         ::testing::Values(
                             // PS/2 at about 83 reports a second: not a USB rate.
                             RealMouse{"ps2-generic-mouse.events", 7147, "12008", "null", "null"},
                             RealMouse{"saitek-cyborg-rat5.events", 1838, "2000", "500", "500"},
                             // Bluetooth: 11.25 ms connection intervals; and a wheel.
                             RealMouse{"ultrathin-touch-mouse.events", 1109, "11253", "null", "null"}),
                         [](const ::testing::TestParamInfo<RealMouse>& p) {
                             // Test names can't hold dots or dashes: "ps2-generic-mouse.events"
                             // becomes "ps2_generic_mouse". Files must differ before their first
                             // dot, or their names would clash.
                             std::string name = p.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace diagnosis_test
