// The rows of an image for a transform that must see them all before it
// changes any: read once, and held in memory when they fit, so that the
// pass that changes them need not read the file again.
#ifndef TINTWARDEN_IO_FIRST_LOOK_H
#define TINTWARDEN_IO_FIRST_LOOK_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "io/image_file.h"
#include "io/png_rows.h"

namespace tintwarden::cli {

// Rows are held up to this many bytes an image; a larger image is read
// again, so that memory stays bounded however large it is.
inline constexpr size_t kHeldRowBytes = size_t{256} << 20;

class FirstLook {
public:
    // reader: after read_header(); threads: how many the file may use.
    FirstLook(ImageReader &reader, Reading reading, size_t held_bytes, size_t threads)
        : reader_(reader), reading_(reading), held_bytes_(held_bytes), threads_(threads) {}

    // Hands every row, top to bottom, to take, keeping a copy of each first
    // when they fit (and memory allows), then reads to the end of the file.
    // Call it once at most.
    RowsRead read(const std::function<bool(uint8_t *row)> &take);
    // Why read returned RowsRead::unreadable.
    const char *error() const { return reader_.error(); }

    bool was_read() const { return was_read_; }
    // Whether the rows were held, as read; else they must be read again.
    bool held() const { return !rows_.empty(); }
    size_t row_bytes() const { return reader_.row_bytes(); }
    uint8_t *row(uint32_t y) { return rows_.data() + y * reader_.row_bytes(); }
    // The threads the work on this file may use, its reading among them.
    size_t threads() const { return threads_; }

private:
    ImageReader &reader_;
    Reading reading_;
    size_t held_bytes_;
    size_t threads_;
    bool was_read_ = false;
    std::vector<uint8_t> rows_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_FIRST_LOOK_H
