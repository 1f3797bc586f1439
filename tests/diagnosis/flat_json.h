// A strict little JSON reader for the tests: one value, flattened to "a.b.0.c" -> the scalar's
// text (strings without their quotes). Throws on anything that is not JSON.
#pragma once

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>

namespace diagnosis_test {

// A recursive-descent reader with one cursor, i_, into the text. value() calls itself for members
// and elements with a longer path and stores each scalar in out_. An array also stores its length
// under "size": [7,8] at "a" gives a.0, a.1 and a.size = 2.
class FlatJson {
public:
    static std::map<std::string, std::string> parse(const std::string& text) {
        FlatJson j(text);
        j.value("");
        j.space();
        // value() stops right after the value it read, so trailing text must be looked for here.
        if (j.i_ != text.size()) throw std::runtime_error("text after the JSON value");
        return j.out_;
    }

private:
    explicit FlatJson(const std::string& t) : t_(t) {}
    void space() {
        while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    // Skips white space and throws at the end of the text, so a caller may read t_[i_] after it
    // without a check of its own.
    char peek() {
        space();
        if (i_ >= t_.size()) throw std::runtime_error("JSON ends early");
        return t_[i_];
    }
    void expect(char c) {
        if (peek() != c) throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(i_));
        ++i_;
    }
    // The root path is empty, and top-level keys get no leading dot.
    static std::string join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
    std::string string() {
        expect('"');
        std::string s;
        while (i_ < t_.size() && t_[i_] != '"') {
            // Drops the backslash and takes the next character as it is, so an escaped quote does
            // not end the string.
            if (t_[i_] == '\\') ++i_;
            if (i_ < t_.size()) s += t_[i_++];
        }
        // Throws if the text ended before the closing quote.
        expect('"');
        return s;
    }
    void value(const std::string& path) {
        const char c = peek();
        if (c == '{') {
            ++i_;
            // An empty object leaves no entry in out_.
            if (peek() == '}') return void(++i_);
            for (;;) {
                const std::string key = string();
                expect(':');
                value(join(path, key));
                if (peek() == '}') return void(++i_);
                expect(',');
            }
        }
        if (c == '[') {
            ++i_;
            int n = 0;
            if (peek() == ']') {
                // Lets an empty array be told from a missing one.
                out_[join(path, "size")] = "0";
                return void(++i_);
            }
            for (;; ++n) {
                value(join(path, std::to_string(n)));
                if (peek() == ']') {
                    ++i_;
                    out_[join(path, "size")] = std::to_string(n + 1);
                    return;
                }
                expect(',');
            }
        }
        if (c == '"') {
            out_[path] = string();
            return;
        }
        const std::size_t start = i_;
        while (i_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[i_])) || t_[i_] == '-' || t_[i_] == '.' || t_[i_] == '+'))
            ++i_;
        const std::string scalar = t_.substr(start, i_ - start);
        if (scalar.empty()) throw std::runtime_error("no value at " + std::to_string(start));
        if (scalar != "null" && scalar != "true" && scalar != "false") {
            std::size_t used = 0;
            (void)std::stod(scalar, &used);
            // stod stops at the first character it can't use: for "12ab" it reads two of four,
            // which is refused here.
            if (used != scalar.size()) throw std::runtime_error("not a number: " + scalar);
        }
        // The number's own text is kept, so tests can compare it without rounding.
        out_[path] = scalar;
    }

    // A reference, not a copy. The reader lives only inside parse(), while the caller's text
    // exists.
    const std::string& t_;
    std::size_t i_ = 0;
    std::map<std::string, std::string> out_;
};

}  // namespace diagnosis_test
