// A text built by appending printf-formatted pieces of any length: the report's text and JSON
// and the SVG report are written through it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace diagnosis {

class TextOut {
public:
    // Any length: what does not fit the buffer is formatted again at its size.
    __attribute__((format(printf, 2, 3))) void put(const char* fmt, ...) {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        if (n <= 0) return;
        const auto size = static_cast<std::size_t>(n);
        if (size < sizeof buf) {
            text_.append(buf, size);
            return;
        }
        std::string big(size + 1, '\0');
        va_start(ap, fmt);
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        text_.append(big.data(), size);
    }
    void raw(std::string_view s) { text_.append(s); }
    std::string& text() { return text_; }

private:
    std::string text_;
};

}  // namespace diagnosis
