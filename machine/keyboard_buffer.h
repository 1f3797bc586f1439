// The BIOS keyboard buffer: keystrokes as scan code x 256 + character code, oldest first.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace machine {

class KeyboardBuffer {
public:
    // The BIOS buffer holds 15 keystrokes; we keep a few more so a quick paste is not lost.
    static constexpr std::size_t kCapacity = 32;

    // Returns false when the buffer is full and the keystroke is dropped.
    bool push(std::uint16_t keystroke) {
        if (keys_.size() >= kCapacity) return false;
        keys_.push_back(keystroke);
        return true;
    }
    std::optional<std::uint16_t> peek() const {
        if (keys_.empty()) return std::nullopt;
        return keys_.front();
    }
    std::optional<std::uint16_t> pop() {
        if (keys_.empty()) return std::nullopt;
        const auto k = keys_.front();
        keys_.pop_front();
        return k;
    }
    bool empty() const { return keys_.empty(); }
    void clear() { keys_.clear(); }

private:
    std::deque<std::uint16_t> keys_;
};

}  // namespace machine
