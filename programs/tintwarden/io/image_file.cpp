/*
 * Picks the reader for an input and the writer for an output. A reader is chosen by looking at the
 * file's first bytes, which are then handed on to it, since they are already taken from the file
 * and it may be a pipe that cannot go back. A writer is chosen by the format in the settings
 * alone.
 */
#include "io/image_file.h"

#include <string.h>

#include "io/jpeg_file.h"
#include "io/png_file.h"
#include "io/webp_file.h"

namespace tintwarden::cli {

namespace {

// Enough of a file's start to tell its format.
constexpr size_t kSniffBytes = 12;

}  // namespace

ImageFormat format_of(std::span<const uint8_t> head) {
    if (head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) {
        return ImageFormat::jpeg;
    }
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are not compared.
    if (head.size() >= 12 && memcmp(head.data(), "RIFF", 4) == 0 && memcmp(head.data() + 8, "WEBP", 4) == 0) {
        return ImageFormat::webp;
    }
    return ImageFormat::png;
}

OpenedReader open_image_reader(FILE *file, const ReadSettings &settings) {
    std::array<uint8_t, kSniffBytes> head{};
    size_t got = 0;
    // One fread may give fewer bytes than asked. A file shorter than 12 bytes ends the loop early,
    // and only the bytes got are passed on.
    while (got < head.size()) {
        const size_t read = fread(head.data() + got, 1, head.size() - got, file);
        if (read == 0) {
            break;
        }
        got += read;
    }
    const std::span<const uint8_t> already_read(head.data(), got);
    const ImageFormat format = format_of(already_read);
    if (format == ImageFormat::jpeg) {
        return {format, std::make_unique<JpegReader>(file, settings, already_read)};
    }
    if (format == ImageFormat::webp) {
        return {format, std::make_unique<WebpReader>(file, settings, already_read)};
    }
    return {ImageFormat::png, std::make_unique<PngReader>(file, settings, already_read)};
}

std::unique_ptr<ImageWriter> make_image_writer(FILE *file, const WriteSettings &settings) {
    if (settings.format == ImageFormat::jpeg) {
        return std::make_unique<JpegWriter>(file, settings.quality);
    }
    if (settings.format == ImageFormat::webp) {
        return std::make_unique<WebpWriter>(file, settings.quality);
    }
    return std::make_unique<RowWriter>(file, settings.level, settings.threads);
}

}  // namespace tintwarden::cli
