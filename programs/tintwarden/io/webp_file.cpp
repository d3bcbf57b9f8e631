/*
 * Reads and writes whole WebP images for callers that work a row at a time. WebpReader loads the
 * file, checks its size and kind, copies the metadata out and decodes into one pixel buffer, from
 * which next_row hands out successive rows. WebpWriter goes the other way: begin settles the
 * format and picks the metadata, write_row gathers 8-bit pixels, and finish encodes them, adds the
 * metadata and writes the result, so nothing reaches the file before finish. A step that returns
 * false leaves its reason in error_.
 */
#include "io/webp_file.h"

#include <errno.h>
#include <string.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <string_view>

#include "io/png_file.h"
#include "io/sample16.h"
#include "io/srgb_input.h"

namespace tintwarden::cli {

namespace {

// libwebp's status in a user's words.
std::string plain_webp_status(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_NOT_ENOUGH_DATA: return "truncated file";
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "a WebP file of a feature libwebp does not support";
        default: return "damaged WebP file";
    }
}

// The first chunk of a name, as bytes; empty when there is none.
std::vector<uint8_t> demuxed_chunk(WebPDemuxer *demux, const char *name) {
    WebPChunkIterator chunk{};
    std::vector<uint8_t> data;
    // libwebp counts chunks from 1. The bytes are copied because the iterator points into the
    // file's memory, which the result must outlive.
    if (WebPDemuxGetChunk(demux, name, 1, &chunk) != 0) {
        data.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    return data;
}

// Adding 32767, half the divisor, rounds to the nearest: 128 gives 65407 / 65535 = 0, 129 gives
// 65662 / 65535 = 1, and 65535 gives 255.
uint8_t to_8_bits(uint16_t sample) { return static_cast<uint8_t>((sample * 255U + 32767U) / 65535U); }

}  // namespace

WebpReader::WebpReader(FILE *file, const ReadSettings &settings, std::span<const uint8_t> already_read)
    : file_(file), settings_(settings), bytes_(already_read.begin(), already_read.end()) {}

bool WebpReader::refuse(std::string reason) {
    error_ = std::move(reason);
    return false;
}

// Appends the rest of the file to the bytes the constructor was given. Above 2^40 allowed pixels
// the limit is a flat 2^43 bytes, which keeps the multiplication from overflowing.
bool WebpReader::read_file() {
    // As for a PNG file: 8 bytes a pixel that --max-pixels allows, and an
    // allowance, for the file and its pixels together.
    const uint64_t limit = settings_.max_pixels > (uint64_t{1} << 40)
                               ? uint64_t{1} << 43
                               : settings_.max_pixels * PngReader::kBytesPerAllowedPixel + PngReader::kMemoryAllowance;
    std::array<uint8_t, 1 << 16> buffer{};
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), file_)) > 0) {
        if (bytes_.size() + got > limit) {
            return refuse("a WebP file larger than the " + std::to_string(limit >> 20) + " MiB that --max-pixels " +
                          std::to_string(settings_.max_pixels) + " allows");
        }
        bytes_.insert(bytes_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    if (ferror(file_) != 0) {
        return refuse(std::string("cannot read: ") + strerror(errno));
    }
    return true;
}

bool WebpReader::read_header() {
    if (!read_file()) {
        return false;
    }
    // The RIFF header's length, of the rest of the file.
    const uint64_t riff_bytes = bytes_.size() >= 8 ? uint64_t{bytes_[4]} | uint64_t{bytes_[5]} << 8 |
                                                         uint64_t{bytes_[6]} << 16 | uint64_t{bytes_[7]} << 24
                                                   : 0;
    // The stored length leaves out the first 8 bytes: a length of 1000 needs a file of 1008. Bytes
    // past that end are accepted.
    if (bytes_.size() < 8 || riff_bytes + 8 > bytes_.size()) {
        return refuse("truncated file");
    }
    WebPBitstreamFeatures features{};
    // Reads only the headers, so animated and oversized images are refused before any pixel memory
    // is taken.
    const VP8StatusCode status = WebPGetFeatures(bytes_.data(), bytes_.size(), &features);
    if (status != VP8_STATUS_OK) {
        return refuse(plain_webp_status(status));
    }
    if (features.has_animation != 0) {
        return refuse("an animated WebP file; tintwarden reads still images");
    }
    const auto width = static_cast<uint32_t>(features.width);
    const auto height = static_cast<uint32_t>(features.height);
    if (uint64_t{width} * height > settings_.max_pixels) {
        return refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels is more than --max-pixels " +
                      std::to_string(settings_.max_pixels) + " allows");
    }
    const bool alpha = features.has_alpha != 0;
    image_.width = width;
    image_.height = height;
    image_.bit_depth = 8;
    image_.color_type = alpha ? PngColorType::rgb_alpha : PngColorType::rgb;
    // 2: VP8L, lossless; 1: VP8, lossy (alpha, if any, lossless beside it).
    image_.lossy = features.format != 2;

    const WebPData data{bytes_.data(), bytes_.size()};
    WebPDemuxer *demux = WebPDemux(&data);
    if (demux == nullptr) {
        return refuse("damaged WebP file");
    }
    // Taken whatever the chunk policy, because srgb_input needs the profile to judge the colours.
    image_.icc_profile = demuxed_chunk(demux, "ICCP");
    if (settings_.chunks == ChunkPolicy::keep_safe) {
        image_.exif = demuxed_chunk(demux, "EXIF");
        image_.xmp = demuxed_chunk(demux, "XMP ");
    }
    WebPDemuxDelete(demux);

    row_bytes_ = size_t{width} * (alpha ? 4 : 3);
    pixels_.resize(row_bytes_ * height);
    WebPDecoderConfig config{};
    WebPInitDecoderConfig(&config);
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    // libwebp writes straight into pixels_, which must keep its size until WebPDecode returns;
    // WebPFreeDecBuffer does not free memory marked external.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels_.data();
    config.output.u.RGBA.stride = static_cast<int>(row_bytes_);
    config.output.u.RGBA.size = pixels_.size();
    const VP8StatusCode decoded = WebPDecode(bytes_.data(), bytes_.size(), &config);
    WebPFreeDecBuffer(&config.output);
    bytes_ = {};
    if (decoded != VP8_STATUS_OK) {
        return refuse(plain_webp_status(decoded));
    }
    return true;
}

// Call only after read_header succeeded, and at most image_.height times. A row stays valid after
// later calls, as each has its own place in pixels_.
uint8_t *WebpReader::next_row() { return pixels_.data() + row_bytes_ * next_y_++; }

WebpWriter::WebpWriter(FILE *file, int quality) : file_(file), quality_(quality) {}

bool WebpWriter::begin(const PngImage &image) {
    width_ = image.width;
    height_ = image.height;
    lossless_ = !image.lossy;
    const bool as_is = image.bit_depth == 8 &&
                       (image.color_type == PngColorType::rgb || image.color_type == PngColorType::rgb_alpha);
    if (!as_is) {
        expander_ = std::make_unique<RowExpander>(image);
        scratch_.resize(expander_->row_bytes());
    }
    // alpha_ comes from the expanded layout, not the colour type, so a grey or palette image with
    // a transparent entry gets four channels.
    const sim::PixelLayout layout = expanded_layout(image);
    alpha_ = layout == sim::PixelLayout::rgba8 || layout == sim::PixelLayout::rgba16;
    if (width_ > WEBP_MAX_DIMENSION || height_ > WEBP_MAX_DIMENSION) {
        error_ = "cannot write WebP: " + std::to_string(width_) + " x " + std::to_string(height_) +
                 " pixels is more than WebP's " + std::to_string(WEBP_MAX_DIMENSION) + " a side";
        return false;
    }
    pixels_.reserve(size_t{width_} * height_ * (alpha_ ? 4 : 3));
    profile_ = image.icc_profile;
    exif_ = image.exif;
    xmp_ = image.xmp;
    // A profile or EXIF data the image already carries wins over the PNG chunk, and the first
    // chunk that yields any bytes wins over later ones. A damaged iCCP yields an empty profile,
    // which leaves the file without one instead of failing.
    for (const PngChunk &chunk : image.chunks) {
        const std::string_view name(chunk.name.data(), chunk.name.size());
        if (name == "iCCP" && profile_.empty()) {
            std::string ignored;
            profile_ = iccp_profile(chunk.data, ignored).value_or(std::vector<uint8_t>{});
        } else if (name == "eXIf" && exif_.empty()) {
            exif_ = chunk.data;
        }
    }
    return true;
}

bool WebpWriter::write_row(const uint8_t *row) {
    const size_t channels = alpha_ ? 4 : 3;
    if (!expander_) {
        pixels_.insert(pixels_.end(), row, row + size_t{width_} * channels);
        return true;
    }
    memcpy(scratch_.data(), row, scratch_.size());
    const uint8_t *expanded = expander_->expand(scratch_.data());
    const sim::PixelLayout layout = expander_->layout();
    const bool deep = layout == sim::PixelLayout::rgb16 || layout == sim::PixelLayout::rgba16;
    // i counts samples, not pixels; a 16-bit sample takes two bytes, so sample 5 is loaded from
    // bytes 10 and 11.
    for (size_t i = 0; i < size_t{width_} * channels; ++i) {
        pixels_.push_back(deep ? to_8_bits(load16(expanded + 2 * i)) : expanded[i]);
    }
    return true;
}

// Needs every row written first, because the import reads height_ rows of stride bytes from
// pixels_. The encoding is collected in memory, where metadata can still be added before the file
// is written.
bool WebpWriter::finish(std::span<const PngChunk> /*chunks*/) {
    WebPConfig config{};
    WebPPicture picture{};
    if (WebPConfigInit(&config) == 0 || WebPPictureInit(&picture) == 0) {
        error_ = "cannot write WebP: libwebp's version differs";
        return false;
    }
    config.lossless = lossless_ ? 1 : 0;
    // In lossless mode libwebp takes quality as compression effort, not as loss, so quality_
    // applies to lossy files only.
    config.quality = lossless_ ? 75.0F : static_cast<float>(quality_);
    config.method = 4;
    config.thread_level = 1;
    // Colours under fully transparent pixels are kept, as the input had.
    config.exact = 1;
    // The lossless encoder works on ARGB samples, the lossy one on YUV; the import below fills
    // whichever is chosen.
    picture.use_argb = lossless_ ? 1 : 0;
    picture.width = static_cast<int>(width_);
    picture.height = static_cast<int>(height_);
    const int stride = static_cast<int>(width_ * (alpha_ ? 4 : 3));
    WebPMemoryWriter memory{};
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    const bool imported = alpha_ ? WebPPictureImportRGBA(&picture, pixels_.data(), stride) != 0
                                 : WebPPictureImportRGB(&picture, pixels_.data(), stride) != 0;
    const bool encoded = imported && WebPEncode(&config, &picture) != 0;
    const WebPEncodingError failure = picture.error_code;
    WebPPictureFree(&picture);
    pixels_ = {};
    if (!encoded) {
        WebPMemoryWriterClear(&memory);
        error_ = failure == VP8_ENC_ERROR_OUT_OF_MEMORY ? "out of memory"
                                                         : "cannot write WebP: error " + std::to_string(failure);
        return false;
    }
    WebPData assembled{memory.mem, memory.size};
    bool muxed = false;
    if (!profile_.empty() || !exif_.empty() || !xmp_.empty()) {
        WebPMux *mux = WebPMuxCreate(&assembled, 1);
        bool set = mux != nullptr;
        // One failure keeps set false, and the short circuit then skips the remaining calls, which
        // also keeps a null mux from being used. Empty metadata adds no chunk and is no failure.
        const auto set_chunk = [&](const char *name, const std::vector<uint8_t> &bytes) {
            const WebPData chunk{bytes.data(), bytes.size()};
            set = set && (bytes.empty() || WebPMuxSetChunk(mux, name, &chunk, 1) == WEBP_MUX_OK);
        };
        set_chunk("ICCP", profile_);
        set_chunk("EXIF", exif_);
        set_chunk("XMP ", xmp_);
        WebPData with_chunks{};
        set = set && WebPMuxAssemble(mux, &with_chunks) == WEBP_MUX_OK;
        WebPMuxDelete(mux);
        // WebPMuxCreate was told to copy its input, so the first encoding can be freed here
        // whether or not the chunks went in.
        WebPMemoryWriterClear(&memory);
        if (!set) {
            WebPDataClear(&with_chunks);
            error_ = "cannot write WebP: the ICC profile, EXIF data or XMP could not be added";
            return false;
        }
        assembled = with_chunks;
        muxed = true;
    }
    // fflush brings out a write error that buffering would otherwise hide until later.
    const bool written = fwrite(assembled.bytes, 1, assembled.size, file_) == assembled.size && fflush(file_) == 0;
    // The bytes have one of two owners: the mux's result is freed as WebPData, the bare encoding
    // through its memory writer.
    if (muxed) {
        WebPDataClear(&assembled);
    } else {
        WebPMemoryWriterClear(&memory);
    }
    if (!written) {
        error_ = std::string("cannot write: ") + strerror(errno);
    }
    return written;
}

}  // namespace tintwarden::cli
