/*
 * Runs every input through its own transform and writes the result, several files at once. The
 * options become a list of jobs, and workers take one each through transform_file, which reads the
 * header, lets the transform look and begin, opens the output and then writes the rows. Rows held
 * by the look are transformed in parallel and written in order; otherwise they stream from the
 * reader, which is opened afresh if the look used up the first. A failure ends only its own file:
 * it is reported through the shared Progress and remembered for the exit status.
 */
#include "io/image_pipeline.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "cli/workers.h"
#include "io/band_deflater.h"
#include "io/image_file.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/png_rows.h"
#include "io/progress.h"
#include "io/standard_stream.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

namespace {

struct ImageJob {
    std::string input;
    std::string output;
};

struct PipelineSettings {
    ReadSettings read;
    std::optional<ImageFormat> format;
    int level;
    int quality;
    // Each file's share of the threads.
    size_t threads;
    // The limit given to FirstLook; with 0 no rows are held, and an image that was looked at is
    // read again.
    size_t held_row_bytes;
};

// Transforms the rows held by look on up to threads threads; false when a
// row could not be done.
bool transform_held_rows(FirstLook &look, uint32_t height, size_t threads, PixelTransform &transform) {
    const size_t rows_each = band_rows(look.row_bytes());
    // Rounded up, so that a shorter last band is counted: 100 rows in bands of 32 make (100 + 31)
    // / 32 = 4 bands, the last of rows 96 to 99.
    const size_t bands = (height + rows_each - 1) / rows_each;
    std::atomic<bool> done{true};
    run_on_workers(bands, threads, [&](size_t band) {
        const size_t end = std::min<size_t>((band + 1) * rows_each, height);
        // Once a row fails, the other bands stop at their next row.
        for (size_t y = band * rows_each; y < end && done; ++y) {
            if (!transform.transform_row(look.row(static_cast<uint32_t>(y)))) {
                done = false;
            }
        }
    });
    return done;
}

// Reads, transforms and writes one file; reports its failure and returns
// false.
bool transform_file(const ImageJob &job, const PipelineSettings &settings, const PixelTransformMaker &make_transform,
                    const Console &console, Progress &progress) {
    // Lets every step below report and leave in one return statement.
    auto failed = [&](const std::string &name, const std::string &reason) {
        progress.report(name, reason);
        return false;
    };

    InputFile input(job.input, console.in);
    if (!input.open("rb")) {
        return failed(input.name(), input.error());
    }
    const OpenedReader opened = open_image_reader(input.file(), settings.read);
    ImageReader &reader = *opened.reader;
    if (!reader.read_header()) {
        return failed(input.name(), reader.error());
    }

    // A copy, which begin may change while the reader's own image stays as read.
    PngImage image = reader.image();
    const std::unique_ptr<PixelTransform> transform = make_transform(job.input);
    // With a thread to spare, one reads ahead and the rest deflate.
    const Reading reading = settings.threads > 1 ? Reading::ahead : Reading::in_turn;
    FirstLook look(reader, reading, settings.held_row_bytes, settings.threads);
    if (!transform->look(image, look)) {
        return failed(input.name(), transform->error());
    }
    if (!transform->begin(image)) {
        return failed(input.name(), transform->error());
    }
    if (!transform->warning().empty()) {
        progress.report(input.name(), "warning: " + transform->warning());
    }

    // Opened only now, so that an input refused by its header, the look or begin never gets as far
    // as the output.
    OutputFile output(job.output, console.out);
    if (!output.open()) {
        return failed(output.name(), output.error());
    }
    // --format, else the output's extension, else the input's format.
    const ImageFormat format = settings.format.value_or(format_for_name(job.output).value_or(opened.format));
    // One thread is left for reading ahead: 8 threads give the writer 7, and 1 still gives it 1.
    // threads must be at least 1, as 0 - 1 would wrap round to a huge count.
    const std::unique_ptr<ImageWriter> made_writer = make_image_writer(
        output.file(), {format, settings.level, std::max<size_t>(settings.threads - 1, 1), settings.quality});
    ImageWriter &writer = *made_writer;
    if (!writer.begin(image)) {
        return failed(output.name(), writer.error());
    }

    if (look.held()) {
        // Rows may be done in any order here, as none is written until all are done.
        if (!transform_held_rows(look, image.height, settings.threads, *transform)) {
            return failed(input.name(), transform->error());
        }
        for (uint32_t y = 0; y < image.height; ++y) {
            if (!writer.write_row(look.row(y))) {
                return failed(output.name(), writer.error());
            }
            progress.add_pixels(image.width);
        }
    } else {
        // The rows looked at and not held are read again.
        std::optional<OpenedReader> again;
        // The look has taken the first reader to the end of the file, so a new one starts from the
        // beginning. Standard input from a pipe cannot seek and fails here.
        if (look.was_read()) {
            if (fseek(input.file(), 0, SEEK_SET) != 0) {
                return failed(input.name(), std::string("cannot read it again: ") + strerror(errno));
            }
            again.emplace(open_image_reader(input.file(), settings.read));
            if (!again->reader->read_header()) {
                return failed(input.name(), again->reader->error());
            }
        }
        ImageReader &rows_from = again ? *again->reader : reader;
        // Tells the two reasons for stopping apart: it stays true when the transform fails and
        // turns false when the write does, so that the right name and error are reported.
        bool written = true;
        const RowsRead read = read_png_rows(rows_from, reading, [&](uint8_t *row) {
            if (!transform->transform_row(row)) {
                return false;
            }
            written = writer.write_row(row);
            progress.add_pixels(image.width);
            return written;
        });
        if (read == RowsRead::unreadable) {
            return failed(input.name(), rows_from.error());
        }
        if (read == RowsRead::stopped) {
            return written ? failed(input.name(), transform->error()) : failed(output.name(), writer.error());
        }
    }
    if (!reader.dropped_chunks().empty()) {
        progress.report(input.name(), "warning: chunks left out: " + reader.dropped_chunks());
    }
    // The chunks come from the reader and not from the copy in image, which was made before the
    // rows were read: a PNG file's last chunks join only at read_end.
    if (!writer.finish(reader.image().chunks)) {
        return failed(output.name(), writer.error());
    }
    // The last step, so that every failure above returns with the output uncommitted.
    if (!output.commit()) {
        return failed(output.name(), output.error());
    }
    return true;
}

// Running out of memory fails this one file and not the whole run. The files and readers of
// transform_file are already closed by their destructors when the message is reported.
bool transform_file_or_report(const ImageJob &job, const PipelineSettings &settings,
                              const PixelTransformMaker &make_transform, const Console &console, Progress &progress) {
    try {
        return transform_file(job, settings, make_transform, console, progress);
    } catch (const std::bad_alloc &) {
        progress.report(input_name(job.input), "out of memory");
        return false;
    }
}

std::vector<ImageJob> image_jobs(const Options &options) {
    std::vector<ImageJob> jobs;
    // Without a folder there is one output, so only the first operand is used.
    if (options.output_dir.empty()) {
        jobs.push_back({options.operands.at(0), options.output});
        return jobs;
    }
    std::ranges::transform(options.operands, std::back_inserter(jobs), [&](const std::string &input) {
        return ImageJob{input, output_in_folder(options.output_dir, input)};
    });
    return jobs;
}

// Checks once, before any file is read, what would fail every output: a
// folder for -o that is missing or is no folder, an output that is one.
bool check_outputs(const Options &options, FILE *err) {
    struct stat status {};
    if (!options.output_dir.empty()) {
        if (stat(options.output_dir.c_str(), &status) != 0) {
            print_failure(err, options.output_dir, std::string("cannot write into it: ") + strerror(errno));
            return false;
        }
        if (!S_ISDIR(status.st_mode)) {
            print_failure(err, options.output_dir, "not a folder");
            // An output that does not exist yet makes stat fail, which is no error here.
            return false;
        }
    } else if (!is_standard_stream(options.output) && stat(options.output.c_str(), &status) == 0 &&
               S_ISDIR(status.st_mode)) {
        print_failure(err, options.output, "is a folder; to write into it use -o " + options.output);
        return false;
    }
    return true;
}

}  // namespace

ExitStatus run_image_pipeline(const Options &options, const Console &console,
                              const PixelTransformMaker &make_transform, size_t held_row_bytes) {
    const std::vector<ImageJob> jobs = image_jobs(options);
    // A thread option of 0 means as many as there are cores; share_threads splits them between the
    // files done at once and the work inside each.
    const ThreadShare share = share_threads(options.threads != 0 ? options.threads : core_count(), options.jobs,
                                            jobs.size());
    const PipelineSettings settings{
        {options.max_pixels, options.strip ? ChunkPolicy::colours_only : ChunkPolicy::keep_safe},
        options.format,
        options.level,
        options.quality,
        share.threads_each,
        held_row_bytes,
    };
    if (!check_outputs(options, console.err)) {
        return ExitStatus::failure;
    }
    const bool several = !options.output_dir.empty();
    Progress progress(console.err, jobs.size(), several && isatty(fileno(console.err)) != 0);

    // Written by several workers at once, hence atomic; it only ever goes from true to false.
    std::atomic<bool> all_done{true};
    const auto each = [&](size_t i) {
        if (!transform_file_or_report(jobs[i], settings, make_transform, console, progress)) {
            all_done = false;
        }
        // A failed file counts as done too.
        progress.file_done();
    };
    // On a terminal the calling thread keeps the progress line; elsewhere
    // it takes files like the others.
    if (progress.shown()) {
        run_on_workers(jobs.size(), share.jobs_at_once, each, [&progress] { progress.show_until_done(); });
    } else {
        run_on_workers(jobs.size(), share.jobs_at_once, each);
        progress.show_until_done();
    }
    return all_done ? ExitStatus::success : ExitStatus::failure;
}

}  // namespace tintwarden::cli
