// Fuzzes reading PNG files through the command's own code.  The input is a
// PNG file whose chunk CRCs the harness first mends, so that a change
// inside a chunk reaches libpng's parsing instead of stopping at the CRC
// check (the command's tests cover damaged CRCs).  For both chunk policies
// the file is then
// - decoded by PngReader, row by row, with a limit of 1 << 16 pixels, and
// - recoloured by the image command in-process, standard input and output
//   in memory: keeping the safe chunks at full strength with a filter
//   chosen from the input, keeping only the colour chunks at strength 0.
// It is also simulated by the simulate command, for a type and model chosen
// from the input, which reads its colour chunks: an embedded profile
// inflated and handed to Little CMS, gAMA and cHRM.
// Whatever the bytes, nothing may crash, leak, hang or trip a sanitizer.
// A file that PngReader reads whole must pass through the image command,
// and one it refuses must fail naming standard input and nothing else.  The
// command's output must read back whole as the same image, not interlaced,
// with the chunks of the policy in their places; at strength 0 with the
// same palette, pixels and chunk bytes.  simulate may refuse a file that
// PngReader reads, for its colour chunks, with one message and no output;
// what it writes must read back as the same kind of image, grey images
// with the same pixels.
//
// A saved crash input is the file before mending: run it through this
// harness (the replay binary takes files) rather than the command.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "text/filter_names.h"
#include "io/png_file.h"

namespace {

using tintwarden::cli::ChunkPolicy;
using tintwarden::cli::ExitStatus;
using tintwarden::cli::PngChunk;
using tintwarden::cli::PngImage;
using tintwarden::cli::PngReader;

constexpr uint64_t kMaxPixels = uint64_t{1} << 16;

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
    (void)fprintf(stderr, "fuzz_png_read: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    abort();
}

void expect(bool ok, const char *what, const std::string &detail = "") {
    if (!ok) {
        fail(what, detail);
    }
}

// The CRC-32 of PNG chunks (ISO 3309, reflected, polynomial 0xedb88320).
class Crc32 {
public:
    Crc32() {
        for (uint32_t n = 0; n < table_.size(); ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
            }
            table_[n] = c;
        }
    }
    uint32_t operator()(const uint8_t *bytes, size_t size) const {
        uint32_t c = 0xffffffffU;
        for (size_t i = 0; i < size; ++i) {
            c = table_[(c ^ bytes[i]) & 0xffU] ^ (c >> 8);
        }
        return c ^ 0xffffffffU;
    }

private:
    std::array<uint32_t, 256> table_{};
};

uint32_t big_endian_32(const uint8_t *bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Rewrites the CRC of every whole chunk after the signature to match its
// name and data; a chunk cut short by the end of the file stays as it is.
void mend_crcs(std::vector<uint8_t> &png) {
    static const Crc32 crc;
    size_t at = 8;
    while (at <= png.size() && png.size() - at >= 12) {
        const size_t length = big_endian_32(png.data() + at);
        if (length > png.size() - at - 12) {
            return;
        }
        const uint32_t sum = crc(png.data() + at + 4, length + 4);
        for (size_t i = 0; i < 4; ++i) {
            png[at + 8 + length + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
        }
        at += 12 + length;
    }
}

// Bytes as a stream to read; null for no bytes, which fmemopen refuses.
FILE *open_bytes(std::vector<uint8_t> &bytes) {
    return bytes.empty() ? fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
}

struct Decoded {
    PngImage image;
    size_t row_bytes = 0;
    std::vector<uint8_t> pixels;
};

// Reads the rest of the file after read_header into decoded.
bool read_pixels(PngReader &reader, Decoded &decoded) {
    const PngImage &image = reader.image();
    expect(uint64_t{image.width} * image.height <= kMaxPixels, "PngReader passed an image above max_pixels");
    decoded.row_bytes = reader.row_bytes();
    decoded.pixels.reserve(decoded.row_bytes * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t *row = reader.next_row();
        if (row == nullptr) {
            return false;
        }
        decoded.pixels.insert(decoded.pixels.end(), row, row + decoded.row_bytes);
    }
    if (!reader.read_end()) {
        return false;
    }
    decoded.image = reader.image();
    return true;
}

// The whole file through PngReader; nullopt when it refused the file.
std::optional<Decoded> decode(std::vector<uint8_t> &bytes, ChunkPolicy policy) {
    FILE *file = open_bytes(bytes);
    expect(file != nullptr, "cannot open the bytes as a stream");
    std::optional<Decoded> decoded = Decoded{};
    {
        PngReader reader(file, {kMaxPixels, policy});
        if (!reader.read_header() || !read_pixels(reader, *decoded)) {
            expect(reader.error()[0] != '\0', "PngReader failed without a message");
            decoded.reset();
        }
    }
    (void)fclose(file);
    return decoded;
}

struct Run {
    ExitStatus status = ExitStatus::usage;
    std::string out;
    std::string err;
};

// Options for a command from standard input to standard output.
tintwarden::cli::Options piped(tintwarden::cli::Command command, int level) {
    tintwarden::cli::Options options;
    options.command = command;
    options.operands = {"-"};
    options.output = "-";
    options.jobs = 1;
    options.max_pixels = kMaxPixels;
    options.level = level;
    return options;
}

// A command from standard input to standard output, in memory.
Run run_piped(std::vector<uint8_t> &bytes, const tintwarden::cli::Options &options) {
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

Run run_image(std::vector<uint8_t> &bytes, bool strip, double strength, uint32_t filter, int level) {
    tintwarden::cli::Options options = piped(tintwarden::cli::Command::image, level);
    options.filter = filter;
    options.strip = strip;
    options.strength = strength;
    return run_piped(bytes, options);
}

std::string chunk_name(const PngChunk &chunk) { return std::string(chunk.name.data(), chunk.name.size()); }

// The chunks as names and places; with their bytes when they must match.
std::string chunk_list(const std::vector<PngChunk> &chunks, bool with_bytes) {
    std::string list;
    for (const PngChunk &chunk : chunks) {
        list += chunk_name(chunk) + "@" + std::to_string(static_cast<int>(chunk.place));
        if (with_bytes) {
            list += "=" + std::to_string(chunk.data.size()) + ":";
            list.append(chunk.data.begin(), chunk.data.end());
        }
        list += " ";
    }
    return list;
}

bool is_colour_chunk(const PngChunk &chunk) {
    static constexpr std::array<const char *, 6> kColourChunks = {"sRGB", "gAMA", "cHRM", "iCCP", "sBIT", "cICP"};
    return std::ranges::any_of(kColourChunks,
                               [&chunk](const char *name) { return memcmp(chunk.name.data(), name, 4) == 0; });
}

// One command run against the file as PngReader decoded it.
void check_run(std::vector<uint8_t> &input, const std::optional<Decoded> &want, bool strip, double strength,
               uint32_t filter, int level) {
    const Run run = run_image(input, strip, strength, filter, level);
    if (!want) {
        expect(run.status == ExitStatus::failure, "the command passed a file PngReader refused");
        const std::string prefix = "tintwarden: standard input: ";
        expect(run.err.compare(0, prefix.size(), prefix) == 0 && run.err.find('\n') == run.err.size() - 1,
               "the message of a refused file", run.err);
        return;
    }
    expect(run.status == ExitStatus::success && run.err.empty(), "the command failed on a file PngReader reads whole",
           run.err);

    std::vector<uint8_t> output(run.out.begin(), run.out.end());
    const std::optional<Decoded> got = decode(output, ChunkPolicy::keep_safe);
    expect(got.has_value(), "the command's output does not read back");
    const PngImage &a = want->image;
    const PngImage &b = got->image;
    expect(a.width == b.width && a.height == b.height && a.bit_depth == b.bit_depth && a.color_type == b.color_type,
           "the output is another kind of image");
    expect(!b.interlaced, "the output is interlaced");
    expect(a.palette.size() == b.palette.size() && a.palette_alpha == b.palette_alpha &&
               a.has_transparent_grey == b.has_transparent_grey && a.transparent_grey == b.transparent_grey,
           "the output's palette or transparency differs");
    expect(want->row_bytes == got->row_bytes, "the output's rows differ in length");
    for (const PngChunk &chunk : b.chunks) {
        expect(!strip || is_colour_chunk(chunk), "--strip kept a chunk", chunk_name(chunk));
    }
    const bool same = strength == 0.0;
    expect(chunk_list(a.chunks, same) == chunk_list(b.chunks, same), "the output's chunks differ",
           chunk_list(a.chunks, false) + "/ " + chunk_list(b.chunks, false));
    if (same) {
        expect(a.palette == b.palette, "strength 0 changed the palette");
        expect(want->pixels == got->pixels, "strength 0 changed the pixels");
    }
}

// Whether err is lines about standard input, warnings but for the last
// when failed, which says why.
bool warnings_then(const std::string &err, bool failed) {
    const std::string prefix = "tintwarden: standard input: ";
    size_t warnings = 0;
    size_t lines = 0;
    for (size_t at = 0; at < err.size(); ++lines) {
        const size_t end = err.find('\n', at);
        if (end == std::string::npos || err.compare(at, prefix.size(), prefix) != 0) {
            return false;
        }
        warnings += err.compare(at + prefix.size(), 9, "warning: ") == 0 ? 1 : 0;
        at = end + 1;
    }
    return failed ? lines > 0 && warnings == lines - 1 : warnings == lines;
}

// The simulate command on the file as PngReader decoded it.
void check_simulate(std::vector<uint8_t> &input, const std::optional<Decoded> &want, uint32_t choice) {
    tintwarden::cli::Options options = piped(tintwarden::cli::Command::simulate, 1);
    options.viewer = tintwarden::sim::kViewers[choice % tintwarden::sim::kViewers.size()];
    options.model = (choice / 3) % 2 == 0 ? tintwarden::sim::Model::machado : tintwarden::sim::Model::brettel;
    const Run run = run_piped(input, options);
    if (!want) {
        expect(run.status == ExitStatus::failure && warnings_then(run.err, true),
               "the messages of a file simulate refused", run.err);
        return;
    }
    if (run.status != ExitStatus::success) {
        // Refused for its colour chunks, before anything was written.
        expect(run.status == ExitStatus::failure && warnings_then(run.err, true) && run.out.empty(),
               "simulate failed on a file PngReader reads other than with a message and no output", run.err);
        return;
    }
    expect(warnings_then(run.err, false), "simulate said more than warnings", run.err);

    std::vector<uint8_t> output(run.out.begin(), run.out.end());
    const std::optional<Decoded> got = decode(output, ChunkPolicy::keep_safe);
    expect(got.has_value(), "simulate's output does not read back");
    const PngImage &a = want->image;
    const PngImage &b = got->image;
    expect(a.width == b.width && a.height == b.height && a.bit_depth == b.bit_depth && a.color_type == b.color_type &&
               !b.interlaced && a.palette.size() == b.palette.size() && a.palette_alpha == b.palette_alpha &&
               want->row_bytes == got->row_bytes,
           "simulate wrote another kind of image");
    const bool grey = a.color_type == tintwarden::cli::PngColorType::grey ||
                      a.color_type == tintwarden::cli::PngColorType::grey_alpha;
    expect(!grey || want->pixels == got->pixels, "simulate changed a grey image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    mend_crcs(input);
    const uint32_t sum = std::accumulate(input.begin(), input.end(), uint32_t{0},
                                         [](uint32_t total, uint8_t byte) { return total * 31 + byte; });
    const uint32_t filter = sum % tintwarden::cli::kFilterNames.size();

    const std::optional<Decoded> safe = decode(input, ChunkPolicy::keep_safe);
    const std::optional<Decoded> colours = decode(input, ChunkPolicy::colours_only);
    expect(safe.has_value() == colours.has_value(), "the chunk policy decides whether a file reads");
    check_run(input, safe, false, 1.0, filter, 1);
    check_run(input, colours, true, 0.0, filter, 0);
    check_simulate(input, safe, sum / 7);
    return 0;
}
