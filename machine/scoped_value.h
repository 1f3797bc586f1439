// A variable set for a scope and given back its old value when the scope is left, by return
// or by exception: the pump's re-entry and polling flags, the driver's in-handler flag, a delay's
// deadline.
#pragma once

#include <utility>

namespace machine {

template <typename T>
class [[nodiscard]] ScopedValue {
public:
    ScopedValue(T& variable, T value) : variable_(variable), outer_(std::exchange(variable, std::move(value))) {}
    ~ScopedValue() { variable_ = std::move(outer_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable_;
    T outer_;
};

}  // namespace machine
