/*
 * Keeps a libvterm terminal in step with the program's output and answers questions about its
 * cells. Bytes go in through feed, and the readers look at whatever state they have left. Columns
 * and rows are 1-based and column first here, while libvterm counts from 0 and takes the row
 * first, so each crossing converts.
 */
#include "support/screen_model.h"

#include <vterm.h>

#include "host/terminal/code_page_437.h"

namespace testing_support {

namespace {

// Replies the model would send to the program (DA1, DSR) are the harness's business.
void discard_output(const char*, size_t, void*) {}

}  // namespace

void ScreenModel::Free::operator()(VTerm* vt) const { vterm_free(vt); }

ScreenModel::ScreenModel(int cols, int rows) : vt_(vterm_new(rows, cols)), cols_(cols), rows_(rows) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), discard_output, nullptr);
    // The screen belongs to vt_ and is freed with it.
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

ScreenModel::~ScreenModel() = default;

void ScreenModel::feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

void ScreenModel::resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_.get(), rows, cols);
}

char32_t ScreenModel::at(int col, int row) const {
    VTermScreenCell cell{};
    // An empty cell and a position off the screen both read as a space.
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell) || cell.chars[0] == 0) return U' ';
    return cell.chars[0];
}

std::string ScreenModel::text(int col, int row, int count) const {
    std::string out;
    // Stops at the right edge: ten cells from column 78 of 80 give three characters.
    for (int c = col; c < col + count && c <= cols_; ++c) host::terminal::append_utf8(out, at(c, row));
    return out;
}

bool ScreenModel::lit(int col, int row) const {
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell)) return false;
    // Reverse video counts as lit whatever the background colour is.
    if (cell.attrs.reverse) return true;
    const VTermColor& bg = cell.bg;
    if (VTERM_COLOR_IS_DEFAULT_BG(&bg)) return false;
    // Entries 0 and 16 are both black in the xterm 256-colour palette, so neither counts as lit.
    if (VTERM_COLOR_IS_INDEXED(&bg)) return bg.indexed.idx != 0 && bg.indexed.idx != 16;
    return bg.rgb.red != 0 || bg.rgb.green != 0 || bg.rgb.blue != 0;
}

std::pair<int, int> ScreenModel::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return {pos.col + 1, pos.row + 1};
}

std::string ScreenModel::dump() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) out += text(1, r, cols_) + "\n";
    return out;
}

}  // namespace testing_support
