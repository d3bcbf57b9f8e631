#include "scoring/palette_counter.h"

#include <string.h>

#include <algorithm>
#include <system_error>

namespace tintwarden::cli {

namespace {

// Rows of about this many bytes make a band (at least one row): enough that
// handing a band over costs little beside counting it, few enough that the
// bands waiting stay small.
constexpr size_t kBandBytes = size_t{256} << 10;
// Bands handed over and not yet counted, for each counting thread.
constexpr size_t kWaitingPerThread = 2;

}  // namespace

PaletteCounter::PaletteCounter(size_t width, sim::PixelLayout layout, size_t threads)
    : width_(width),
      layout_(layout),
      row_bytes_(width * sim::pixel_bytes(layout)),
      band_rows_(std::max<size_t>(1, kBandBytes / std::max<size_t>(1, row_bytes_))),
      threads_(std::max<size_t>(1, threads)) {}

PaletteCounter::~PaletteCounter() {
    // Given up on: the bands not yet counted are dropped.
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.clear();
    }
    stop();
}

void PaletteCounter::add_row(const uint8_t *row) {
    if (threads_ == 1) {
        counts_.add_row(row, width_, layout_);
        return;
    }
    if (row_bytes_ == 0) {
        return;
    }
    if (!filling_) {
        filling_ = fresh_band();
    } else if (filling_->rows == band_rows_) {
        // The full band's row below is this one, and the next band's row
        // above is its last.
        std::unique_ptr<Band> next = fresh_band();
        memcpy(row_of(*filling_, band_rows_ + 1), row, row_bytes_);
        filling_->has_below = true;
        memcpy(row_of(*next, 0), row_of(*filling_, band_rows_), row_bytes_);
        next->has_above = true;
        submit(std::move(filling_));
        filling_ = std::move(next);
    }
    memcpy(row_of(*filling_, filling_->rows + 1), row, row_bytes_);
    ++filling_->rows;
}

const sim::PaletteBuilder &PaletteCounter::finish() {
    if (filling_) {
        if (workers_.empty() && !filling_->has_above) {
            // The whole image in one band: no thread is worth starting.
            count(counts_, *filling_);
        } else {
            submit(std::move(filling_));
        }
        filling_.reset();
    }
    stop();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    for (const std::unique_ptr<sim::PaletteBuilder> &builder : builders_) {
        counts_.merge(*builder);
    }
    builders_.clear();
    return counts_;
}

std::unique_ptr<PaletteCounter::Band> PaletteCounter::fresh_band() {
    std::unique_ptr<Band> band;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            band = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!band) {
        band = std::make_unique<Band>();
        band->bytes.resize((band_rows_ + 2) * row_bytes_);
    }
    band->has_above = false;
    band->rows = 0;
    band->has_below = false;
    return band;
}

void PaletteCounter::submit(std::unique_ptr<Band> band) {
    // The caller hands the rows over; the others count.
    const size_t counting = threads_ - 1;
    if (!started_) {
        started_ = true;
        builders_.reserve(counting);
        workers_.reserve(counting);
        // Every band there will be: those waiting or counted, the one
        // filling and the next; a thread putting one back allocates nothing.
        spare_.reserve(kWaitingPerThread * counting + 2);
    }
    // One thread more, with a builder of its own, while every thread has
    // a band, so that a small image starts few.
    size_t busy = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        busy = in_flight_;
    }
    if (workers_.size() < counting && busy >= workers_.size() && !start_refused_) {
        builders_.push_back(std::make_unique<sim::PaletteBuilder>());
        sim::PaletteBuilder *builder = builders_.back().get();
        try {
            workers_.emplace_back([this, builder] { work(*builder); });
        } catch (const std::system_error &) {
            // The threads started count it all.
            builders_.pop_back();
            start_refused_ = true;
        }
    }
    if (workers_.empty()) {
        count(counts_, *band);
        const std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(band));
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return in_flight_ < kWaitingPerThread * workers_.size(); });
    waiting_.push_back(std::move(band));
    ++in_flight_;
    changed_.notify_all();
}

void PaletteCounter::count(sim::PaletteBuilder &builder, Band &band) const {
    std::vector<const uint8_t *> rows(band.rows);
    for (size_t r = 0; r < band.rows; ++r) {
        rows[r] = row_of(band, r + 1);
    }
    const uint8_t *above = band.has_above ? row_of(band, 0) : nullptr;
    const uint8_t *below = band.has_below ? row_of(band, band.rows + 1) : nullptr;
    builder.add_band(above, rows, below, width_, layout_);
}

void PaletteCounter::work(sim::PaletteBuilder &builder) {
    for (;;) {
        std::unique_ptr<Band> band;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !waiting_.empty() || closing_; });
            if (waiting_.empty()) {
                return;
            }
            band = std::move(waiting_.front());
            waiting_.pop_front();
        }
        std::exception_ptr failed;
        try {
            count(builder, *band);
        } catch (...) {
            failed = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed && !failure_) {
            failure_ = failed;
        }
        spare_.push_back(std::move(band));
        --in_flight_;
        changed_.notify_all();
    }
}

void PaletteCounter::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread &worker : workers_) {
        worker.join();
    }
    workers_.clear();
}

}  // namespace tintwarden::cli
