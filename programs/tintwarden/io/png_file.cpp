#include "io/png_file.h"

#include <errno.h>
#include <png.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <new>
#include <string_view>

#include "io/big_endian.h"

namespace tintwarden::cli {

namespace {

constexpr size_t kSignatureBytes = 8;
// Text, profiles and unknown chunks: none needs more, and nothing larger
// is held in memory.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxChunks = 1000;

constexpr bool kSwap16 = std::endian::native == std::endian::little;
// IDAT chunks are cut at this size: any size is valid, and a band's
// stream is rarely larger.
constexpr size_t kMaxDataChunkBytes = size_t{1} << 20;

size_t channel_count(PngColorType type) {
    switch (type) {
        case PngColorType::grey:
        case PngColorType::palette: return 1;
        case PngColorType::grey_alpha: return 2;
        case PngColorType::rgb: return 3;
        case PngColorType::rgb_alpha: return 4;
    }
    return 1;
}

// The chunks that say how to read the colours: kept even by --strip.
constexpr png_byte kColourChunks[] = "sRGB\0gAMA\0cHRM\0iCCP\0sBIT\0cICP";
// Chunks libpng knows that are kept unless --strip: those whose names mark
// them safe to copy, and bKGD, which the command recolours.
constexpr png_byte kKnownKeptChunks[] = "bKGD\0eXIf\0iTXt\0oFFs\0pHYs\0tEXt\0zTXt";

constexpr int chunk_count(size_t list_size) { return static_cast<int>(list_size / 5); }

template <size_t size>
bool listed(const png_byte (&list)[size], const png_byte *name) {
    for (size_t at = 0; at + 4 < size; at += 5) {
        if (memcmp(list + at, name, 4) == 0) {
            return true;
        }
    }
    return false;
}

// Whether a chunk that libpng kept is copied: a listed one always, any
// other only when its name marks it safe to copy (a lower-case fourth
// letter), since libpng's "if safe" keeps every ancillary chunk.
bool is_copied(const png_byte *name) {
    return (name[3] & 0x20) != 0 || listed(kColourChunks, name) || listed(kKnownKeptChunks, name);
}

// Errors come back as a message and a jump to the step that was running.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto *messages = static_cast<LibpngMessages *>(png_get_error_ptr(png));
    (void)snprintf(messages->error.data(), messages->error.size(), "%s", message);
    png_longjmp(png, 1);
}

// libpng's warnings are about things it mends or skips (a known-bad sRGB
// profile, say); they do not make an image unusable and are not shown.
// The exception is an ancillary chunk dropped for kMaxChunkBytes or
// kMaxChunks ("zTXt: unknown chunk exceeds memory limits", "tEXt: no space
// in chunk cache"), which the output then lacks.
void on_warning(png_structp png, png_const_charp message) {
    const std::string_view text(message);
    if (text.find("exceeds memory limits") == std::string_view::npos &&
        text.find("no space in chunk cache") == std::string_view::npos) {
        return;
    }
    try {
        std::string &dropped = static_cast<LibpngMessages *>(png_get_error_ptr(png))->dropped_chunks;
        dropped += dropped.empty() ? "" : "; ";
        dropped += text;
    } catch (const std::bad_alloc &) {
        // Nothing may be thrown through libpng; the note is only shortened.
    }
}

ChunkPlace place_of(png_byte location) {
    if ((location & PNG_AFTER_IDAT) != 0) {
        return ChunkPlace::after_image_data;
    }
    return (location & PNG_HAVE_PLTE) != 0 ? ChunkPlace::before_image_data : ChunkPlace::before_palette;
}

png_byte location_of(ChunkPlace place) {
    switch (place) {
        case ChunkPlace::before_palette: return PNG_HAVE_IHDR;
        case ChunkPlace::before_image_data: return PNG_HAVE_PLTE;
        case ChunkPlace::after_image_data: return PNG_AFTER_IDAT;
    }
    return PNG_HAVE_IHDR;
}

// Hands libpng a chunk to write as it stands, at its place.
void set_chunk(png_structp png, png_infop info, const PngChunk &chunk) {
    png_unknown_chunk unknown{};
    memcpy(unknown.name, chunk.name.data(), chunk.name.size());
    unknown.data = const_cast<png_byte *>(chunk.data.data());  // copied, not written
    unknown.size = chunk.data.size();
    unknown.location = location_of(chunk.place);
    png_set_unknown_chunks(png, info, &unknown, 1);
}

}  // namespace

// The one place where reading errors come back: libpng jumps here from
// whatever step was running.  Steps keep no objects with destructors alive
// across libpng calls, since the jump would skip them.
template <class Step>
bool PngReader::guarded(Step &&step) {
    // NOLINTNEXTLINE(cert-err52-cpp): libpng reports errors only by longjmp to the caller's setjmp.
    if (setjmp(png_jmpbuf(png_)) != 0) {
        return false;
    }
    step();
    return true;
}

PngReader::PngReader(FILE *file, const ReadSettings &settings)
    : source_{file, {}, 0, 0}, settings_(settings) {}

PngReader::~PngReader() {
    if (png_ != nullptr) {
        png_destroy_read_struct(&png_, &info_, nullptr);
    }
}

bool PngReader::refuse(const char *reason, const char *detail) {
    if (detail != nullptr) {
        (void)snprintf(messages_.error.data(), messages_.error.size(), "%s: %s", reason, detail);
    } else {
        (void)snprintf(messages_.error.data(), messages_.error.size(), "%s", reason);
    }
    return false;
}

bool PngReader::too_large(uint64_t width, uint64_t height) {
    if (width * height <= settings_.max_pixels) {
        return false;
    }
    (void)snprintf(messages_.error.data(), messages_.error.size(), "%llu x %llu pixels is more than --max-pixels %llu allows",
                   static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                   static_cast<unsigned long long>(settings_.max_pixels));
    return true;
}

void PngReader::read_bytes(png_structp png, png_bytep data, size_t length) {
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    const size_t from_head = std::min(length, source->head_size - source->head_used);
    memcpy(data, source->head.data() + source->head_used, from_head);
    source->head_used += from_head;
    if (fread(data + from_head, 1, length - from_head, source->file) != length - from_head) {
        if (ferror(source->file) != 0) {
            std::array<char, 128> message{};
            (void)snprintf(message.data(), message.size(), "cannot read: %s", strerror(errno));
            png_error(png, message.data());
        }
        png_error(png, "truncated file");
    }
}

bool PngReader::read_header() {
    Source &source = source_;
    source.head_size = fread(source.head.data(), 1, source.head.size(), source.file);
    if (source.head_size < source.head.size() && ferror(source.file) != 0) {
        return refuse("cannot read", strerror(errno));
    }
    if (source.head_size < kSignatureBytes || png_sig_cmp(source.head.data(), 0, kSignatureBytes) != 0) {
        return refuse("not a PNG file");
    }
    if (source.head_size < source.head.size()) {
        return refuse("truncated file");
    }
    if (memcmp(source.head.data() + 12, "IHDR", 4) == 0 &&
        too_large(big_endian_32(source.head.data() + 16), big_endian_32(source.head.data() + 20))) {
        return false;
    }
    source.head_used = kSignatureBytes;

    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) {
        png_set_error_fn(png_, &messages_, on_error, on_warning);
        info_ = png_create_info_struct(png_);
    }
    if (info_ == nullptr) {
        return refuse("out of memory");
    }
    bool refused_size = false;
    const bool read = guarded([this, &refused_size] {
        png_set_read_fn(png_, &source_, read_bytes);
        png_set_sig_bytes(png_, static_cast<int>(kSignatureBytes));
        // A damaged chunk of any kind makes the file unreadable.
        png_set_crc_action(png_, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
        const png_uint_32 side = static_cast<png_uint_32>(std::min<uint64_t>(settings_.max_pixels, PNG_UINT_31_MAX));
        png_set_user_limits(png_, side, side);
        png_set_chunk_cache_max(png_, kMaxChunks);
        png_set_chunk_malloc_max(png_, kMaxChunkBytes);
        // Ancillary chunks are copied as bytes: every one libpng knows (but
        // tRNS) is read as unknown, dropped unless listed.
        const bool keep_safe = settings_.chunks == ChunkPolicy::keep_safe;
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png_, keep_safe ? PNG_HANDLE_CHUNK_IF_SAFE : PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, kColourChunks, chunk_count(sizeof kColourChunks));
        if (keep_safe) {
            png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, kKnownKeptChunks,
                                        chunk_count(sizeof kKnownKeptChunks));
        }
        png_read_info(png_, info_);

        png_uint_32 width = 0;
        png_uint_32 height = 0;
        int bit_depth = 0;
        int color_type = 0;
        int interlace = 0;
        png_get_IHDR(png_, info_, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
        // Chunks before IHDR, which libpng lets through, hide it from the
        // check above.
        if (too_large(width, height)) {
            refused_size = true;
            return;
        }
        image_.width = width;
        image_.height = height;
        image_.bit_depth = bit_depth;
        image_.color_type = static_cast<PngColorType>(color_type);
        image_.interlaced = interlace != PNG_INTERLACE_NONE;

        png_colorp colors = nullptr;
        int num_colors = 0;
        if (png_get_PLTE(png_, info_, &colors, &num_colors) != 0) {
            for (int i = 0; i < num_colors; ++i) {
                image_.palette.insert(image_.palette.end(), {colors[i].red, colors[i].green, colors[i].blue});
            }
        }
        png_bytep alpha = nullptr;
        int num_alpha = 0;
        png_color_16p transparent = nullptr;
        // A tRNS that libpng cancelled (one before PLTE, say) stays valid
        // with no entries; it is dropped, as libpng drops it.
        if (png_get_tRNS(png_, info_, &alpha, &num_alpha, &transparent) != 0 && num_alpha > 0) {
            if (image_.color_type == PngColorType::palette) {
                image_.palette_alpha.assign(alpha, alpha + num_alpha);
            } else if (image_.color_type == PngColorType::grey && transparent->gray < (1U << bit_depth)) {
                // A grey beyond the bit depth would match no pixel, and
                // libpng would not write it.
                image_.has_transparent_grey = true;
                image_.transparent_grey = transparent->gray;
            } else if (image_.color_type == PngColorType::rgb) {
                png_set_tRNS_to_alpha(png_);
            }
        }
        if (bit_depth == 16 && kSwap16) {
            png_set_swap(png_);
        }
        if (image_.interlaced) {
            png_set_interlace_handling(png_);
        }
        png_read_update_info(png_, info_);
        // The rows as libpng delivers them.
        image_.color_type = static_cast<PngColorType>(png_get_color_type(png_, info_));
        row_bytes_ = png_get_rowbytes(png_, info_);
        const bool rgb_made_rgba = color_type == PNG_COLOR_TYPE_RGB && image_.color_type == PngColorType::rgb_alpha;
        collect_chunks(false);
        for (PngChunk &chunk : image_.chunks) {
            // sBIT gains the alpha the image gained.
            if (rgb_made_rgba && memcmp(chunk.name.data(), "sBIT", 4) == 0 && chunk.data.size() == 3) {
                chunk.data.push_back(static_cast<uint8_t>(bit_depth));
            }
        }
    });
    return read && !refused_size;
}

void PngReader::collect_chunks(bool after_image_data) {
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png_, info_, &chunks);
    for (int i = 0; i < count; ++i) {
        ChunkPlace place = place_of(chunks[i].location);
        // libpng counts a PLTE it ignored (in a grey image) as read; the
        // output has none, and the chunks after it stand before it.
        if (place == ChunkPlace::before_image_data && image_.palette.empty()) {
            place = ChunkPlace::before_palette;
        }
        if ((place == ChunkPlace::after_image_data) == after_image_data && is_copied(chunks[i].name)) {
            PngChunk &chunk = image_.chunks.emplace_back();
            memcpy(chunk.name.data(), chunks[i].name, chunk.name.size());
            chunk.data.assign(chunks[i].data, chunks[i].data + chunks[i].size);
            chunk.place = place;
        }
    }
}

bool PngReader::read_row(uint8_t *row) {
    return guarded([this, row] { png_read_row(png_, row, nullptr); });
}

bool PngReader::read_image(std::span<uint8_t *> rows) {
    return guarded([this, rows] { png_read_image(png_, rows.data()); });
}

bool PngReader::read_end() {
    return guarded([this] {
        png_read_end(png_, info_);
        collect_chunks(true);
    });
}

// The one place where writing errors come back, as for PngReader.
template <class Step>
bool RowWriter::guarded(Step &&step) {
    // NOLINTNEXTLINE(cert-err52-cpp): libpng reports errors only by longjmp to the caller's setjmp.
    if (setjmp(png_jmpbuf(png_)) != 0) {
        return false;
    }
    step();
    return true;
}

RowWriter::RowWriter(FILE *file, int level, size_t threads) : file_(file), level_(level), threads_(threads) {}

RowWriter::~RowWriter() {
    deflater_.reset();  // its threads stop before the rest goes
    if (png_ != nullptr) {
        png_destroy_write_struct(&png_, &info_);
    }
}

size_t RowWriter::worker_threads() const { return deflater_ ? deflater_->worker_threads() : 0; }

void RowWriter::write_bytes(png_structp png, png_bytep data, size_t length) {
    auto *file = static_cast<FILE *>(png_get_io_ptr(png));
    if (fwrite(data, 1, length, file) != length) {
        std::array<char, 128> message{};
        (void)snprintf(message.data(), message.size(), "cannot write: %s", strerror(errno));
        png_error(png, message.data());
    }
}

void RowWriter::flush_bytes(png_structp png) {
    auto *file = static_cast<FILE *>(png_get_io_ptr(png));
    if (fflush(file) != 0) {
        std::array<char, 128> message{};
        (void)snprintf(message.data(), message.size(), "cannot write: %s", strerror(errno));
        png_error(png, message.data());
    }
}

bool RowWriter::begin(const PngImage &image) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) {
        png_set_error_fn(png_, &messages_, on_error, on_warning);
        info_ = png_create_info_struct(png_);
    }
    if (info_ == nullptr) {
        (void)snprintf(messages_.error.data(), messages_.error.size(), "out of memory");
        return false;
    }
    const bool written = guarded([this, &image] {
        png_set_write_fn(png_, file_, write_bytes, flush_bytes);
        png_set_IHDR(png_, info_, image.width, image.height, image.bit_depth, static_cast<int>(image.color_type),
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!image.palette.empty()) {
            std::array<png_color, PNG_MAX_PALETTE_LENGTH> colors{};
            const size_t count = std::min(image.palette.size() / 3, colors.size());
            for (size_t i = 0; i < count; ++i) {
                colors[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
            }
            png_set_PLTE(png_, info_, colors.data(), static_cast<int>(count));
        }
        if (!image.palette_alpha.empty()) {
            png_set_tRNS(png_, info_, image.palette_alpha.data(), static_cast<int>(image.palette_alpha.size()),
                         nullptr);
        }
        if (image.has_transparent_grey) {
            png_color_16 grey{};
            grey.gray = image.transparent_grey;
            png_set_tRNS(png_, info_, nullptr, 0, &grey);
        }
        // Chunks are written as they were read, unsafe to copy or not.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        for (const PngChunk &chunk : image.chunks) {
            if (chunk.place != ChunkPlace::after_image_data) {
                set_chunk(png_, info_, chunk);
            }
        }
        png_write_info(png_, info_);
    });
    if (!written) {
        return false;
    }
    const bool filterable = image.color_type != PngColorType::palette && image.bit_depth >= 8;
    const size_t channels = channel_count(image.color_type);
    const BandLayout layout{
        image.height,
        png_get_rowbytes(png_, info_),
        std::max<size_t>(1, channels * static_cast<size_t>(image.bit_depth) / 8),
        level_,
        row_filter_for(level_, filterable),
        image.bit_depth == 16 && kSwap16,
    };
    deflater_ = std::make_unique<BandDeflater>(layout, threads_, [this](std::span<const uint8_t> piece) {
        for (size_t at = 0; at < piece.size(); at += kMaxDataChunkBytes) {
            if (!write_chunk("IDAT", piece.subspan(at, std::min(kMaxDataChunkBytes, piece.size() - at)))) {
                return false;
            }
        }
        return true;
    });
    return true;
}

bool RowWriter::write_chunk(const char *name, std::span<const uint8_t> data) {
    return guarded([this, name, data] {
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>(name), data.data(), data.size());
    });
}

bool RowWriter::write_row(const uint8_t *row) {
    if (deflater_->add_row(row)) {
        return true;
    }
    if (!deflater_->error().empty()) {
        (void)snprintf(messages_.error.data(), messages_.error.size(), "%s", deflater_->error().c_str());
    }
    return false;
}

bool RowWriter::finish(std::span<const PngChunk> chunks) {
    for (const PngChunk &chunk : chunks) {
        if (chunk.place == ChunkPlace::after_image_data) {
            const std::string name(chunk.name.data(), chunk.name.size());
            if (!write_chunk(name.c_str(), chunk.data)) {
                return false;
            }
        }
    }
    return write_chunk("IEND", {}) && guarded([this] { flush_bytes(png_); });
}

}  // namespace tintwarden::cli
