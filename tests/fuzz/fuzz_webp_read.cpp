// Fuzzes reading WebP files through the command's own code.  For both
// chunk policies the file is
// - decoded by WebpReader, row by row, with a limit of 1 << 16 pixels, and
// - recoloured by the image command in-process, standard input and output
//   in memory, written as WebP (the input's format) with a filter chosen
//   from the input, keeping the chunks or with --strip at strength 0.
// It is also simulated, which hands an embedded ICC profile to Little CMS.
// Whatever the bytes, nothing may crash, leak, hang or trip a sanitizer.
// A file that WebpReader reads whole must pass through the image command,
// and one it refuses must fail with one line naming standard input.  The
// output must read back as an image of the same size and kind, keeping the
// profile (an alpha channel opaque throughout may be left out), and with
// --strip only the profile; at strength 0 a lossless input's pixels must
// come back the same.  simulate may refuse a file
// that WebpReader reads, for its profile, with one message and no output.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "io/webp_file.h"
#include "text/filter_names.h"

namespace {

using tintwarden::cli::ChunkPolicy;
using tintwarden::cli::ExitStatus;
using tintwarden::cli::WebpReader;
using tintwarden::cli::PngImage;

constexpr uint64_t kMaxPixels = uint64_t{1} << 16;

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
    (void)fprintf(stderr, "fuzz_webp_read: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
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

// cppcheck takes the members as unused: they are read through std::optional.
struct Decoded {
    // cppcheck-suppress unusedStructMember
    PngImage image;
    // cppcheck-suppress unusedStructMember
    std::vector<uint8_t> pixels;
};

// The image as WebpReader reads it whole; nullopt when it refused the file.
std::optional<Decoded> decode(std::vector<uint8_t> &bytes, ChunkPolicy policy) {
    FILE *file = open_bytes(bytes);
    expect(file != nullptr, "cannot open the bytes as a stream");
    std::optional<Decoded> image;
    {
        std::vector<uint8_t> pixels;
        WebpReader reader(file, {kMaxPixels, policy}, {});
        bool read = reader.read_header();
        if (read) {
            expect(uint64_t{reader.image().width} * reader.image().height <= kMaxPixels,
                   "WebpReader passed an image above max_pixels");
            for (uint32_t y = 0; read && y < reader.image().height; ++y) {
                const uint8_t *row = reader.next_row();
                read = row != nullptr;
                if (read) {
                    pixels.insert(pixels.end(), row, row + reader.row_bytes());
                }
            }
            read = read && reader.read_end();
        }
        if (read) {
            image = Decoded{reader.image(), std::move(pixels)};
        } else {
            expect(reader.error()[0] != '\0', "WebpReader failed without a message");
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

void check_image(std::vector<uint8_t> &input, const std::optional<Decoded> &decoded, bool strip, uint32_t filter) {
    tintwarden::cli::Options options;
    options.command = tintwarden::cli::Command::image;
    options.filter = filter;
    options.strip = strip;
    options.strength = strip ? 0.0 : 1.0;
    const Run run = run_piped(input, options);
    if (!decoded) {
        expect(run.status == ExitStatus::failure, "the command passed a file WebpReader refused");
        expect(one_line_about_standard_input(run.err), "the message of a refused file", run.err);
        return;
    }
    expect(run.status == ExitStatus::success && run.err.empty(), "the command failed on a file WebpReader reads",
           run.err);
    const PngImage *want = &decoded->image;
    std::vector<uint8_t> output(run.out.begin(), run.out.end());
    const std::optional<Decoded> read_back = decode(output, ChunkPolicy::keep_safe);
    expect(read_back.has_value(), "the command's output does not read back");
    const PngImage *got = &read_back->image;
    // libwebp leaves out an alpha channel that is opaque throughout.
    bool opaque = want->color_type == tintwarden::cli::PngColorType::rgb_alpha;
    for (size_t i = 3; opaque && i < decoded->pixels.size(); i += 4) {
        opaque = decoded->pixels[i] == 255;
    }
    expect(got->width == want->width && got->height == want->height &&
               (got->color_type == want->color_type || (opaque && got->color_type == tintwarden::cli::PngColorType::rgb)),
           "the output is another kind of image");
    expect(got->icc_profile == want->icc_profile, "the output's profile differs");
    if (strip) {
        expect(got->exif.empty() && got->xmp.empty(), "--strip kept a chunk");
        expect(want->lossy || got->color_type != want->color_type || read_back->pixels == decoded->pixels,
               "strength 0 changed a lossless image's pixels");
    } else {
        expect(got->exif == want->exif && got->xmp == want->xmp, "the output's EXIF data or XMP differs");
    }
}

void check_simulate(std::vector<uint8_t> &input, const std::optional<Decoded> &want, uint32_t choice) {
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
    const std::optional<Decoded> got = decode(output, ChunkPolicy::keep_safe);
    expect(got && got->image.width == want->image.width && got->image.height == want->image.height,
           "simulate's output does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    const uint32_t sum = std::accumulate(input.begin(), input.end(), uint32_t{0},
                                         [](uint32_t total, uint8_t byte) { return total * 31 + byte; });
    const std::optional<Decoded> kept = decode(input, ChunkPolicy::keep_safe);
    const std::optional<Decoded> colours = decode(input, ChunkPolicy::colours_only);
    expect(kept.has_value() == colours.has_value(), "the chunk policy decides whether a file reads");
    // The command tells the format from the bytes: only what starts as a
    // WebP file goes to it, so that each harness fuzzes its own reader.
    if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0) {
        check_image(input, kept, false, sum % tintwarden::cli::kFilterNames.size());
        check_image(input, colours, true, sum % tintwarden::cli::kFilterNames.size());
        check_simulate(input, kept, sum / 7);
    }
    return 0;
}
