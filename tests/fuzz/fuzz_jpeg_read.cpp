// Fuzzes reading JPEG files through the command's own code.  For both
// marker policies the file is
// - decoded by JpegReader, row by row, with a limit of 1 << 16 pixels, and
// - recoloured by the image command in-process, standard input and output
//   in memory, written as JPEG (the input's format) with a filter chosen
//   from the input, keeping the markers or with --strip at strength 0.
// It is also simulated, which hands an embedded ICC profile to Little CMS.
// Whatever the bytes, nothing may crash, leak, hang or trip a sanitizer.
// A file that JpegReader reads whole must pass through the image command,
// and one it refuses must fail with one line naming standard input.  The
// output must read back as an image of the same size and kind, keeping the
// profile, and with --strip only the profile.  simulate may refuse a file
// that JpegReader reads, for its profile, with one message and no output.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "io/jpeg_file.h"
#include "text/filter_names.h"

namespace {

using tintwarden::cli::ChunkPolicy;
using tintwarden::cli::ExitStatus;
using tintwarden::cli::JpegReader;
using tintwarden::cli::PngImage;

constexpr uint64_t kMaxPixels = uint64_t{1} << 16;

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
    (void)fprintf(stderr, "fuzz_jpeg_read: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    abort();
}

void expect(bool ok, const char *what, const std::string &detail = "") {
    if (!ok) {
        fail(what, detail);
    }
}

// Bytes as a stream to read; null for no bytes, which fmemopen refuses.
FILE *open_bytes(std::vector<uint8_t> &bytes) {
    return bytes.empty() ? fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
}

// The image as JpegReader reads it whole; nullopt when it refused the file.
std::optional<PngImage> decode(std::vector<uint8_t> &bytes, ChunkPolicy policy) {
    FILE *file = open_bytes(bytes);
    expect(file != nullptr, "cannot open the bytes as a stream");
    std::optional<PngImage> image;
    {
        JpegReader reader(file, {kMaxPixels, policy}, {});
        bool read = reader.read_header();
        if (read) {
            expect(uint64_t{reader.image().width} * reader.image().height <= kMaxPixels,
                   "JpegReader passed an image above max_pixels");
            for (uint32_t y = 0; read && y < reader.image().height; ++y) {
                read = reader.next_row() != nullptr;
            }
            read = read && reader.read_end();
        }
        if (read) {
            image = reader.image();
        } else {
            expect(reader.error()[0] != '\0', "JpegReader failed without a message");
        }
    }
    (void)fclose(file);
    return image;
}

struct Run {
    ExitStatus status = ExitStatus::usage;
    std::string out;
    std::string err;
};

Run run_piped(std::vector<uint8_t> &bytes, tintwarden::cli::Options options) {
    options.operands = {"-"};
    options.output = "-";
    options.jobs = 1;
    options.max_pixels = kMaxPixels;
    char *out = nullptr;
    size_t out_size = 0;
    char *err = nullptr;
    size_t err_size = 0;
    const tintwarden::cli::Console console{open_bytes(bytes), open_memstream(&out, &out_size),
                                           open_memstream(&err, &err_size)};
    expect(console.in != nullptr && console.out != nullptr && console.err != nullptr, "cannot open the streams");
    Run run;
    run.status = tintwarden::cli::run_command(options, console);
    (void)fclose(console.in);
    (void)fclose(console.out);
    (void)fclose(console.err);
    run.out.assign(out, out_size);
    run.err.assign(err, err_size);
    free(out);
    free(err);
    return run;
}

bool one_line_about_standard_input(const std::string &err) {
    const std::string prefix = "tintwarden: standard input: ";
    return err.starts_with(prefix) && err.find('\n') == err.size() - 1;
}

void check_image(std::vector<uint8_t> &input, const std::optional<PngImage> &want, bool strip, uint32_t filter) {
    tintwarden::cli::Options options;
    options.command = tintwarden::cli::Command::image;
    options.filter = filter;
    options.strip = strip;
    options.strength = strip ? 0.0 : 1.0;
    const Run run = run_piped(input, options);
    if (!want) {
        expect(run.status == ExitStatus::failure, "the command passed a file JpegReader refused");
        expect(one_line_about_standard_input(run.err), "the message of a refused file", run.err);
        return;
    }
    expect(run.status == ExitStatus::success && run.err.empty(), "the command failed on a file JpegReader reads",
           run.err);
    std::vector<uint8_t> output(run.out.begin(), run.out.end());
    const std::optional<PngImage> got = decode(output, ChunkPolicy::keep_safe);
    expect(got.has_value(), "the command's output does not read back");
    expect(got->width == want->width && got->height == want->height && got->color_type == want->color_type,
           "the output is another kind of image");
    expect(got->icc_profile == want->icc_profile, "the output's profile differs");
    if (strip) {
        expect(got->exif.empty() && got->xmp.empty() && got->comments.empty(), "--strip kept a marker");
    } else {
        expect(got->exif == want->exif && got->xmp == want->xmp, "the output's EXIF data or XMP differs");
    }
}

void check_simulate(std::vector<uint8_t> &input, const std::optional<PngImage> &want, uint32_t choice) {
    tintwarden::cli::Options options;
    options.command = tintwarden::cli::Command::simulate;
    options.viewer = static_cast<tintwarden::sim::Viewer>(choice % 3);
    const Run run = run_piped(input, options);
    if (!want || run.status == ExitStatus::failure) {
        expect(run.status == ExitStatus::failure && run.out.empty(), "simulate wrote a file it failed on");
        expect(one_line_about_standard_input(run.err), "the message of a file simulate refused", run.err);
        return;
    }
    expect(run.status == ExitStatus::success, "simulate's exit status", run.err);
    std::vector<uint8_t> output(run.out.begin(), run.out.end());
    const std::optional<PngImage> got = decode(output, ChunkPolicy::keep_safe);
    expect(got && got->width == want->width && got->height == want->height, "simulate's output does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    const uint32_t sum = std::accumulate(input.begin(), input.end(), uint32_t{0},
                                         [](uint32_t total, uint8_t byte) { return total * 31 + byte; });
    const std::optional<PngImage> kept = decode(input, ChunkPolicy::keep_safe);
    const std::optional<PngImage> colours = decode(input, ChunkPolicy::colours_only);
    expect(kept.has_value() == colours.has_value(), "the marker policy decides whether a file reads");
    // The command tells the format from the bytes: only what starts as a
    // JPEG file goes to it, so that each harness fuzzes its own reader.
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        check_image(input, kept, false, sum % tintwarden::cli::kFilterNames.size());
        check_image(input, colours, true, sum % tintwarden::cli::kFilterNames.size());
        check_simulate(input, kept, sum / 7);
    }
    return 0;
}
