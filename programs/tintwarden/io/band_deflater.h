// The image data of a PNG file, its zlib stream, made on several threads:
// the rows are cut into bands, and each band is row-filtered and deflated
// on a thread of its own, ending with a full flush so that the bands'
// streams join into one.  The joined stream goes out in order, band by
// band, as the bands complete.  zlib only: the PNG chunks around it are
// written elsewhere.
#ifndef TINTWARDEN_IO_BAND_DEFLATER_H
#define TINTWARDEN_IO_BAND_DEFLATER_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tintwarden::cli {

// How rows are filtered before deflate: with no filter, with one filter
// for every row, or with the filter that the PNG format's recommended
// heuristic picks for each row (the least sum of the filtered bytes taken
// as signed), as libpng does by default.
enum class RowFilter { none, sub, up, paeth, search };

// The choice for a zlib level: level 0 stores, so filtering is wasted; the
// low levels take the cheapest filter that does nearly as well as the
// search on photos; the high levels, chosen for size, search.  Images of
// palette indices or of less than 8 bits a sample are not filtered.
RowFilter row_filter_for(int level, bool filterable);

struct BandLayout {
    uint32_t height;
    size_t row_bytes;
    // From a byte to the same byte of the pixel before: the pixel's bytes,
    // at least 1.
    size_t pixel_bytes;
    int level;
    RowFilter filter;
    // The rows hold 16-bit samples in little-endian order, written in
    // PNG's big-endian order.
    bool swap_16;
};

// Rows of about this many bytes make a band (at least one row): small
// enough that a few bands a thread stay well under a few megabytes, large
// enough that restarting deflate's window at each band costs little.
inline constexpr size_t kBandBytes = size_t{256} << 10;

// The rows of one band.
inline size_t band_rows(size_t row_bytes) { return row_bytes >= kBandBytes ? 1 : kBandBytes / row_bytes; }

class BandDeflater {
public:
    // A band's part of the stream: its deflated rows, after the zlib
    // header for the first band and before the Adler-32 for the last, so
    // that a small image's stream comes as one piece.
    struct Piece {
        std::span<const uint8_t> header;
        std::span<const uint8_t> data;
        std::span<const uint8_t> trailer;
        size_t size() const { return header.size() + data.size() + trailer.size(); }
    };
    // Takes the stream in order, a piece at a time; false stops the
    // writing (the reason is the sink's to keep).
    using Sink = std::function<bool(const Piece &piece)>;

    // threads: how many threads deflate; with 1 the calling thread does,
    // with more that many worker threads do while it hands them bands.
    // Threads that cannot be started leave their work to those that
    // were.  Throws std::bad_alloc.
    BandDeflater(const BandLayout &layout, size_t threads, Sink sink);
    ~BandDeflater();
    BandDeflater(const BandDeflater &) = delete;
    BandDeflater &operator=(const BandDeflater &) = delete;

    // Takes the next row, of layout.row_bytes.  False when the sink or
    // zlib failed; after the last row, everything is sent.
    bool add_row(const uint8_t *row);

    // The threads deflating; 0 when the calling thread does.
    size_t worker_threads() const { return workers_.size(); }
    // Why add_row returned false, when zlib failed; "" when the sink did.
    const std::string &error() const { return error_; }

private:
    struct Band;
    struct Scratch;

    void work(Scratch &scratch);
    static bool deflate_band(Band &band, Scratch &scratch, const BandLayout &layout);
    // Sends every band that is done, in order, and waits until the band at
    // slot is free; false when one failed.
    bool send_until_free(size_t slot);
    bool send(Band &band);
    bool last_row_added() const { return rows_added_ == layout_.height; }

    BandLayout layout_;
    size_t rows_per_band_;
    Sink sink_;
    std::vector<std::unique_ptr<Band>> bands_;
    std::vector<std::unique_ptr<Scratch>> scratch_;
    std::vector<std::thread> workers_;

    // The bands handed to the workers, and whether they are to stop.
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable done_;
    std::deque<Band *> queue_;
    bool stopping_ = false;

    uint32_t rows_added_ = 0;
    size_t filling_ = 0;  // the slot being filled
    size_t next_sent_ = 0;  // the slot whose band goes out next
    uint32_t adler_;  // of the filtered bytes sent so far
    bool header_sent_ = false;
    bool failed_ = false;
    std::string error_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_BAND_DEFLATER_H
