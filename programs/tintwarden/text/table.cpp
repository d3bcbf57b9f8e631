/*
 * Collects rows of cells and prints them in two passes: the first finds the widest cell of each
 * column, the second pads every row to those widths.
 */
#include "text/table.h"

#include <algorithm>
#include <utility>

namespace tintwarden::cli {

namespace {

// The columns a terminal shows: UTF-8 continuation bytes take none.
size_t display_width(std::string_view text) {
    // Counts only the bytes that begin a character, so a three-byte dash takes one column.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void Table::print(FILE *out, std::string_view indent) const {
    std::vector<size_t> widths(right_.size(), 0);
    for (const auto &row : rows_) {
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], display_width(row[c]));
        }
    }
    for (const auto &row : rows_) {
        std::string line(indent);
        for (size_t c = 0; c < row.size(); ++c) {
            // Cells beyond the columns named in the alignment are still printed, left aligned and
            // without padding.
            const size_t padding = c < widths.size() ? widths[c] - display_width(row[c]) : 0;
            const bool right = c < right_.size() && right_[c] == 'r';
            line += c > 0 ? "  " : "";
            if (right) {
                line.append(padding, ' ');
            }
            line += row[c];
            // Skipping the last cell keeps trailing spaces off the line.
            if (!right && c + 1 < row.size()) {
                line.append(padding, ' ');
            }
        }
        (void)fprintf(out, "%s\n", line.c_str());
    }
}

}  // namespace tintwarden::cli
