/*
 * Gathers a device's events into reports, each ended by a SYN_REPORT. push adds to the gathered
 * state; when a report ends, that state becomes the reported one and start_report begins the next
 * from it. Observers receive the kept events of each report, while the driver gets a DriverReport
 * only if something it can see has changed. After a SYN_DROPPED, push discards events up to the
 * next SYN_REPORT and then returns kReadBack. The caller should answer with read_back before the
 * next push, which cancels the request.
 */
#include "host/evdev/report_assembler.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "host/mouse_observers.h"

namespace host::evdev {

namespace {

// Gathering far beyond what a report can carry is pointless; this keeps the sum bounded.
constexpr std::int64_t kGatherLimitMickeys = std::int64_t{1} << 40;

// The sum stays within 2^40 and value has 32 bits, so the 64-bit addition cannot overflow before
// it is clamped.
std::int64_t add_bounded(std::int64_t sum, std::int32_t value) {
    return std::clamp<std::int64_t>(sum + value, -kGatherLimitMickeys, kGatherLimitMickeys);
}

}  // namespace

// BTN_LEFT to BTN_TASK are consecutive codes and take bits 0 to 7, so BTN_MIDDLE, two after
// BTN_LEFT, gives 4. The result 0 means the code is no button tracked here, which kept_in_report
// and read_back rely on.
ButtonBits button_bit(std::uint16_t code) {
    if (code >= BTN_LEFT && code <= BTN_TASK) return static_cast<ButtonBits>(1U << (code - BTN_LEFT));
    return code == BTN_TOUCH ? kTouchBit : 0;
}

// Keeps left, right and middle, and counts a touch as the left button. Side buttons vanish:
// BTN_SIDE alone, bit value 8, gives 0.
std::uint8_t driver_buttons(ButtonBits bits) {
    return static_cast<std::uint8_t>((bits & 7U) | ((bits & kTouchBit) != 0 ? 1U : 0U));
}

std::int64_t timestamp_us(const input_event& ev) {
    const std::int64_t sec = ev.input_event_sec;
    const std::int64_t usec = ev.input_event_usec;
    std::int64_t us = 0;
    // A time too large for 64 bits sticks at the limit on its own side of zero instead of wrapping
    // round.
    if (__builtin_mul_overflow(sec, 1'000'000, &us) || __builtin_add_overflow(us, usec, &us))
        return sec < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
    return us;
}

// Chooses what observers see. It does not limit the driver's sums, which push makes from the event
// itself.
bool kept_in_report(const input_event& ev) {
    switch (ev.type) {
        case EV_SYN:
            return ev.code == SYN_REPORT || ev.code == SYN_DROPPED;
        case EV_REL:
            return ev.code == REL_X || ev.code == REL_Y || ev.code == REL_WHEEL ||
                   ev.code == REL_HWHEEL || ev.code == REL_WHEEL_HI_RES ||
                   ev.code == REL_HWHEEL_HI_RES;
        case EV_KEY:
            return button_bit(ev.code) != 0;
        case EV_MSC:
            return ev.code == MSC_SCAN || ev.code == MSC_TIMESTAMP;
        case EV_ABS:
            return ev.code == ABS_X || ev.code == ABS_Y;
        default:
            return false;
    }
}

// Sets the reported position along with the gathered one, so that the starting point does not show
// up as a movement in the first report.
void ReportAssembler::set_position(int abs_x, int abs_y) {
    has_position_ = true;
    gathered_x_ = reported_x_ = abs_x;
    gathered_y_ = reported_y_ = abs_y;
}

// Motion is relative and starts again from zero, whereas buttons and position are states that last
// until an event changes them.
void ReportAssembler::start_report() {
    dx_ = dy_ = 0;
    gathered_bits_ = reported_bits_;
    gathered_x_ = reported_x_;
    gathered_y_ = reported_y_;
    events_.clear();
}

void ReportAssembler::keep(const input_event& ev) {
    if (!kept_in_report(ev)) return;
    // Room is always left for the SYN_REPORT that ends the report.
    const bool ends = ev.type == EV_SYN && ev.code == SYN_REPORT;
    // Other events stop at kMaxReportEvents - 1. One left out here still counts in the motion and
    // buttons that push gathers.
    if (ends || events_.size() + 1 < kMaxReportEvents) events_.push_back(ev);
}

// Reads the gathered state, so it has to run before start_report clears the motion. Motion beyond
// kMaxReportMickeys is cut off and not carried into the next report.
DriverReport ReportAssembler::driver_report(std::int64_t time_us) const {
    DriverReport r;
    r.dx_mickeys =
        static_cast<int>(std::clamp<std::int64_t>(dx_, -kMaxReportMickeys, kMaxReportMickeys));
    r.dy_mickeys =
        static_cast<int>(std::clamp<std::int64_t>(dy_, -kMaxReportMickeys, kMaxReportMickeys));
    r.buttons = driver_buttons(gathered_bits_);
    r.time_us = time_us;
    r.has_position = has_position_;
    r.abs_x = gathered_x_;
    r.abs_y = gathered_y_;
    return r;
}

Assembled ReportAssembler::ended(std::optional<DriverReport> driver) const {
    return Assembled{Assembled::Kind::kReport, ended_, driver};
}

Assembled ReportAssembler::push(const input_event& ev) {
    ended_.clear();
    // A read-back not answered keeps the last known state.
    read_back_pending_ = false;
    // Tested ahead of dropping_, so a second loss during recovery is reported to the observers
    // too.
    if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
        // The kernel lost events: what this report gathered is incomplete, and so is
        // everything up to the next SYN_REPORT. The marker alone is the observers' report.
        dropping_ = true;
        start_report();
        ended_.push_back(ev);
        return ended(std::nullopt);
    }
    if (dropping_) {
        // This SYN_REPORT closes the incomplete report; it only ends the discarding and gives the
        // read-back its time.
        if (ev.type != EV_SYN || ev.code != SYN_REPORT) return {};
        dropping_ = false;
        read_back_pending_ = true;
        read_back_time_us_ = timestamp_us(ev);
        start_report();
        return Assembled{Assembled::Kind::kReadBack, {}, std::nullopt};
    }
    // Comes before the switch so that the closing SYN_REPORT is already in events_ when the report
    // is handed over.
    keep(ev);
    switch (ev.type) {
        case EV_REL:
            if (ev.code == REL_X) dx_ = add_bounded(dx_, ev.value);
            if (ev.code == REL_Y) dy_ = add_bounded(dy_, ev.value);
            return {};
        case EV_ABS:
            // The position counts only for an absolute pointer (one given its position).
            if (has_position_ && (ev.code == ABS_X || ev.code == ABS_Y))
                (ev.code == ABS_X ? gathered_x_ : gathered_y_) = ev.value;
            return {};
        case EV_KEY:
            if (const ButtonBits bit = button_bit(ev.code)) {
                // 0 is a release; 1 a press and 2 an autorepeat, both mean held.
                gathered_bits_ = static_cast<ButtonBits>(ev.value != 0 ? gathered_bits_ | bit
                                                                       : gathered_bits_ & ~bit);
            }
            return {};
        case EV_SYN:
            if (ev.code != SYN_REPORT) return {};
            break;
        default:  // every other type (and any unknown one) is not the mouse's business here
            return {};
    }
    const DriverReport report = driver_report(timestamp_us(ev));
    // Compares what the driver can see: a side button press, or motion of +3 and -3 in one report,
    // leaves it without a report while the observers still get the events.
    const bool changed = report.dx_mickeys != 0 || report.dy_mickeys != 0 ||
                         report.buttons != driver_buttons(reported_bits_) ||
                         report.abs_x != reported_x_ || report.abs_y != reported_y_;
    reported_bits_ = gathered_bits_;
    reported_x_ = gathered_x_;
    reported_y_ = gathered_y_;
    // Must precede start_report, which clears events_. ended_ was emptied at the top of push, so
    // events_ is left empty by the swap.
    ended_.swap(events_);
    start_report();
    return ended(changed ? std::optional(report) : std::nullopt);
}

// Brings the reported state up to date after a loss. It answers a pending request once; with no
// request, or no state to give, nothing changes.
Assembled ReportAssembler::read_back(std::optional<DeviceState> now) {
    ended_.clear();
    if (!std::exchange(read_back_pending_, false) || !now) return {};
    // What the lost events changed, as the events that would have said so.
    const std::int64_t t = read_back_time_us_;
    // The codes between BTN_TASK and BTN_TOUCH have no bit and are skipped. With left reported as
    // held and only right held now, this adds a release of BTN_LEFT and a press of BTN_RIGHT.
    for (std::uint16_t code = BTN_LEFT; code <= BTN_TOUCH; ++code) {
        const ButtonBits bit = button_bit(code);
        if (bit == 0 || (now->buttons & bit) == (reported_bits_ & bit)) continue;
        ended_.push_back(make_input_event(t, EV_KEY, code, (now->buttons & bit) != 0 ? 1 : 0));
    }
    // An axis the device did not give keeps its last reported value.
    const bool moved_x = has_position_ && now->abs_x && *now->abs_x != reported_x_;
    const bool moved_y = has_position_ && now->abs_y && *now->abs_y != reported_y_;
    if (moved_x) ended_.push_back(make_input_event(t, EV_ABS, ABS_X, *now->abs_x));
    if (moved_y) ended_.push_back(make_input_event(t, EV_ABS, ABS_Y, *now->abs_y));
    if (ended_.empty()) return {};
    ended_.push_back(make_input_event(t, EV_SYN, SYN_REPORT, 0));

    // Taken before the reported state is overwritten, to tell below whether the driver needs a
    // report.
    const std::uint8_t before = buttons();
    const int x_before = reported_x_, y_before = reported_y_;
    reported_bits_ = now->buttons;
    if (moved_x) reported_x_ = *now->abs_x;
    if (moved_y) reported_y_ = *now->abs_y;
    // Copies the corrected state into the gathered one, from which driver_report reads. Motion is
    // zero, as relative movement that was lost cannot be read back.
    start_report();
    const bool changed = buttons() != before || reported_x_ != x_before || reported_y_ != y_before;
    return ended(changed ? std::optional(driver_report(t)) : std::nullopt);
}

}  // namespace host::evdev
