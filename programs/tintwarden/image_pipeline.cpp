/*
 * Runs a pixel transform over PNG files, on several threads where there are several files.
 * run_image_pipeline checks the outputs, makes a job for each file and lets its workers draw job
 * numbers from a shared counter. Each job passes through transform_file, which takes the rows from
 * reader to transform to writer and commits the output last. The workers share one Progress, whose
 * mutex guards the messages and the count of finished files. rgb_row_layout and change_background
 * serve transforms that work on RGB pixels.
 */
#include "image_pipeline.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "output_file.h"

namespace tintwarden::cli {

namespace {

// An input of "-" stands for standard input.
struct ImageJob {
    std::string input;
    std::string output;
};

struct PipelineSettings {
    ReadSettings read;
    int level;
};

// Messages from every worker, and on a terminal a progress line kept below
// them: files done and megapixels a second.
class Progress {
public:
    Progress(FILE *err, size_t files, bool shown)
        : err_(err), files_(files), shown_(shown), start_(std::chrono::steady_clock::now()) {}

    bool shown() const { return shown_; }

    // Relaxed order is enough: the sum is only shown, and no other data depends on when it is
    // seen.
    void add_pixels(uint64_t pixels) { pixels_.fetch_add(pixels, std::memory_order_relaxed); }

    // Must be called once for each job, failed ones too, or show_until_done never returns. The
    // count changes under the mutex, so the waiting thread cannot miss the change between its test
    // and its wait.
    void file_done() {
        const std::lock_guard lock(mutex_);
        ++done_;
        changed_.notify_one();
    }

    // On a terminal the message first wipes the progress line and takes its place, then a fresh
    // one is drawn below. The lock keeps the messages of two workers from mixing.
    void report(const std::string &name, const std::string &reason) {
        const std::lock_guard lock(mutex_);
        (void)fprintf(err_, "%stintwarden: %s: %s\n", shown_ ? "\r\033[K" : "", name.c_str(), reason.c_str());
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
            // Waiting releases the mutex, so workers can report meanwhile. The time limit
            // refreshes the speed during a long file, and a wake without cause does no more than
            // redraw the line.
            changed_.wait_for(lock, std::chrono::milliseconds(200));
        }
        if (shown_) {
            draw();
            (void)fputc('\n', err_);
        }
    }

private:
    // The caller must hold mutex_, since done_ is read here and the line shares err_ with the
    // messages. 30,000,000 pixels after 2 seconds show as 15.0 megapixels/s; with no time elapsed
    // the speed is given as 0.0.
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

// Reads, transforms and writes one file; reports its failure and returns
// false.
bool transform_file(const ImageJob &job, const PipelineSettings &settings, const PixelTransformMaker &make_transform,
                    const Console &console, Progress &progress) {
    const std::string input_name = job.input == "-" ? "standard input" : job.input;
    // Returns false so that each early exit can report and leave in one statement. The name is a
    // parameter because a failure may belong to the input or to the output.
    auto failed = [&](const std::string &name, const std::string &reason) {
        progress.report(name, reason);
        return false;
    };

    FILE *owned_input = nullptr;
    if (job.input != "-") {
        owned_input = fopen(job.input.c_str(), "rb");
        if (owned_input == nullptr) {
            return failed(input_name, strerror(errno));
        }
    }
    // For standard input the pointer is null, and unique_ptr does not call its deleter on null, so
    // console.in stays open.
    const std::unique_ptr<FILE, int (*)(FILE *)> input_closer(owned_input, fclose);
    PngReader reader(owned_input != nullptr ? owned_input : console.in, settings.read);
    if (!reader.read_header()) {
        return failed(input_name, reader.error());
    }

    PngImage image = reader.image();
    const std::unique_ptr<PixelTransform> transform = make_transform();
    // The transform sees the image before the writer does, since writer.begin is given this same
    // object. The output is opened only after both the header and the transform were accepted.
    if (!transform->begin(image)) {
        return failed(input_name, transform->error());
    }
    if (!transform->warning().empty()) {
        progress.report(input_name, "warning: " + transform->warning());
    }

    OutputFile output(job.output, console.out);
    if (!output.open()) {
        return failed(output.name(), output.error());
    }
    RowWriter writer(output.file(), settings.level);
    if (!writer.begin(image)) {
        return failed(output.name(), writer.error());
    }

    // An interlaced file gives its rows only all at once; any other is
    // read, transformed and written one row at a time.
    const size_t held_rows = image.interlaced ? image.height : 1;
    // For rows of 12,000 bytes and a height of 3,000 this is 12,000 bytes in a plain file and
    // 36,000,000 in an interlaced one.
    std::vector<uint8_t> pixels(reader.row_bytes() * held_rows);
    std::vector<uint8_t *> rows(held_rows);
    for (size_t y = 0; y < held_rows; ++y) {
        rows[y] = pixels.data() + y * reader.row_bytes();
    }
    if (image.interlaced && !reader.read_image(rows)) {
        return failed(input_name, reader.error());
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        // A plain file reuses the one row buffer, so each row must be written before the next is
        // read over it.
        uint8_t *row = image.interlaced ? rows[y] : rows[0];
        if (!image.interlaced && !reader.read_row(row)) {
            return failed(input_name, reader.error());
        }
        if (!transform->transform_row(row)) {
            return failed(input_name, transform->error());
        }
        if (!writer.write_row(row)) {
            return failed(output.name(), writer.error());
        }
        progress.add_pixels(image.width);
    }
    // Has to come after the last row and before the chunks are used, because PNG allows chunks
    // behind the image data.
    if (!reader.read_end()) {
        return failed(input_name, reader.error());
    }
    if (!reader.dropped_chunks().empty()) {
        progress.report(input_name, "warning: chunks left out: " + reader.dropped_chunks());
    }
    // The chunks are asked of the reader again: image was taken before the rows and the end of the
    // file were read.
    if (!writer.finish(reader.image().chunks)) {
        return failed(output.name(), writer.error());
    }
    // The last step, so that a failure anywhere above returns without committing the output.
    if (!output.commit()) {
        return failed(output.name(), output.error());
    }
    return true;
}

bool transform_file_or_report(const ImageJob &job, const PipelineSettings &settings,
                              const PixelTransformMaker &make_transform, const Console &console, Progress &progress) {
    // An exception that leaves a thread's function ends the whole program. Caught here, a lack of
    // memory fails one file and the worker goes on to the next.
    try {
        return transform_file(job, settings, make_transform, console, progress);
    } catch (const std::bad_alloc &) {
        progress.report(job.input == "-" ? "standard input" : job.input, "out of memory");
        return false;
    }
}

// Checks once, before any file is read, what would fail every output: a
// folder for -o that is missing or is no folder, an output that is one.
bool check_outputs(const Options &options, FILE *err) {
    // A single output that does not exist yet makes stat fail and passes, as it is still to be
    // created; a folder for -o must exist already.
    struct stat status {};
    if (!options.output_dir.empty()) {
        const char *folder = options.output_dir.c_str();
        if (stat(folder, &status) != 0) {
            (void)fprintf(err, "tintwarden: %s: cannot write into it: %s\n", folder, strerror(errno));
            return false;
        }
        if (!S_ISDIR(status.st_mode)) {
            (void)fprintf(err, "tintwarden: %s: not a folder\n", folder);
            return false;
        }
    } else if (options.output != "-" && stat(options.output.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        (void)fprintf(err, "tintwarden: %s: is a folder; to write into it use -o %s\n", options.output.c_str(),
                      options.output.c_str());
        return false;
    }
    return true;
}

std::vector<ImageJob> image_jobs(const Options &options) {
    std::vector<ImageJob> jobs;
    if (options.output_dir.empty()) {
        // Without an output folder only the first operand is used, and at() throws if there is
        // none.
        jobs.push_back({options.operands.at(0), options.output});
        return jobs;
    }
    std::ranges::transform(options.operands, std::back_inserter(jobs), [&](const std::string &input) {
        return ImageJob{input, output_in_folder(options.output_dir, input)};
    });
    return jobs;
}

}  // namespace

// Grey and palette images give nullopt, as their rows do not hold RGB samples. PNG allows RGB only
// 8 or 16 bits a sample, so what is not deep is 8.
std::optional<sim::PixelLayout> rgb_row_layout(const PngImage &image) {
    const bool deep = image.bit_depth == 16;
    switch (image.color_type) {
        case PngColorType::rgb: return deep ? sim::PixelLayout::rgb16 : sim::PixelLayout::rgb8;
        case PngColorType::rgb_alpha: return deep ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgba8;
        default: return std::nullopt;
    }
}

// Lays the background colour out as one pixel of the image's own row layout, lets change work on
// it and stores the result back in the chunk. Having no RGB layout or no such chunk counts as
// success; false means that change failed.
bool change_background(PngImage &image, const std::function<bool(uint8_t *pixel)> &change) {
    const std::optional<sim::PixelLayout> layout = rgb_row_layout(image);
    if (!layout) {
        return true;
    }
    const bool deep = sim::is_16_bit(*layout);
    const size_t samples = sim::has_alpha(*layout) ? 4 : 3;
    for (PngChunk &chunk : image.chunks) {
        // For RGB images bKGD holds three samples of two bytes, even at 8 bits; a chunk of another
        // size is passed over.
        if (memcmp(chunk.name.data(), "bKGD", 4) != 0 || chunk.data.size() != 6) {
            continue;
        }
        // Eight bytes hold the largest pixel, four samples of 16 bits, and the alignment lets
        // change read them as uint16_t.
        alignas(2) std::array<uint8_t, 8> pixel{};
        for (size_t i = 0; i < samples; ++i) {
            const auto value =
                i < 3 ? static_cast<uint16_t>((chunk.data[2 * i] << 8) | chunk.data[2 * i + 1]) : uint16_t{0xffff};
            // The chunk is big-endian, the pixel in the machine's order: bytes 0x12 0x34 become
            // the number 0x1234. At 8 bits the low byte is kept, and the opaque alpha 0xffff
            // becomes 0xff.
            if (deep) {
                memcpy(pixel.data() + 2 * i, &value, 2);
            } else {
                pixel[i] = static_cast<uint8_t>(value);
            }
        }
        if (!change(pixel.data())) {
            return false;
        }
        // Only the colour goes back, since bKGD has no place for alpha. At 8 bits the high byte is
        // written as 0.
        for (size_t i = 0; i < 3; ++i) {
            uint16_t value = pixel[i];
            if (deep) {
                memcpy(&value, pixel.data() + 2 * i, 2);
            }
            chunk.data[2 * i] = static_cast<uint8_t>(value >> 8);
            chunk.data[2 * i + 1] = static_cast<uint8_t>(value);
        }
    }
    return true;
}

ExitStatus run_image_pipeline(const Options &options, const Console &console,
                              const PixelTransformMaker &make_transform) {
    const PipelineSettings settings{
        {options.max_pixels, options.strip ? ChunkPolicy::colours_only : ChunkPolicy::keep_safe},
        options.level,
    };
    if (!check_outputs(options, console.err)) {
        return ExitStatus::failure;
    }
    const std::vector<ImageJob> jobs = image_jobs(options);
    const bool several = !options.output_dir.empty();
    Progress progress(console.err, jobs.size(), several && isatty(fileno(console.err)) != 0);

    // hardware_concurrency may return 0 when the number is not known.
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    // More workers than files would find nothing to do: 8 cores and 3 files give 3 workers.
    const size_t workers = std::min<size_t>(options.jobs != 0 ? options.jobs : cores, jobs.size());
    std::atomic<size_t> next_job{0};
    std::atomic<bool> all_done{true};
    auto work = [&] {
        // The atomic increment gives each index to one worker only; an index past the end stops
        // the worker that drew it.
        for (size_t i = next_job++; i < jobs.size(); i = next_job++) {
            if (!transform_file_or_report(jobs[i], settings, make_transform, console, progress)) {
                // A failure is remembered for the exit status but does not keep the other files
                // from being done.
                all_done = false;
            }
            progress.file_done();
        }
    };
    // On a terminal the calling thread keeps the progress line; elsewhere
    // it takes files like the others.
    const bool caller_works = !progress.shown();
    std::vector<std::thread> threads;
    // A calling thread that works counts as one of the workers, so 4 workers then need only 3 new
    // threads.
    for (size_t i = caller_works ? 1 : 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // fewer threads do the same work
        }
    }
    // If no thread could be started, the caller must work even on a terminal, or the wait below
    // would never end.
    if (caller_works || threads.empty()) {
        work();
    }
    // Waits for files that other threads are still working on, also when the caller has run out of
    // jobs itself.
    progress.show_until_done();
    for (std::thread &thread : threads) {
        // The threads use locals of this function by reference, and destroying a thread that was
        // not joined would end the program.
        thread.join();
    }
    return all_done ? ExitStatus::success : ExitStatus::failure;
}

}  // namespace tintwarden::cli
