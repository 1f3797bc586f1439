// --diagnose of several devices: what hands each device's reports and comings and goings to its
// own row of the live view.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "diagnosis_view/multi_diagnosis.h"
#include "host/evdev/multi_source.h"
#include "host/mouse_events.h"
#include "host/printable_name.h"

namespace app {

class MultiFeed {
public:
    MultiFeed(host::evdev::MultiSource& source, diagnosis_view::MultiDiagnosis& multi) {
        for (std::size_t i = 0; i < source.size(); ++i) {
            rows_.push_back(std::make_unique<Row>(multi, i));
            source.device(i).add_observer(*rows_.back());
            source.device(i).set_connection_observer(rows_.back().get());
        }
    }
    // Each device's row label, in the source's order, its control bytes escaped (a device
    // names itself).
    static std::vector<std::string> labels(host::evdev::MultiSource& source) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < source.size(); ++i) out.push_back(host::printable_name(source.device(i).label()));
        return out;
    }

private:
    class Row final : public host::MouseEventObserver, public host::evdev::ConnectionObserver {
    public:
        Row(diagnosis_view::MultiDiagnosis& multi, std::size_t index) : multi_(multi), index_(index) {}
        void device_report(std::span<const input_event> events) override { multi_.add_report(index_, events); }
        void disconnected(std::int64_t at_us) override { multi_.disconnected(index_, at_us); }
        void reconnected(std::int64_t at_us, const std::string&) override { multi_.reconnected(index_, at_us); }

    private:
        diagnosis_view::MultiDiagnosis& multi_;
        std::size_t index_;
    };
    std::vector<std::unique_ptr<Row>> rows_;
};

}  // namespace app
