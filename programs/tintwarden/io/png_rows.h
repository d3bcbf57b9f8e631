// The rows of a PNG file in order, whether it is interlaced or not.
#ifndef TINTWARDEN_IO_PNG_ROWS_H
#define TINTWARDEN_IO_PNG_ROWS_H

#include <stdint.h>

#include <functional>

#include "io/png_file.h"

namespace tintwarden::cli {

enum class RowsRead {
    // Every row taken and the file read to its end.
    done,
    // The file could not be read; reader.error() says why.
    unreadable,
    // take returned false.
    stopped,
};

// After reader.read_header(): hands every row, top to bottom, to take (which
// may change it in place), then reads to the end of the file.  A file that
// is not interlaced is read one row at a time; an interlaced one holds the
// rows its passes have reached (PngReader::next_row).
RowsRead read_png_rows(PngReader &reader, const std::function<bool(uint8_t *row)> &take);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_PNG_ROWS_H
