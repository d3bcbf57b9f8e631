// The image commands' messages from every worker, and on a terminal a
// progress line kept below them.
#ifndef TINTWARDEN_IO_PROGRESS_H
#define TINTWARDEN_IO_PROGRESS_H

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "text/terminal_text.h"

namespace tintwarden::cli {

// Messages from every worker, and on a terminal a progress line kept below
// them: files done and megapixels a second.
class Progress {
public:
    Progress(FILE *err, size_t files, bool shown)
        : err_(err), files_(files), shown_(shown), start_(std::chrono::steady_clock::now()) {}

    bool shown() const { return shown_; }

    void add_pixels(uint64_t pixels) { pixels_.fetch_add(pixels, std::memory_order_relaxed); }

    void file_done() {
        const std::lock_guard lock(mutex_);
        ++done_;
        changed_.notify_one();
    }

    void report(const std::string &name, const std::string &reason) {
        const std::lock_guard lock(mutex_);
        (void)fprintf(err_, "%stintwarden: %s: %s\n", shown_ ? "\r\033[K" : "", terminal_safe(name).c_str(),
                      terminal_safe(reason).c_str());
        if (shown_) {
            draw();
        }
    }

    // Redraws the line until every file is done, then ends it.
    void show_until_done() {
        std::unique_lock lock(mutex_);
        while (done_ < files_) {
            if (shown_) {
                draw();
            }
            changed_.wait_for(lock, std::chrono::milliseconds(200));
        }
        if (shown_) {
            draw();
            (void)fputc('\n', err_);
        }
    }

private:
    void draw() {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        const double megapixels = static_cast<double>(pixels_.load(std::memory_order_relaxed)) / 1e6;
        (void)fprintf(err_, "\r\033[Ktintwarden: %zu/%zu files, %.1f megapixels/s", done_, files_,
                      elapsed.count() > 0 ? megapixels / elapsed.count() : 0.0);
        (void)fflush(err_);
    }

    FILE *err_;
    size_t files_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<uint64_t> pixels_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t done_ = 0;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_PROGRESS_H
