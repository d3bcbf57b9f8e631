/*
 * Reads an image's rows once for a transform that looks before it changes, and keeps a copy when
 * the whole image fits the limit.
 */
#include "io/first_look.h"

#include <string.h>

#include <new>

namespace tintwarden::cli {

RowsRead FirstLook::read(const std::function<bool(uint8_t *row)> &take) {
    was_read_ = true;
    const size_t bytes = reader_.row_bytes();
    const uint32_t height = reader_.image().height;
    // Dividing the limit, not multiplying the height, keeps the test itself from overflowing.
    if (bytes != 0 && height <= held_bytes_ / bytes) {
        try {
            rows_.resize(height * bytes);
        } catch (const std::bad_alloc &) {
            // Then the rows are read again instead.
            rows_.clear();
            rows_.shrink_to_fit();
        }
    }
    uint32_t y = 0;
    return read_png_rows(reader_, reading_, [&](uint8_t *row) {
        if (held()) {
            memcpy(this->row(y++), row, bytes);
        }
        return take(row);
    });
}

}  // namespace tintwarden::cli
