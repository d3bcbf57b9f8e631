#include "io/png_rows.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tintwarden::cli {

namespace {

// Reading ahead holds about this much, from 2 to kMostRowsAhead rows: a
// few rows are enough to keep the reading thread busy.
constexpr size_t kBytesAhead = size_t{1} << 20;
constexpr size_t kMostRowsAhead = 64;

RowsRead read_in_turn(ImageReader &reader, const std::function<bool(uint8_t *row)> &take) {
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

// A ring of rows between the reading thread, which fills them in order,
// and the taking one, which empties them in the same order.
class RowRing {
public:
    RowRing(size_t row_bytes, uint32_t height)
        : row_bytes_(row_bytes),
          slots_(std::clamp<size_t>(kBytesAhead / row_bytes, 2, kMostRowsAhead)),
          height_(height),
          pixels_(slots_ * row_bytes) {}

    // The reading thread: every row, then the end of the file.
    void read(ImageReader &reader) {
        for (uint32_t y = 0; y < height_; ++y) {
            {
                std::unique_lock lock(mutex_);
                space_.wait(lock, [&] { return stopped_ || read_ - taken_ < slots_; });
                if (stopped_) {
                    return;
                }
            }
            const uint8_t *got = reader.next_row();
            if (got != nullptr) {
                memcpy(row(y), got, row_bytes_);
            }
            const std::lock_guard lock(mutex_);
            if (got == nullptr) {
                result_ = RowsRead::unreadable;
                finished_ = true;
                rows_.notify_one();
                return;
            }
            ++read_;
            rows_.notify_one();
        }
        const bool ended = reader.read_end();
        const std::lock_guard lock(mutex_);
        result_ = ended ? RowsRead::done : RowsRead::unreadable;
        finished_ = true;
        rows_.notify_one();
    }

    // The taking thread: the next row, or nullptr when reading failed.
    uint8_t *next(uint32_t y) {
        std::unique_lock lock(mutex_);
        rows_.wait(lock, [&] { return read_ > y || finished_; });
        return read_ > y ? row(y) : nullptr;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            ++taken_;
        }
        space_.notify_one();
    }
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        space_.notify_one();
    }
    // Once the reading thread is joined.
    RowsRead result() const { return result_; }

private:
    uint8_t *row(uint32_t y) { return pixels_.data() + (y % slots_) * row_bytes_; }

    size_t row_bytes_;
    size_t slots_;
    uint32_t height_;
    std::vector<uint8_t> pixels_;
    std::mutex mutex_;
    std::condition_variable space_;
    std::condition_variable rows_;
    uint32_t read_ = 0;
    uint32_t taken_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
    RowsRead result_ = RowsRead::unreadable;
};

}  // namespace

RowsRead read_png_rows(ImageReader &reader, Reading reading, const std::function<bool(uint8_t *row)> &take) {
    const PngImage &image = reader.image();
    if (reading == Reading::in_turn || reader.whole_at_once()) {
        return read_in_turn(reader, take);
    }
    RowRing ring(reader.row_bytes(), image.height);
    std::thread reading_thread;
    try {
        reading_thread = std::thread([&] { ring.read(reader); });
    } catch (const std::system_error &) {
        return read_in_turn(reader, take);
    }
    RowsRead result = RowsRead::done;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t *row = ring.next(y);
        if (row == nullptr) {
            break;  // the reading thread says why
        }
        if (!take(row)) {
            result = RowsRead::stopped;
            ring.stop();
            break;
        }
        ring.release();
    }
    reading_thread.join();
    return result == RowsRead::stopped ? result : ring.result();
}

}  // namespace tintwarden::cli
