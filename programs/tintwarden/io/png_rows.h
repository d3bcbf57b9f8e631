// The rows of an image file in order, whether they come one at a time or
// all at once.
#ifndef TINTWARDEN_IO_PNG_ROWS_H
#define TINTWARDEN_IO_PNG_ROWS_H

#include <stdint.h>

#include <functional>

#include "io/image_file.h"

namespace tintwarden::cli {

enum class RowsRead {
    // Every row taken and the file read to its end.
    done,
    // The file could not be read; reader.error() says why.
    unreadable,
    // take returned false.
    stopped,
};

enum class Reading {
    // The rows are read on the calling thread, between the calls of take.
    in_turn,
    // A thread of its own reads a few rows ahead while take works.
    ahead,
};

// After reader.read_header(): hands every row, top to bottom, to take (which
// may change it in place), then reads to the end of the file.  Rows that
// come one at a time are read so, maybe ahead; those that come only all at
// once (an interlaced PNG file, a progressive JPEG file) are read in turn.
RowsRead read_png_rows(ImageReader &reader, Reading reading, const std::function<bool(uint8_t *row)> &take);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_PNG_ROWS_H
