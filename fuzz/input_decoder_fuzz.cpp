// Feeds arbitrary bytes to the terminal input decoder, split at points and at times chosen by
// the input, with expiries at arbitrary times. Besides crashes and sanitizer reports it checks
// that splitting never changes what comes out, and that whatever is pending expires exactly
// at its deadline.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/input_decoder.h"

using host::terminal::InputDecoder;
using host::terminal::InputEvent;
using host::terminal::Keystroke;
using host::terminal::MouseExtra;
using host::terminal::MouseReport;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_events(const std::vector<InputEvent>& events) {
    for (const auto& e : events) {
        if (const auto* m = std::get_if<MouseReport>(&e)) {
            check(m->buttons <= 7);
            check(m->pixels || (m->x >= 1 && m->y >= 1));
        }
        if (const auto* x = std::get_if<MouseExtra>(&e)) {
            check(x->button >= 4 && x->button <= 11 && (x->button >= 8 || x->pressed));
            check(x->pixels || (x->x >= 1 && x->y >= 1));
        }
    }
}

// Whatever is pending is resolved at its deadline and not a moment before, into keys only.
void check_deadline(const InputDecoder& decoder) {
    const auto due = decoder.deadline_us();
    if (!due) return;
    InputDecoder copy = decoder;
    std::vector<InputEvent> out;
    if (*due > 0) {
        copy.expire(*due - 1, out);
        check(out.empty() && copy.deadline_us() == due);
    }
    copy.expire(*due, out);
    check(!copy.deadline_us());
    for (const auto& e : out) check(std::holds_alternative<Keystroke>(e));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool pixels = input.ConsumeBool();

    InputDecoder timed;    // reads at arbitrary times, with expiries
    InputDecoder at_once;  // the same reads, all at one time
    timed.set_pixel_reports(pixels);
    at_once.set_pixel_reports(pixels);
    std::vector<InputEvent> timed_out, split_out;
    std::string all;
    std::uint64_t now_us = 0;

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 3)) {
            case 0:
            case 1: {
                const std::string chunk = input.ConsumeRandomLengthString(64);
                all += chunk;
                at_once.feed(chunk, 0, split_out);
                now_us += input.ConsumeIntegral<std::uint16_t>();
                timed.feed(chunk, now_us, timed_out);
                break;
            }
            case 2:
                now_us += input.ConsumeIntegral<std::uint32_t>();
                timed.expire(now_us, timed_out);
                break;
            default:
                // Any time at all, even one before the last (the decoder must not care).
                now_us = input.ConsumeIntegral<std::uint64_t>();
                timed.expire(now_us, timed_out);
                break;
        }
        check_deadline(timed);
        check_events(timed_out);
        timed_out.clear();
    }

    InputDecoder whole;
    whole.set_pixel_reports(pixels);
    std::vector<InputEvent> whole_out;
    whole.feed(all, 0, whole_out);
    check(whole_out == split_out);
    check_events(whole_out);
    return 0;
}
