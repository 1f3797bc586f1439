// A terminal screen modelled by libvterm: bytes a program writes go in, the cells a terminal
// would show come out. The pty harness keeps one; the xterm tests parse xterm's screen dumps
// with one.
#pragma once

#include <memory>
#include <string>

struct VTerm;
struct VTermScreen;

namespace testing_support {

class ScreenModel {
public:
    ScreenModel(int cols, int rows);
    ~ScreenModel();
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;

    void feed(const std::string& bytes);
    void resize(int cols, int rows);

    int cols() const { return cols_; }
    int rows() const { return rows_; }
    // The characters of row (1-based) from col, count cells long, as UTF-8.
    std::string text(int col, int row, int count) const;
    // The character at a cell (a space for an empty one).
    char32_t at(int col, int row) const;
    // Whether a cell's background is a colour other than black or the default (reverse video
    // counts): how the mouse cursor and highlighted boxes are drawn.
    bool lit(int col, int row) const;
    // The cursor, 1-based (col, row).
    std::pair<int, int> cursor() const;
    // Every row, for a failure message.
    std::string dump() const;

private:
    struct Free {
        void operator()(VTerm* vt) const;
    };
    std::unique_ptr<VTerm, Free> vt_;
    VTermScreen* screen_ = nullptr;
    int cols_, rows_;
};

}  // namespace testing_support
