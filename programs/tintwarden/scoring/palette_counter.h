// An image's pixels counted for its palette on several threads: the rows
// are copied into bands as they come, and each full band, with the rows
// next to it, is counted by whichever thread is free, into a builder of
// its own; the builders are joined at the end.  The counts are those of one
// builder taking every row in turn, whatever the threads.
#ifndef TINTWARDEN_SCORING_PALETTE_COUNTER_H
#define TINTWARDEN_SCORING_PALETTE_COUNTER_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <tintwarden/sim/palette.h>

namespace tintwarden::cli {

class PaletteCounter {
public:
    // threads: how many count, the caller's among them, which hands the
    // rows over; with 1 (or 0) the calling thread counts, row by row.
    // Threads are started as the bands come, so a small image starts few.
    PaletteCounter(size_t width, sim::PixelLayout layout, size_t threads);
    ~PaletteCounter();
    PaletteCounter(const PaletteCounter &) = delete;
    PaletteCounter &operator=(const PaletteCounter &) = delete;

    // The next row, top to bottom; none after finish().
    void add_row(const uint8_t *row);
    // The counts once every row is added.  Rethrows a counting thread's
    // failure (out of memory).  Dropped unfinished, the counter stops its
    // threads without counting what is left.
    const sim::PaletteBuilder &finish();

private:
    // Rows of a band: the row above it, then its own, then the row below;
    // the first and last only when there is one.
    struct Band {
        std::vector<uint8_t> bytes;
        bool has_above = false;
        size_t rows = 0;
        bool has_below = false;
    };

    uint8_t *row_of(Band &band, size_t slot) const { return band.bytes.data() + slot * row_bytes_; }
    std::unique_ptr<Band> fresh_band();
    void submit(std::unique_ptr<Band> band);
    void count(sim::PaletteBuilder &builder, Band &band) const;
    void work(sim::PaletteBuilder &builder);
    void stop();

    size_t width_;
    sim::PixelLayout layout_;
    size_t row_bytes_;
    size_t band_rows_;
    size_t threads_;
    // The counts of the calling thread: row by row on one thread, else of
    // an image of one band or of bands no thread could be started for;
    // the joined counts at the end.
    sim::PaletteBuilder counts_;
    std::unique_ptr<Band> filling_;
    // The counting threads' builders and the threads, started as needed.
    std::vector<std::unique_ptr<sim::PaletteBuilder>> builders_;
    std::vector<std::thread> workers_;
    bool started_ = false;
    bool start_refused_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Band>> waiting_;
    std::vector<std::unique_ptr<Band>> spare_;
    size_t in_flight_ = 0;
    bool closing_ = false;
    std::exception_ptr failure_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_SCORING_PALETTE_COUNTER_H
