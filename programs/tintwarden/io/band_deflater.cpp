/*
 * Cuts rows into bands, filters and deflates each band on its own, and joins the results into one
 * zlib stream for the sink. The bands sit in a ring of slots: add_row fills one, queues it, and
 * moves on once the next slot is free. Workers take bands from the queue; with no workers add_row
 * deflates in place. Sending is done on the thread that calls add_row, in ring order, so a band
 * finished early waits for those before it. The mutex guards the queue and the handover of bands
 * between threads.
 */
#include "io/band_deflater.h"

#include <limits.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>
#include <system_error>

namespace tintwarden::cli {

namespace {

// The most zlib takes or gives in one call (its counts are unsigned int).
constexpr size_t kMaxPiece = size_t{1} << 30;
// A full flush ends with an empty stored block, which deflateBound leaves
// out.
constexpr size_t kFlushBytes = 16;

constexpr uint8_t kFilterCount = 5;  // none, sub, up, average, paeth

// Of the three neighbours the one nearest to left + above - above_left is taken, with ties going
// to left, then above. A PNG reader breaks ties in the same order, so changing it would corrupt
// pixels. With left 100, above 120 and above_left 110 the estimate is 110, the distances are 10,
// 10 and 0, and 110 is returned.
uint8_t paeth_predictor(uint8_t left, uint8_t above, uint8_t above_left) {
    const int estimate = left + above - above_left;
    const int to_left = abs(estimate - left);
    const int to_above = abs(estimate - above);
    const int to_above_left = abs(estimate - above_left);
    if (to_left <= to_above && to_left <= to_above_left) {
        return left;
    }
    return to_above <= to_above_left ? above : above_left;
}

// Filters row (n bytes, the row above it in above) by filter type (0 none,
// 1 sub, 2 up, 3 average, 4 paeth) into out: the type byte, then n bytes.
// Returns the sum of the filtered bytes taken as signed, stopping early
// once it passes give_up.
uint64_t filter_row(uint8_t type, const uint8_t *row, const uint8_t *above, size_t n, size_t pixel_bytes,
                    uint8_t *out, uint64_t give_up) {
    out[0] = type;
    uint8_t *filtered = out + 1;
    const size_t left_edge = std::min(pixel_bytes, n);
    switch (type) {
        case 0: memcpy(filtered, row, n); break;
        case 1:
            memcpy(filtered, row, left_edge);
            for (size_t i = left_edge; i < n; ++i) {
                filtered[i] = static_cast<uint8_t>(row[i] - row[i - pixel_bytes]);
            }
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) {
                filtered[i] = static_cast<uint8_t>(row[i] - above[i]);
            }
            break;
        case 3:
            for (size_t i = 0; i < left_edge; ++i) {
                filtered[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
            }
            for (size_t i = left_edge; i < n; ++i) {
                filtered[i] = static_cast<uint8_t>(row[i] - ((row[i - pixel_bytes] + above[i]) >> 1));
            }
            break;
        default:
            for (size_t i = 0; i < left_edge; ++i) {
                filtered[i] = static_cast<uint8_t>(row[i] - above[i]);  // the predictor is the byte above
            }
            for (size_t i = left_edge; i < n; ++i) {
                filtered[i] = static_cast<uint8_t>(
                    row[i] - paeth_predictor(row[i - pixel_bytes], above[i], above[i - pixel_bytes]));
            }
            break;
    }
    if (give_up == UINT64_MAX) {
        return 0;  // not searching
    }
    uint64_t sum = 0;
    // A byte of 250 stands for -6 and adds 6. Once sum is past give_up the filter has already
    // lost, so the partial sum returned is enough for the caller's comparison.
    for (size_t i = 0; i < n && sum <= give_up; ++i) {
        sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
    }
    return sum;
}

uint8_t filter_type(RowFilter filter) {
    switch (filter) {
        case RowFilter::none: return 0;
        case RowFilter::sub: return 1;
        case RowFilter::up: return 2;
        case RowFilter::paeth: return 4;
        case RowFilter::search: break;
    }
    return 0;
}

// zlib's two header bytes: deflate with a 32 KB window, and the level as
// zlib itself marks it.
std::array<uint8_t, 2> zlib_header(int level) {
    const unsigned mark = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const unsigned method = 0x78;
    unsigned flags = mark << 6;
    // The two bytes read as one big-endian number must be a multiple of 31. At level 6 flags is
    // 128, 30720 + 128 leaves 3, and adding 28 gives 156, so the header is 120, 156.
    flags += 31 - (method * 256 + flags) % 31;
    return {static_cast<uint8_t>(method), static_cast<uint8_t>(flags)};
}

}  // namespace

RowFilter row_filter_for(int level, bool filterable) {
    if (!filterable || level == 0) {
        return RowFilter::none;
    }
    return level < 6 ? RowFilter::sub : RowFilter::search;
}

// A slot goes from free to filling, queued, done and back to free, without queued when no worker
// runs. Between queued and done a worker may be using the band's contents; the calling thread may
// still read the rows but must not change them.
struct BandDeflater::Band {
    enum class State { free, filling, queued, done };

    // The row above the band (zeros above the first), then the band's.
    std::vector<uint8_t> rows;
    uint32_t count = 0;
    bool last = false;
    State state = State::free;
    // Set by whichever thread deflated it.
    std::vector<uint8_t> deflated;
    size_t deflated_size = 0;
    uint32_t adler = 0;
    size_t filtered_bytes = 0;
    const char *failure = nullptr;
};

struct BandDeflater::Scratch {
    z_stream stream{};
    bool ready = false;
    // A filtered row for each filter type: the type byte, then the row.
    std::vector<uint8_t> filtered;

    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
};

BandDeflater::BandDeflater(const BandLayout &layout, size_t threads, Sink sink)
    : layout_(layout),
      rows_per_band_(std::min<size_t>(band_rows(layout.row_bytes), layout.height)),
      sink_(std::move(sink)),
      adler_(static_cast<uint32_t>(adler32(0, nullptr, 0))) {
    // Rounds up: 1000 rows at 300 a band make 4 bands, the last of 100 rows. An image of one band
    // is deflated on the calling thread, however many threads are asked for.
    const size_t band_count = (layout.height + rows_per_band_ - 1) / rows_per_band_;
    const size_t wanted = std::min(threads, band_count);
    const size_t scratches = wanted > 1 ? wanted : 1;
    const size_t filters = layout.filter == RowFilter::search ? kFilterCount : 1;
    // Everything is allocated here, on the calling thread: the workers
    // allocate nothing.
    for (size_t i = 0; i < scratches; ++i) {
        Scratch &scratch = *scratch_.emplace_back(std::make_unique<Scratch>());
        scratch.filtered.resize(filters * (layout.row_bytes + 1));
        const int strategy = layout.filter == RowFilter::none ? Z_DEFAULT_STRATEGY : Z_FILTERED;
        // The negative window size asks for raw deflate with a 32 KB window: the zlib header and
        // checksum belong to the joined stream, not to a band, and send adds them.
        if (deflateInit2(&scratch.stream, layout.level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
            throw std::bad_alloc();
        }
        scratch.ready = true;
    }
    // A band filling, one being sent, and one for each worker.
    const size_t slots = wanted > 1 ? wanted + 2 : 1;
    const size_t filtered_bytes = rows_per_band_ * (layout.row_bytes + 1);
    for (size_t i = 0; i < std::min(slots, band_count); ++i) {
        Band &band = *bands_.emplace_back(std::make_unique<Band>());
        // One row more than the band holds, for the row above. resize fills it with zeros, which
        // is what filtering the image's first row needs.
        band.rows.resize((rows_per_band_ + 1) * layout.row_bytes);
        band.deflated.resize(deflateBound(&scratch_[0]->stream, filtered_bytes) + kFlushBytes);
    }
    bands_[0]->state = Band::State::filling;
    if (wanted > 1) {
        // Started last, since a worker may use the slots and scratches at once. If none starts,
        // workers_ stays empty and add_row deflates with scratch_[0].
        for (size_t i = 0; i < wanted; ++i) {
            try {
                workers_.emplace_back([this, i] { work(*scratch_[i]); });
            } catch (const std::system_error &) {
                break;  // fewer threads do the same work
            }
        }
    }
}

// A worker in the middle of a band finishes it; bands still queued are dropped. The joins come
// before the members go, so no worker is left using a destroyed band.
BandDeflater::~BandDeflater() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread &worker : workers_) {
        worker.join();
    }
}

void BandDeflater::work(Scratch &scratch) {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        Band *band = queue_.front();
        queue_.pop_front();
        // The band is off the queue, so no other worker can take it. A failure is left in
        // band->failure for send to find.
        lock.unlock();
        deflate_band(*band, scratch, layout_);
        lock.lock();
        band->state = Band::State::done;
        done_.notify_one();
    }
}

namespace {

// Deflates size bytes into out from out_size on, growing out as needed;
// flush applies once they are all taken.
bool deflate_bytes(z_stream &stream, const uint8_t *data, size_t size, int flush, std::vector<uint8_t> &out,
                   size_t &out_size) {
    for (;;) {
        const size_t piece = std::min(size, kMaxPiece);
        stream.next_in = const_cast<Bytef *>(data);  // zlib's type lacks const; it only reads
        stream.avail_in = static_cast<uInt>(piece);
        const int mode = piece == size ? flush : Z_NO_FLUSH;
        do {
            if (out_size == out.size()) {
                try {
                    out.resize(out.size() * 2);
                } catch (const std::bad_alloc &) {
                    return false;
                }
            }
            stream.next_out = out.data() + out_size;
            stream.avail_out = static_cast<uInt>(std::min(out.size() - out_size, kMaxPiece));
            // Z_BUF_ERROR is let pass: it comes when the output was filled exactly and the extra
            // call finds nothing left to do, and then avail_out stays above 0 and ends the loop.
            if (deflate(&stream, mode) == Z_STREAM_ERROR) {
                return false;
            }
            out_size = static_cast<size_t>(stream.next_out - out.data());
        } while (stream.avail_out == 0);
        data += piece;
        size -= piece;
        if (size == 0) {
            return true;
        }
    }
}

}  // namespace

bool BandDeflater::deflate_band(Band &band, Scratch &scratch, const BandLayout &layout) {
    z_stream &stream = scratch.stream;
    band.deflated_size = 0;
    band.adler = static_cast<uint32_t>(adler32(0, nullptr, 0));
    band.filtered_bytes = 0;
    band.failure = nullptr;
    // Drops the window of whichever band this stream did before, so that no match reaches back
    // into bytes that don't precede this band in the joined stream.
    if (deflateReset(&stream) != Z_OK) {
        band.failure = "zlib could not start a band";
        return false;
    }
    const size_t n = layout.row_bytes;
    for (uint32_t y = 0; y < band.count; ++y) {
        const uint8_t *above = band.rows.data() + y * n;
        const uint8_t *row = above + n;
        const uint8_t *filtered = scratch.filtered.data();
        if (layout.filter == RowFilter::search) {
            // Each filter in turn; the first with the least sum wins.
            uint64_t best_sum = UINT64_MAX - 1;
            for (uint8_t type = 0; type < kFilterCount; ++type) {
                uint8_t *candidate = scratch.filtered.data() + type * (n + 1);
                // best_sum starts one below UINT64_MAX because that value itself makes filter_row
                // skip the sum. Each candidate has its own part of the buffer, so the winner is
                // ready to deflate with no second run.
                const uint64_t sum = filter_row(type, row, above, n, layout.pixel_bytes, candidate, best_sum);
                if (sum < best_sum) {
                    best_sum = sum;
                    filtered = candidate;
                }
            }
        } else {
            filter_row(filter_type(layout.filter), row, above, n, layout.pixel_bytes, scratch.filtered.data(),
                       UINT64_MAX);
        }
        const bool band_ends = y + 1 == band.count;
        // The full flush ends the band on a byte boundary, so the next band's bytes can follow
        // directly; Z_FINISH marks the end of the whole stream.
        const int flush = !band_ends ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_FULL_FLUSH;
        // adler32's count is unsigned int too.
        for (size_t at = 0; at < n + 1; at += kMaxPiece) {
            band.adler = static_cast<uint32_t>(
                adler32(band.adler, filtered + at, static_cast<uInt>(std::min(n + 1 - at, kMaxPiece))));
        }
        band.filtered_bytes += n + 1;
        if (!deflate_bytes(stream, filtered, n + 1, flush, band.deflated, band.deflated_size)) {
            band.failure = "out of memory";
            return false;
        }
    }
    return true;
}

bool BandDeflater::add_row(const uint8_t *row) {
    if (failed_) {
        return false;
    }
    Band &band = *bands_[filling_];
    uint8_t *into = band.rows.data() + (band.count + 1) * layout_.row_bytes;
    if (layout_.swap_16) {
        for (size_t i = 0; i + 1 < layout_.row_bytes; i += 2) {
            into[i] = row[i + 1];
            into[i + 1] = row[i];
        }
    } else {
        memcpy(into, row, layout_.row_bytes);
    }
    ++band.count;
    ++rows_added_;
    if (band.count < rows_per_band_ && !last_row_added()) {
        return true;
    }

    band.last = last_row_added();
    if (workers_.empty()) {
        deflate_band(band, *scratch_[0], layout_);
        band.state = Band::State::done;
    } else {
        {
            const std::lock_guard lock(mutex_);
            band.state = Band::State::queued;
            queue_.push_back(&band);
        }
        queued_.notify_one();
    }
    // The last band's slot becomes free only after it and the ones before it are sent, so a true
    // result here means the stream is complete.
    if (band.last) {
        return send_until_free(filling_);
    }
    const size_t next = (filling_ + 1) % bands_.size();
    if (!send_until_free(next)) {
        return false;
    }
    Band &next_band = *bands_[next];
    // The rows stay in place once deflated, so the last one is still here.
    memmove(next_band.rows.data(), band.rows.data() + band.count * layout_.row_bytes, layout_.row_bytes);
    // With a single slot next_band is band itself, so the count is reset after the copy above has
    // used it.
    next_band.count = 0;
    next_band.state = Band::State::filling;
    filling_ = next;
    return true;
}

bool BandDeflater::send_until_free(size_t slot) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (bands_[next_sent_]->state == Band::State::done) {
            Band &band = *bands_[next_sent_];
            // Workers can take and finish bands while the sink runs; none of them touches a band
            // that is done.
            lock.unlock();
            const bool sent = send(band);
            lock.lock();
            band.state = Band::State::free;
            next_sent_ = (next_sent_ + 1) % bands_.size();
            if (!sent) {
                failed_ = true;
                return false;
            }
        }
        if (bands_[slot]->state == Band::State::free) {
            return true;
        }
        done_.wait(lock);
    }
}

bool BandDeflater::send(Band &band) {
    if (band.failure != nullptr) {
        error_ = band.failure;
        return false;
    }
    const std::array<uint8_t, 2> header = zlib_header(layout_.level);
    // Joins the checksums in stream order without reading the bytes again. For the last band the
    // result covers every band, as the trailer needs.
    adler_ = static_cast<uint32_t>(adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.filtered_bytes)));
    const std::array<uint8_t, 4> trailer = {static_cast<uint8_t>(adler_ >> 24), static_cast<uint8_t>(adler_ >> 16),
                                            static_cast<uint8_t>(adler_ >> 8), static_cast<uint8_t>(adler_)};
    // The spans point into the band and at local arrays, so the sink must use the bytes before it
    // returns.
    Piece piece{{}, {band.deflated.data(), band.deflated_size}, {}};
    if (!header_sent_) {
        piece.header = header;
    }
    if (band.last) {
        piece.trailer = trailer;
    }
    if (!sink_(piece)) {
        return false;
    }
    header_sent_ = true;
    return true;
}

}  // namespace tintwarden::cli
