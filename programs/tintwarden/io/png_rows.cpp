#include "io/png_rows.h"

#include <stddef.h>

#include <vector>

namespace tintwarden::cli {

RowsRead read_png_rows(PngReader &reader, const std::function<bool(uint8_t *row)> &take) {
    const PngImage &image = reader.image();
    const size_t held_rows = image.interlaced ? image.height : 1;
    std::vector<uint8_t> pixels(reader.row_bytes() * held_rows);
    std::vector<uint8_t *> rows(held_rows);
    for (size_t y = 0; y < held_rows; ++y) {
        rows[y] = pixels.data() + y * reader.row_bytes();
    }
    if (image.interlaced && !reader.read_image(rows)) {
        return RowsRead::unreadable;
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t *row = image.interlaced ? rows[y] : rows[0];
        if (!image.interlaced && !reader.read_row(row)) {
            return RowsRead::unreadable;
        }
        if (!take(row)) {
            return RowsRead::stopped;
        }
    }
    return reader.read_end() ? RowsRead::done : RowsRead::unreadable;
}

}  // namespace tintwarden::cli
