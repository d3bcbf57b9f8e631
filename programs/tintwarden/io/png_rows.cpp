#include "io/png_rows.h"

namespace tintwarden::cli {

RowsRead read_png_rows(PngReader &reader, const std::function<bool(uint8_t *row)> &take) {
    for (uint32_t y = 0; y < reader.image().height; ++y) {
        uint8_t *row = reader.next_row();
        if (row == nullptr) {
            return RowsRead::unreadable;
        }
        if (!take(row)) {
            return RowsRead::stopped;
        }
    }
    return reader.read_end() ? RowsRead::done : RowsRead::unreadable;
}

}  // namespace tintwarden::cli
