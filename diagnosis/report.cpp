/*
 * Turns the finished figures of a diagnosis into two reports: aligned text for a person and a JSON
 * object for programs. Both builders walk the same Figures in much the same order, from intervals
 * through rate switches, losses, motion and buttons to the wheels, and append to a local TextOut
 * whose string they return. Small formatters ahead of them settle how one value looks, above all a
 * missing one: a dash or a phrase in the text, null in the JSON. The figures are only read here,
 * and the little arithmetic done serves units and the histogram's bars. No state outlives a call.
 */
#include "diagnosis/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "diagnosis/text_out.h"

namespace diagnosis {

namespace {

using Out = TextOut;

// The length of the well-formed UTF-8 sequence at the start of s (RFC 3629: no overlong form,
// no surrogate, nothing past U+10FFFF); 0 when it is not one.
std::size_t utf8_length(std::string_view s) {
    // The cast matters where char is signed: byte 0xC3 would otherwise compare as a negative
    // number and miss the ranges below.
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The bound is tested before the byte is read, so a sequence cut off by the end of s yields
    // false. The default range is that of an ordinary continuation byte; callers narrow it for the
    // second byte, where the special cases lie.
    const auto tail = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return i < s.size() && b(i) >= lo && b(i) <= hi;
    };
    // Read without a bound check, so s must not be empty; json_string calls only while bytes are
    // left.
    const unsigned c = b(0);
    if (c < 0x80) return 1;
    // Starts at C2 because C0 and C1 could only spell characters below 0x80, which one byte
    // already holds.
    if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After E0 a second byte under A0 would be an overlong form, and after ED one over 9F
        // would give a surrogate (D800 to DFFF).
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return tail(1, lo, hi) && tail(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // The same for four bytes: F0 followed by less than 90 is overlong, F4 followed by more
        // than 8F lies past U+10FFFF.
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return tail(1, lo, hi) && tail(2) && tail(3) ? 4 : 0;
    }
    // Reached by a stray continuation byte, by C0 and C1, and by F5 to FF.
    return 0;
}

// A JSON string, always valid UTF-8: a byte that is not part of a UTF-8 character (a file
// name in another encoding) is given as the character of its value, \u00XX.
std::string json_string(std::string_view s) {
    std::string out = "\"";
    while (!s.empty()) {
        const auto u = static_cast<unsigned char>(s.front());
        const std::size_t n = utf8_length(s);
        if (u == '"' || u == '\\') {
            out += '\\';
            out += s.front();
        } else if (u < 0x20 || u == 0x7F || n == 0) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out.append(s.substr(0, n));
        }
        s.remove_prefix(std::max<std::size_t>(n, 1));
    }
    return out + "\"";
}

// The result goes into the JSON without quotes, as a number or the literal null, so a hold of 0 us
// stays distinct from no hold measured.
std::string opt_us(const std::optional<std::int64_t>& v) {
    return v ? std::to_string(*v) : "null";
}

std::string ms_text(const std::optional<std::int64_t>& us) {
    if (!us) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f ms", static_cast<double>(*us) / 1000.0);
    return buf;
}

std::string seconds_text(std::int64_t us) {
    const char* sign = us < 0 ? "-" : "";
    // Negated as unsigned, since the lowest int64 has no positive counterpart and negating it
    // signed would overflow. The sign is printed apart because the whole part may be 0: -500000 us
    // gives "-0.500000 s".
    const std::uint64_t u = us < 0 ? 0 - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%06" PRIu64 " s", sign, u / 1'000'000, u % 1'000'000);
    return buf;
}

// positive and negative become part of the key names ("detents_up") and are not escaped, so they
// must be plain words fit for a JSON key.
void json_wheel(Out& o, const WheelFigures& w, const char* positive, const char* negative) {
    o.put("{\"detents_%s\": %" PRIu64 ", \"detents_%s\": %" PRIu64 ", \"hi_res_units\": %" PRIu64
          ", \"units_per_detent\": ",
          positive, w.detents_positive, negative, w.detents_negative, w.hi_res_units);
    // The ratio is optional; null says there is none, where 0 would read as a measurement.
    if (const auto u = w.units_per_detent())
        o.put("%.3f", *u);
    else
        o.raw("null");
    o.put(", \"reversals\": %" PRIu64 ", \"reversal_at_us\": [", w.reversals);
    for (std::size_t i = 0; i < w.reversal_at_us.size(); ++i) o.put("%s%" PRId64, i ? ", " : "", w.reversal_at_us[i]);
    o.put("], \"double_scroll_frames\": %" PRIu64 "}", w.double_scroll_frames);
}

void text_wheel(Out& o, const char* name, const WheelFigures& w, const char* positive, const char* negative) {
    const auto upd = w.units_per_detent();
    // The dash stays when there is no ratio, so the format below can take a string either way.
    char per[32] = "-";
    if (upd) std::snprintf(per, sizeof per, "%.1f", *upd);
    o.put("  %-10s  %s %" PRIu64 ", %s %" PRIu64 "; high-resolution units %" PRIu64 ", %s a detent; reversals %" PRIu64
          "; double-scroll frames %" PRIu64 "\n",
          name, positive, w.detents_positive, negative, w.detents_negative, w.hi_res_units, per, w.reversals,
          w.double_scroll_frames);
    for (const std::int64_t t : w.reversal_at_us) o.put("    reversal at %s\n", seconds_text(t).c_str());
}

}  // namespace

// "8,000 /s", "125 /s": with to_chars, as the live view shows it at every picture.
std::string standard_rate_text(int rate_hz) {
    // Zero is the mark for no standard rate matching, not a rate.
    if (rate_hz == 0) return "off the grid";
    std::array<char, 32> buf{};
    char* at = buf.data();
    char* const end = buf.data() + buf.size();
    if (rate_hz >= 1000) {
        at = std::to_chars(at, end, rate_hz / 1000).ptr;
        // The remainder is written digit by digit to keep its leading zeros: 1005 gives 1, then
        // 005, so "1,005 /s".
        const int rest = rate_hz % 1000;
        *at++ = ',';
        *at++ = static_cast<char>('0' + rest / 100);
        *at++ = static_cast<char>('0' + rest / 10 % 10);
        *at++ = static_cast<char>('0' + rest % 10);
    } else {
        at = std::to_chars(at, end, rate_hz).ptr;
    }
    // to_chars writes no terminator, so the string is built from the two ends.
    return std::string(buf.data(), at) + " /s";
}

std::string text_report(const Figures& f, const SourceInfo& source) {
    Out o;
    const IntervalFigures& in = f.intervals;
    o.raw("mousetest: diagnosis of ");
    // Written by raw because put reads its first argument as a format, where a % in a file name
    // would be taken for a directive.
    o.raw(source.path);
    if (!source.device.empty()) {
        o.raw(" (");
        o.raw(source.device);
        o.raw(")");
    }
    if (!source.format.empty()) {
        o.raw(", ");
        o.raw(source.format);
    }
    o.raw("\n");
    o.put("%" PRIu64 " events in %" PRIu64 " frames over %s; %" PRIu64 " motion reports\n", f.events, f.frames,
          seconds_text(f.duration_us).c_str(), f.motion_reports);
    if (f.time_steps_back > 0)
        o.put("Time went back %" PRIu64 " times: the file was stamped on the wall clock (as reading an event device "
              "with cat gives), which can be set back; each step ends a burst and counts no time\n",
              f.time_steps_back);
    if (f.stamps == Stamps::kWhenRead)
        o.raw("Times are the terminal's read times: no polling rate, rate switch or missed poll is claimed\n");
    // The 50 ms is fixed wording, not taken from the figures, so a change of the burst gap has to
    // be made here too.
    o.put("\nReport intervals: %" PRIu64 "; motion bursts: %" PRIu64 " (a gap over 50 ms ends one)\n", in.count, in.bursts);
    if (in.same_time > 0)
        o.put("  reports stamped with the time of the one before (read together, not intervals): %" PRIu64 "\n",
              in.same_time);
    // Without an interval there is no median or spread to print, and the histogram is left out
    // with them.
    if (in.count > 0) {
        o.put("  median %" PRId64 " us, mean %.1f us, sd %.1f us\n", in.median_us, in.mean_us, in.sd_us);
        o.put("  min %" PRId64 ", p1 %" PRId64 ", p99 %" PRId64 ", max %" PRId64 " us\n", in.min_us, in.p1_us, in.p99_us,
              in.max_us);
        o.put("  typical interval (the median) %.1f /s: %s\n", in.rate_hz,
              in.standard_rate_hz ? ("standard " + standard_rate_text(in.standard_rate_hz)).c_str() : "off the grid");
        // An interval of 0 means no polling rate was found. The hint to move faster is given only
        // for times stamped by the source; for read times the notice above has already said no
        // rate is claimed.
        if (in.polling_interval_us > 0)
            o.put("  polling rate %.1f /s: %s (the median of %" PRIu64 " busy intervals: ending in a report of 2 or more "
                  "counts on an axis)\n",
                  in.polling_rate_hz,
                  in.polling_standard_rate_hz ? ("standard " + standard_rate_text(in.polling_standard_rate_hz)).c_str()
                                              : "off the grid",
                  in.busy_count);
        else if (f.stamps == Stamps::kBySource)
            o.put("  polling rate not seen: no report carried 2 or more counts on an axis (move the mouse faster)\n");
        // Steadiness is measured against the polling interval, so it has no meaning without one.
        // The share is a fraction: 0.975 prints as 97.5 %.
        if (in.polling_interval_us > 0)
            o.put("  steady (within 10 %% of a whole number of polling intervals) %.1f %%\n", in.steady_share * 100.0);
        // top starts at 1 so the division for the bars holds even when each interval fell outside
        // the bins. In that case first stays at kHistogramBins and the loop over the bars does not
        // run.
        std::uint64_t top = 1;
        std::size_t first = kHistogramBins, last = 0;
        for (std::size_t b = 0; b < kHistogramBins; ++b) {
            top = std::max(top, in.histogram[b]);
            if (in.histogram[b] != 0) first = std::min(first, b), last = b;
        }
        o.put("  histogram (bins centred on these intervals, empty ones at either end left out):\n");
        // This bound and the upper one after the bars are literal text, not read from
        // kHistogramEdgesUs; changed edges need both strings changed.
        if (in.below_histogram) o.put("    under 0.106 ms %" PRIu64 "\n", in.below_histogram);
        for (std::size_t b = first; b <= last && b < kHistogramBins; ++b) {
            // Scaled to 40 characters for the fullest bin and rounded up, so a bin with anything
            // in it shows a mark. With top 1000, a count of 1 gives (40 + 999) / 1000 = 1, 500
            // gives 20, and 0 gives 0.
            const int bar = static_cast<int>((in.histogram[b] * 40 + top - 1) / top);
            o.put("    %6.3f ms %-40s %" PRIu64 "\n", static_cast<double>(kHistogramCentresUs[b]) / 1000.0,
                  std::string(static_cast<std::size_t>(bar), '#').c_str(), in.histogram[b]);
        }
        if (in.above_histogram) o.put("    38.055 ms and over %" PRIu64 "\n", in.above_histogram);
    }
    // The total is a field of its own, as is the chatter count further down; neither is taken from
    // the length of the list printed after it.
    o.put("\nRate switches: %" PRIu64 " (runs of %d busy intervals of a burst at another standard rate)\n", f.rate_switch_count,
          f.thresholds.switch_run_intervals);
    for (const RateSwitch& s : f.rate_switches)
        o.put("  %s to %s at %s\n", standard_rate_text(s.from_hz).c_str(), standard_rate_text(s.to_hz).c_str(),
              seconds_text(s.at_us).c_str());
    o.put("\nDropped: SYN_DROPPED %" PRIu64 "; missed polls (their motion came late, with the report after) %" PRIu64 "\n", f.syn_dropped,
          in.missed_polls);
    o.put("Motion: largest count in one report x %" PRId64 ", y %" PRId64 "; reports at +-127 x %" PRIu64 ", y %" PRIu64 "\n", f.max_x,
          f.max_y, f.saturated_x, f.saturated_y);
    // The limits in this heading come from the figures, so it follows the thresholds the diagnosis
    // ran with. %g drops needless decimals: 12500 us would read 12.5 ms.
    o.put("\nButtons: presses, shortest hold, shortest release to press, chatter (under %.1f ms), suspect "
          "(a gap under %g ms between holds of %" PRId64 " times its length), arrived together (a press and its release, or "
          "a release and the next press, stamped alike: no length to tell)\n",
          static_cast<double>(f.chatter_threshold_us) / 1000.0, static_cast<double>(f.thresholds.suspect_gap_us) / 1000.0,
          f.thresholds.suspect_hold_gaps);
    for (std::size_t b = 0; b < kButtons; ++b) {
        const ButtonFigures& bf = f.buttons[b];
        o.put("  %-8s %6" PRIu64 " %12s %12s %6" PRIu64 " %6" PRIu64 " %6" PRIu64 "\n", kButtonNames[b], bf.presses,
              ms_text(bf.shortest_hold_us).c_str(), ms_text(bf.shortest_gap_us).c_str(), bf.chatter, bf.suspect,
              bf.arrived_together);
    }
    o.put("Chatter: %" PRIu64 "\n", f.chatter_count);
    // c.button indexes kButtonNames unchecked, so it must be below kButtons.
    for (const Chatter& c : f.chatter)
        o.put("  %s at %s, %.3f ms after its release\n", kButtonNames[c.button], seconds_text(c.at_us).c_str(),
              static_cast<double>(c.gap_us) / 1000.0);
    o.put("\nWheel:\n");
    text_wheel(o, "vertical", f.vertical, "up", "down");
    text_wheel(o, "horizontal", f.horizontal, "right", "left");
    return std::move(o.text());
}

std::string json_report(const Figures& f, const SourceInfo& source) {
    Out o;
    const IntervalFigures& in = f.intervals;
    o.raw("{\"source\": ");
    o.raw(json_string(source.path));
    o.raw(", \"device\": ");
    // null is written bare, outside json_string, which would quote it into a text. An empty path,
    // by contrast, stays an empty string.
    o.raw(source.device.empty() ? "null" : json_string(source.device));
    o.raw(", \"format\": ");
    o.raw(source.format.empty() ? "null" : json_string(source.format));
    o.put(", \"stamped_when_read\": %s, \"events\": %" PRIu64 ", \"frames\": %" PRIu64
          ", \"motion_reports\": %" PRIu64 ", \"duration_us\": %" PRId64 ", \"time_steps_back\": %" PRIu64 ",\n",
          f.stamps == Stamps::kWhenRead ? "true" : "false", f.events, f.frames,
          f.motion_reports, f.duration_us, f.time_steps_back);
    o.put(" \"intervals\": {\"count\": %" PRIu64 ", \"bursts\": %" PRIu64 ", \"same_time\": %" PRIu64 ", ", in.count,
          in.bursts, in.same_time);
    // Both branches write the same keys in the same order, so a reader can count on them being
    // there; a key added to one belongs in the other. Each piece ends in a comma because
    // missed_polls always follows.
    if (in.count > 0) {
        o.put("\"median_us\": %" PRId64 ", \"mean_us\": %.3f, \"sd_us\": %.3f, \"min_us\": %" PRId64 ", \"p1_us\": %" PRId64
              ", \"p99_us\": %" PRId64 ", \"max_us\": %" PRId64 ", \"rate_hz\": %.3f, ",
              in.median_us, in.mean_us, in.sd_us, in.min_us, in.p1_us, in.p99_us, in.max_us, in.rate_hz);
        // The 0 used inside for "no standard rate" is turned into null, so it cannot be mistaken
        // for a rate.
        if (in.standard_rate_hz)
            o.put("\"standard_rate_hz\": %d, ", in.standard_rate_hz);
        else
            o.raw("\"standard_rate_hz\": null, ");
        o.put("\"busy_count\": %" PRIu64 ", ", in.busy_count);
        if (in.polling_interval_us > 0)
            o.put("\"polling_interval_us\": %" PRId64 ", \"polling_rate_hz\": %.3f, ", in.polling_interval_us,
                  in.polling_rate_hz);
        else
            o.raw("\"polling_interval_us\": null, \"polling_rate_hz\": null, ");
        if (in.polling_standard_rate_hz)
            o.put("\"polling_standard_rate_hz\": %d, ", in.polling_standard_rate_hz);
        else
            o.raw("\"polling_standard_rate_hz\": null, ");
        if (in.polling_interval_us > 0)
            o.put("\"steady_share\": %.6f, ", in.steady_share);
        else
            o.raw("\"steady_share\": null, ");
    } else {
        o.raw("\"median_us\": null, \"mean_us\": null, \"sd_us\": null, \"min_us\": null, \"p1_us\": null, "
              "\"p99_us\": null, \"max_us\": null, \"rate_hz\": null, \"standard_rate_hz\": null, \"busy_count\": 0, "
              "\"polling_interval_us\": null, \"polling_rate_hz\": null, \"polling_standard_rate_hz\": null, "
              "\"steady_share\": null, ");
    }
    o.put("\"missed_polls\": %" PRIu64 ",\n  \"histogram\": {\"edges_us\": [", in.missed_polls);
    for (std::size_t i = 0; i < kHistogramEdgesUs.size(); ++i) o.put("%s%" PRId64, i ? ", " : "", kHistogramEdgesUs[i]);
    o.raw("], \"counts\": [");
    // Empty bins are written too, unlike in the text report, so a count's position in the list
    // tells its bin.
    for (std::size_t i = 0; i < kHistogramBins; ++i) o.put("%s%" PRIu64, i ? ", " : "", in.histogram[i]);
    o.put("], \"below\": %" PRIu64 ", \"above\": %" PRIu64 "}},\n", in.below_histogram, in.above_histogram);
    o.put(" \"rate_switches\": {\"count\": %" PRIu64 ", \"list\": [", f.rate_switch_count);
    for (std::size_t i = 0; i < f.rate_switches.size(); ++i) {
        const RateSwitch& s = f.rate_switches[i];
        o.put("%s{\"from_hz\": %d, \"to_hz\": %d, \"at_us\": %" PRId64 "}", i ? ", " : "", s.from_hz, s.to_hz, s.at_us);
    }
    o.put("]},\n \"dropped\": {\"syn_dropped\": %" PRIu64 ", \"missed_polls\": %" PRIu64 "},\n", f.syn_dropped,
          in.missed_polls);
    o.put(" \"motion\": {\"max_x\": %" PRId64 ", \"max_y\": %" PRId64 ", \"saturated_x\": %" PRIu64 ", \"saturated_y\": %" PRIu64 "},\n",
          f.max_x, f.max_y, f.saturated_x, f.saturated_y);
    o.raw(" \"buttons\": {");
    for (std::size_t b = 0; b < kButtons; ++b) {
        const ButtonFigures& bf = f.buttons[b];
        // The optional times are passed as strings because they may be null; their temporaries
        // live until the call ends. The separator goes before each button but the first, as JSON
        // allows no trailing comma.
        o.put("%s\"%s\": {\"presses\": %" PRIu64 ", \"shortest_hold_us\": %s, \"shortest_gap_us\": %s, \"chatter\": %" PRIu64
              ", \"suspect\": %" PRIu64 ", \"arrived_together\": %" PRIu64 "}",
              b ? ",\n  " : "", kButtonNames[b], bf.presses, opt_us(bf.shortest_hold_us).c_str(),
              opt_us(bf.shortest_gap_us).c_str(), bf.chatter, bf.suspect, bf.arrived_together);
    }
    o.put("},\n \"chatter\": {\"threshold_us\": %" PRId64 ", \"suspect_below_us\": %" PRId64
          ", \"suspect_hold_gaps\": %" PRId64 ", \"count\": %" PRIu64 ", \"list\": [",
          f.chatter_threshold_us, f.thresholds.suspect_gap_us, f.thresholds.suspect_hold_gaps, f.chatter_count);
    for (std::size_t i = 0; i < f.chatter.size(); ++i) {
        const Chatter& c = f.chatter[i];
        o.put("%s{\"button\": \"%s\", \"at_us\": %" PRId64 ", \"gap_us\": %" PRId64 "}", i ? ", " : "",
              kButtonNames[c.button], c.at_us, c.gap_us);
    }
    // Closes the chatter list and its object before opening the wheels. json_wheel closes its own
    // object, so the two braces at the end are for "wheel" and the whole report.
    o.raw("]},\n \"wheel\": {\"vertical\": ");
    json_wheel(o, f.vertical, "up", "down");
    o.raw(",\n  \"horizontal\": ");
    json_wheel(o, f.horizontal, "right", "left");
    o.raw("}}\n");
    return std::move(o.text());
}

}  // namespace diagnosis
