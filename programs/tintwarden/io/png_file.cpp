#include "io/png_file.h"

#include <errno.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <new>
#include <string_view>

#include "io/big_endian.h"
#include "io/output_file.h"
#include "io/png_words.h"

namespace tintwarden::cli {

namespace {

constexpr size_t kSignatureBytes = 8;
// The limits on the ancillary chunks held, but for the colour chunks:
// text, metadata and unknown chunks need no more.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr size_t kMaxChunks = 1000;
constexpr uint64_t kMaxKeptChunkBytes = uint64_t{64} << 20;
// The largest chunk libpng holds for the callback: an iCCP of a profile of
// the 16 MiB a profile may have, stored uncompressed, with room to spare.
// A colour chunk larger still cannot be kept, and the file is refused.
constexpr png_alloc_size_t kMaxColourChunkBytes = png_alloc_size_t{17} << 20;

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

template <size_t size>
bool listed(const png_byte (&list)[size], const png_byte *name) {
    for (size_t at = 0; at + 4 < size; at += 5) {
        if (memcmp(list + at, name, 4) == 0) {
            return true;
        }
    }
    return false;
}

// Whether an ancillary chunk is kept under a policy: the colour chunks
// always, others when their name marks them safe to copy (a lower-case
// fourth letter) or they are listed.
bool is_kept(const png_byte *name, ChunkPolicy policy) {
    return listed(kColourChunks, name) ||
           (policy == ChunkPolicy::keep_safe && ((name[3] & 0x20) != 0 || listed(kKnownKeptChunks, name)));
}

// Errors come back as a message in plain words and a jump to the step that
// was running.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto *messages = static_cast<LibpngMessages *>(png_get_error_ptr(png));
    if (!messages->worded) {
        std::string words;
        try {
            words = plain_png_error(message, messages->last_warning.data());
        } catch (const std::bad_alloc &) {
            words = "out of memory";
        }
        (void)snprintf(messages->error.data(), messages->error.size(), "%s", words.c_str());
    }
    png_longjmp(png, 1);
}

// Fails the step that is running with words of the reader's own.
[[noreturn]] void fail_with(png_structp png, const char *words) {
    auto *messages = static_cast<LibpngMessages *>(png_get_error_ptr(png));
    (void)snprintf(messages->error.data(), messages->error.size(), "%s", words);
    messages->worded = true;
    png_error(png, words);
}

// libpng's warnings are about things it mends or skips (a known-bad sRGB
// profile, say); they do not make an image unusable and are not shown.
// The last is kept, as it may explain an error that follows.  A chunk too
// large for libpng to hold ("zTXt: unknown chunk exceeds memory limits") is
// noted when it would have been kept; a colour chunk would be lost, and
// fails the file.
void on_warning(png_structp png, png_const_charp message) {
    auto *messages = static_cast<LibpngMessages *>(png_get_error_ptr(png));
    (void)snprintf(messages->last_warning.data(), messages->last_warning.size(), "%s", message);
    const std::string_view text(message);
    if (text.size() <= 4 || text.find("exceeds memory limits") == std::string_view::npos) {
        return;
    }
    const auto *name = reinterpret_cast<const png_byte *>(message);
    if (!listed(kColourChunks, name)) {
        if (is_kept(name, messages->chunks)) {
            const std::array<char, 5> chunk{message[0], message[1], message[2], message[3], '\0'};
            try {
                messages->too_large.add(chunk.data());
            } catch (const std::bad_alloc &) {
                // Nothing may be thrown through libpng; the note is only shortened.
            }
        }
    } else {
        std::array<char, 128> words{};
        (void)snprintf(words.data(), words.size(), "%.4s chunk larger than the %zu MiB that can be held", message,
                       static_cast<size_t>(kMaxColourChunkBytes >> 20));
        fail_with(png, words.data());
    }
}

// libpng's memory, counted against the reader's budget: each block starts
// with its size.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

png_voidp budget_malloc(png_structp png, png_alloc_size_t size) {
    auto *budget = static_cast<MemoryBudget *>(png_get_mem_ptr(png));
    if (size > SIZE_MAX - kBlockHeader || !budget->take(size + kBlockHeader)) {
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(malloc(size + kBlockHeader));
    if (block == nullptr) {
        budget->give(size + kBlockHeader);
        return nullptr;
    }
    memcpy(block, &size, sizeof size);
    return block + kBlockHeader;
}

void budget_free(png_structp png, png_voidp memory) {
    if (memory == nullptr) {
        return;
    }
    unsigned char *block = static_cast<unsigned char *>(memory) - kBlockHeader;
    png_alloc_size_t size = 0;
    memcpy(&size, block, sizeof size);
    static_cast<MemoryBudget *>(png_get_mem_ptr(png))->give(size + kBlockHeader);
    free(block);
}

uint64_t mebibytes(uint64_t bytes) { return (bytes + (uint64_t{1} << 20) - 1) >> 20; }

// The bytes of a row as delivered: the tRNS of an RGB image adds alpha.
uint64_t delivered_row_bytes(uint64_t width, int bit_depth, int color_type, bool rgb_gains_alpha) {
    int channels = 1;
    switch (color_type) {
        case PNG_COLOR_TYPE_RGB: channels = rgb_gains_alpha ? 4 : 3; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        default: break;
    }
    return (width * static_cast<uint64_t>(channels * bit_depth) + 7) / 8;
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

// What a JPEG or WebP input said beside its pixels, as PNG's own chunks.
void set_foreign_metadata(png_structp png, png_infop info, const PngImage &image) {
    if (!image.icc_profile.empty()) {
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, image.icc_profile.data(),
                     static_cast<png_uint_32>(image.icc_profile.size()));
    }
    if (!image.exif.empty()) {
        // libpng copies what it is given.
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(image.exif.size()), const_cast<png_byte *>(image.exif.data()));
    }
    std::vector<png_text> texts;
    const auto add_text = [&texts](const char *key, const char *text, size_t length) {
        png_text entry{};
        entry.compression = PNG_ITXT_COMPRESSION_NONE;
        entry.key = const_cast<char *>(key);
        entry.text = const_cast<char *>(text);
        entry.itxt_length = length;
        texts.push_back(entry);
    };
    std::string xmp(image.xmp.begin(), image.xmp.end());
    if (!xmp.empty()) {
        add_text("XML:com.adobe.xmp", xmp.c_str(), xmp.size());
    }
    for (const std::string &comment : image.comments) {
        add_text("Comment", comment.c_str(), comment.size());
    }
    if (!texts.empty()) {
        png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    }
}

}  // namespace

bool MemoryBudget::take(uint64_t bytes) {
    if (bytes > limit_ - used_) {
        wanted_ = used_ + bytes;
        return false;
    }
    used_ += bytes;
    return true;
}

void DroppedChunks::add(const char *name) {
    ++count;
    if (names.find(name) == std::string::npos) {
        names += names.empty() ? "" : ", ";
        names += name;
    }
}

std::string PngReader::dropped_chunks() const {
    std::string list;
    const auto note = [&list](const DroppedChunks &dropped, const std::string &why) {
        if (dropped.count > 0) {
            list += list.empty() ? "" : "; ";
            list += std::to_string(dropped.count) + " " + why + " (" + dropped.names + ")";
        }
    };
    note(past_count_, "past the first " + std::to_string(kMaxChunks));
    note(messages_.too_large, "larger than " + std::to_string(kMaxChunkBytes >> 20) + " MiB");
    note(past_total_, "past " + std::to_string(kMaxKeptChunkBytes >> 20) + " MiB in all");
    return list;
}

// The one place where reading errors come back: libpng jumps here from
// whatever step was running.  Steps keep no objects with destructors alive
// across libpng calls, since the jump would skip them.
template <class Step>
bool PngReader::guarded(Step &&step) {
    // NOLINTNEXTLINE(cert-err52-cpp): libpng reports errors only by longjmp to the caller's setjmp.
    if (setjmp(png_jmpbuf(png_)) != 0) {
        // libpng says only "out of memory" when the budget refused it.
        if (budget_.wanted() != 0 && strcmp(messages_.error.data(), "out of memory") == 0) {
            over_budget(budget_.wanted());
        }
        return false;
    }
    step();
    return true;
}

PngReader::PngReader(FILE *file, const ReadSettings &settings, std::span<const uint8_t> already_read)
    : source_{file, {}, std::min(already_read.size(), Source{}.head.size()), 0},
      settings_(settings),
      budget_(settings.max_pixels > (UINT64_MAX - kMemoryAllowance) / kBytesPerAllowedPixel
                  ? UINT64_MAX
                  : settings.max_pixels * kBytesPerAllowedPixel + kMemoryAllowance) {
    messages_.chunks = settings.chunks;
    std::copy_n(already_read.begin(), source_.head_size, source_.head.begin());
}

PngReader::~PngReader() {
    release_rows(blocks_.size());
    if (png_ != nullptr) {
        png_destroy_read_struct(&png_, &info_, nullptr);
    }
}

bool PngReader::over_budget(uint64_t bytes) {
    (void)snprintf(messages_.error.data(), messages_.error.size(),
                   "needs %llu MiB of memory to read, more than the %llu MiB that --max-pixels %llu allows",
                   static_cast<unsigned long long>(mebibytes(bytes)),
                   static_cast<unsigned long long>(budget_.limit() >> 20),
                   static_cast<unsigned long long>(settings_.max_pixels));
    return false;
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
            fail_with(png, message.data());
        }
        fail_with(png, "truncated file");
    }
}

bool PngReader::read_header() {
    Source &source = source_;
    source.head_size += fread(source.head.data() + source.head_size, 1, source.head.size() - source.head_size, source.file);
    if (source.head_size < source.head.size() && ferror(source.file) != 0) {
        return refuse("cannot read", strerror(errno));
    }
    if (source.head_size < kSignatureBytes || png_sig_cmp(source.head.data(), 0, kSignatureBytes) != 0) {
        const std::string reason = not_png_reason(std::span(source.head.data(), source.head_size));
        return refuse(reason.c_str());
    }
    if (source.head_size < source.head.size()) {
        return refuse("truncated file");
    }
    if (memcmp(source.head.data() + 12, "IHDR", 4) == 0 &&
        too_large(big_endian_32(source.head.data() + 16), big_endian_32(source.head.data() + 20))) {
        return false;
    }
    source.head_used = kSignatureBytes;

    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &budget_, budget_malloc,
                                    budget_free);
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
        // Ancillary chunks are copied as bytes: every one libpng knows (but
        // tRNS) is read as unknown and, like the unknown ones, handed to
        // keep_chunk, which holds them under limits of its own.  A critical
        // chunk it does not take stops the reading.
        png_set_chunk_malloc_max(png_, kMaxColourChunkBytes);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
        png_set_read_user_chunk_fn(png_, this, keep_chunk);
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
        bool rgb_made_rgba = false;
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
                rgb_made_rgba = true;
            }
        }
        if (bit_depth == 16 && kSwap16) {
            png_set_swap(png_);
        }
        // libpng takes about two rows to work on; an interlaced image is
        // held whole.  The rest of the budget is for the chunks and zlib.
        const uint64_t row_bytes = delivered_row_bytes(width, bit_depth, color_type, rgb_made_rgba);
        const uint64_t held_rows = image_.interlaced ? height : 1;
        const uint64_t needed = 2 * (row_bytes + 64) + held_rows * row_bytes;
        if (needed > budget_.limit() - std::min(budget_.limit(), uint64_t{1} << 20)) {
            over_budget(needed);
            refused_size = true;
            return;
        }
        if (image_.interlaced) {
            png_set_interlace_handling(png_);
        }
        png_read_update_info(png_, info_);
        // The rows as libpng delivers them.
        image_.color_type = static_cast<PngColorType>(png_get_color_type(png_, info_));
        row_bytes_ = png_get_rowbytes(png_, info_);
        for (PngChunk &chunk : image_.chunks) {
            // libpng counts a PLTE it ignored (in a grey image) as read;
            // the output has none, and the chunks after it stand before it.
            if (chunk.place == ChunkPlace::before_image_data && image_.palette.empty()) {
                chunk.place = ChunkPlace::before_palette;
            }
            // sBIT gains the alpha the image gained.
            if (rgb_made_rgba && memcmp(chunk.name.data(), "sBIT", 4) == 0 && chunk.data.size() == 3) {
                chunk.data.push_back(static_cast<uint8_t>(bit_depth));
            }
        }
    });
    return read && !refused_size;
}

int PngReader::keep_chunk(png_structp png, png_unknown_chunkp chunk) {
    auto *reader = static_cast<PngReader *>(png_get_user_chunk_ptr(png));
    if ((chunk->name[0] & 0x20) == 0) {
        return 0;  // critical: libpng stops there
    }
    if (!is_kept(chunk->name, reader->settings_.chunks)) {
        return 1;
    }
    const char *name = reinterpret_cast<const char *>(chunk->name);
    try {
        if (!listed(kColourChunks, chunk->name)) {
            if (chunk->size > kMaxChunkBytes) {
                reader->messages_.too_large.add(name);
                return 1;
            }
            if (reader->kept_chunks_ >= kMaxChunks) {
                reader->past_count_.add(name);
                return 1;
            }
            if (chunk->size > kMaxKeptChunkBytes - reader->kept_chunk_bytes_) {
                reader->past_total_.add(name);
                return 1;
            }
            ++reader->kept_chunks_;
            reader->kept_chunk_bytes_ += chunk->size;
        }
        if (!reader->budget_.take(chunk->size)) {
            reader->over_budget(reader->budget_.wanted());
            reader->messages_.worded = true;
            return -1;
        }
        PngChunk &kept = reader->image_.chunks.emplace_back();
        memcpy(kept.name.data(), chunk->name, kept.name.size());
        kept.data.assign(chunk->data, chunk->data + chunk->size);
        kept.place = place_of(chunk->location);
    } catch (const std::bad_alloc &) {
        (void)snprintf(reader->messages_.error.data(), reader->messages_.error.size(), "out of memory");
        reader->messages_.worded = true;
        return -1;
    }
    return 1;
}

uint8_t *PngReader::held_row(uint32_t y) {
    uint8_t *&block = blocks_[y / rows_per_block_];
    if (block == nullptr) {
        const uint32_t first = y / rows_per_block_ * rows_per_block_;
        const uint32_t rows = std::min(rows_per_block_, image_.height - first);
        const uint64_t bytes = uint64_t{rows} * row_bytes_;
        if (!budget_.take(bytes)) {
            png_error(png_, "Out of memory");
        }
        // Left uninitialised, so that pages are touched only as rows
        // arrive; but pixels of less than a byte are merged into the bytes
        // that hold them pass by pass, and the bits past the last pixel no
        // pass fills, so their block starts as zeros.
        block = static_cast<uint8_t *>(malloc(bytes));
        if (block == nullptr) {
            budget_.give(bytes);
            png_error(png_, "Out of memory");
        }
        if (png_get_bit_depth(png_, info_) * png_get_channels(png_, info_) < 8) {
            memset(block, 0, bytes);
        }
    }
    return block + size_t{y % rows_per_block_} * row_bytes_;
}

void PngReader::release_rows(size_t end) {
    for (size_t i = released_blocks_; i < end; ++i) {
        if (blocks_[i] != nullptr) {
            const uint32_t first = static_cast<uint32_t>(i) * rows_per_block_;
            budget_.give(uint64_t{std::min(rows_per_block_, image_.height - first)} * row_bytes_);
            free(blocks_[i]);
            blocks_[i] = nullptr;
        }
    }
    released_blocks_ = std::max(released_blocks_, end);
}

void PngReader::read_passes() {
    for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
        const bool has_columns = PNG_PASS_COLS(image_.width, pass) != 0;
        for (uint32_t y = 0; y < image_.height; ++y) {
            // libpng passes over the rows that are not in the pass.
            const bool in_pass = has_columns && PNG_ROW_IN_INTERLACE_PASS(y, pass) != 0;
            png_read_row(png_, in_pass ? held_row(y) : nullptr, nullptr);
        }
    }
}

uint8_t *PngReader::next_row() {
    if (next_y_ >= image_.height) {
        refuse("no rows left");
        return nullptr;
    }
    const uint32_t y = next_y_++;
    if (blocks_.empty()) {
        size_t blocks = 1;
        if (image_.interlaced) {
            // Rows of about 64 KiB or more a block, fewer blocks to list.
            const size_t per_block = std::max<size_t>(1, (size_t{64} << 10) / std::max<size_t>(1, row_bytes_));
            rows_per_block_ = static_cast<uint32_t>(std::min<size_t>(per_block, image_.height));
            blocks = (size_t{image_.height} + rows_per_block_ - 1) / rows_per_block_;
        }
        if (!budget_.take(blocks * sizeof(uint8_t *))) {
            over_budget(budget_.wanted());
            return nullptr;
        }
        try {
            blocks_.assign(blocks, nullptr);
        } catch (const std::bad_alloc &) {
            refuse("out of memory");
            return nullptr;
        }
        if (image_.interlaced && !guarded([this] { read_passes(); })) {
            return nullptr;
        }
    }
    uint8_t *row = nullptr;
    const bool read = guarded([this, y, &row] {
        if (image_.interlaced) {
            // The rows handed out before are done with.
            release_rows(y / rows_per_block_);
            row = held_row(y);
        } else {
            row = held_row(0);
            png_read_row(png_, row, nullptr);
        }
    });
    return read ? row : nullptr;
}

bool PngReader::read_end() {
    return guarded([this] { png_read_end(png_, info_); });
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

namespace {

// fail_with does not return, so the message leaves its string first.
[[noreturn]] void fail_writing(png_structp png, int error_number) {
    std::array<char, 192> message{};
    {
        const std::string reason = write_failure(error_number);
        (void)snprintf(message.data(), message.size(), "%s", reason.c_str());
    }
    fail_with(png, message.data());
}

}  // namespace

size_t RowWriter::worker_threads() const { return deflater_ ? deflater_->worker_threads() : 0; }

void RowWriter::write_bytes(png_structp png, png_bytep data, size_t length) {
    auto *file = static_cast<FILE *>(png_get_io_ptr(png));
    if (fwrite(data, 1, length, file) != length) {
        fail_writing(png, errno);
    }
}

void RowWriter::flush_bytes(png_structp png) {
    auto *file = static_cast<FILE *>(png_get_io_ptr(png));
    if (fflush(file) != 0) {
        fail_writing(png, errno);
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
        // Whatever was read is written: libpng's default limits on the
        // width and height, a million, are for reading.
        png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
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
        set_foreign_metadata(png_, info_, image);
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
    deflater_ = std::make_unique<BandDeflater>(layout, threads_, [this](const BandDeflater::Piece &piece) {
        return write_image_data(piece);
    });
    return true;
}

bool RowWriter::write_chunk(const char *name, std::span<const uint8_t> data) {
    return guarded([this, name, data] {
        png_write_chunk(png_, reinterpret_cast<png_const_bytep>(name), data.data(), data.size());
    });
}

// The piece as IDAT chunks of at most kMaxDataChunkBytes, a chunk taking
// bytes across the piece's parts.
bool RowWriter::write_image_data(const BandDeflater::Piece &piece) {
    const std::array<std::span<const uint8_t>, 3> parts{piece.header, piece.data, piece.trailer};
    return guarded([this, &parts, total = piece.size()] {
        size_t part = 0;
        size_t offset = 0;
        for (size_t written = 0; written < total;) {
            const size_t length = std::min(kMaxDataChunkBytes, total - written);
            png_write_chunk_start(png_, reinterpret_cast<png_const_bytep>("IDAT"), static_cast<png_uint_32>(length));
            for (size_t left = length; left > 0;) {
                while (offset == parts[part].size()) {
                    ++part;
                    offset = 0;
                }
                const size_t n = std::min(left, parts[part].size() - offset);
                png_write_chunk_data(png_, parts[part].data() + offset, n);
                offset += n;
                left -= n;
            }
            png_write_chunk_end(png_);
            written += length;
        }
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
