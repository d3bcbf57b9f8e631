/*
 * Builds test images in memory, writes them as PNG through libpng, and reads PNGs back into the
 * same plain form, so that two images can be compared sample by sample. An Image holds one 16-bit
 * value per sample at every bit depth; write_png packs these through pack_row into the stored
 * form, and read_png undoes the packing. Chunks are listed by walking the raw bytes instead,
 * without libpng, which makes that list independent of what the library keeps. A libpng error
 * comes back by longjmp to the setjmp in the function that made the call, which frees its
 * structures there.
 */
#include "png_fixture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace fixture {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Chunk.
void PrintTo(const Chunk &chunk, std::ostream *out) {
    // Indexed by the value of Place, so the order must match the enumerators.
    const char *places[] = {"before PLTE", "before IDAT", "after IDAT"};
    *out << chunk.name << " (" << chunk.data.size() << " bytes, " << places[static_cast<int>(chunk.place)] << ")";
}

// The default covers grey and palette images: a palette pixel is a single index, whatever its
// colour.
int Image::channels() const {
    switch (color_type) {
        case kRgb: return 3;
        case kGreyAlpha: return 2;
        case kRgba: return 4;
        default: return 1;
    }
}

namespace {

// libpng writes an unknown chunk at the stage its location flag names: the first two from
// png_write_info, on either side of PLTE, the last from png_write_end.
png_byte location(Place place) {
    switch (place) {
        case Place::before_palette: return PNG_HAVE_IHDR;
        case Place::before_data: return PNG_HAVE_PLTE;
        case Place::after_data: return PNG_AFTER_IDAT;
    }
    return PNG_HAVE_IHDR;
}

// Rows as stored: samples packed below 8 bits, big-endian at 16.
std::vector<uint8_t> pack_row(const Image &image, uint32_t y) {
    const size_t samples = size_t{image.width} * static_cast<size_t>(image.channels());
    const uint16_t *row = image.samples.data() + y * samples;
    std::vector<uint8_t> bytes;
    if (image.bit_depth == 16) {
        for (size_t i = 0; i < samples; ++i) {
            bytes.push_back(static_cast<uint8_t>(row[i] >> 8));
            bytes.push_back(static_cast<uint8_t>(row[i]));
        }
    } else if (image.bit_depth == 8) {
        // Each value is narrowed to its low byte, so samples must already fit in 8 bits.
        bytes.assign(row, row + samples);
    } else {
        const int depth = image.bit_depth;
        // Rounded up to whole bytes: 5 samples of 2 bits take (10 + 7) / 8 = 2. The zero fill
        // matters, as samples are ORed in below.
        bytes.assign((samples * static_cast<size_t>(depth) + 7) / 8, 0);
        for (size_t i = 0; i < samples; ++i) {
            const size_t bit = i * static_cast<size_t>(depth);
            // The leftmost sample takes the highest bits: at depth 2, sample 1 starts at bit 2 and
            // is shifted by 8 - 2 - 2 = 4. A value wider than the depth would spill into its
            // neighbour.
            bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | row[i] << (8 - depth - static_cast<int>(bit % 8)));
        }
    }
    return bytes;
}

}  // namespace

bool write_png(const std::string &path, const Image &image) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot create " << path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared ahead of setjmp, as are the other vectors, because a longjmp past a vector's
    // destructor is undefined behaviour.
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_bytep> row_pointers;
    std::vector<png_color> palette;
    // NOLINTNEXTLINE(cert-err52-cpp): libpng reports errors only by longjmp to the caller's setjmp.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        (void)fclose(file);
        ADD_FAILURE() << "libpng refused to write " << path;
        return false;
    }
    png_init_io(png, file);
    // Lifts libpng's default limit of a million pixels on each side.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Whole entries only: 7 bytes give two colours, as i = 6 fails 8 < 7.
    for (size_t i = 0; i + 2 < image.palette.size(); i += 3) {
        palette.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
    }
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!image.palette_alpha.empty()) {
        png_set_tRNS(png, info, image.palette_alpha.data(), static_cast<int>(image.palette_alpha.size()), nullptr);
    }
    // Either one grey value or at least three; two would read past the end.
    if (!image.transparent.empty()) {
        png_color_16 color{};
        if (image.transparent.size() == 1) {
            color.gray = image.transparent[0];
        } else {
            color.red = image.transparent[0];
            color.green = image.transparent[1];
            color.blue = image.transparent[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &color);
    }
    // With no list of names this sets the default for every unknown chunk. Otherwise libpng leaves
    // out those whose name marks them as unsafe to copy.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    for (const Chunk &chunk : image.chunks) {
        png_unknown_chunk unknown{};
        memcpy(unknown.name, chunk.name.data(), 4);
        // libpng's field is not const, but png_set_unknown_chunks copies the data, so the caller's
        // chunk is left alone.
        unknown.data = reinterpret_cast<png_bytep>(const_cast<char *>(chunk.data.data()));
        unknown.size = chunk.data.size();
        unknown.location = location(chunk.place);
        png_set_unknown_chunks(png, info, &unknown, 1);
    }
    rows.reserve(image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        rows.push_back(pack_row(image, y));
    }
    // Taken once all rows are packed; the pointers must stay valid until png_write_image returns.
    row_pointers.resize(rows.size());
    std::ranges::transform(rows, row_pointers.begin(), [](std::vector<uint8_t> &row) { return row.data(); });
    png_write_info(png, info);
    png_write_image(png, row_pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the file only at closing, so its result decides success too.
    return fclose(file) == 0;
}

std::optional<Image> read_png(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Image image;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    // NOLINTNEXTLINE(cert-err52-cpp): libpng reports errors only by longjmp to the caller's setjmp.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        (void)fclose(file);
        return std::nullopt;
    }
    png_init_io(png, file);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Zero means no limit on the number of ancillary chunks.
    png_set_chunk_cache_max(png, 0);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &image.width, &image.height, &image.bit_depth, &image.color_type, &interlace, nullptr,
                 nullptr);
    image.interlaced = interlace != PNG_INTERLACE_NONE;
    png_colorp colors = nullptr;
    int num_colors = 0;
    if (png_get_PLTE(png, info, &colors, &num_colors) != 0) {
        for (int i = 0; i < num_colors; ++i) {
            image.palette.insert(image.palette.end(), {colors[i].red, colors[i].green, colors[i].blue});
        }
    }
    png_bytep alpha = nullptr;
    int num_alpha = 0;
    png_color_16p color = nullptr;
    // libpng fills alpha for a palette image and color for the others, so the colour type decides
    // which may be read.
    if (png_get_tRNS(png, info, &alpha, &num_alpha, &color) != 0) {
        if (image.color_type == kPalette) {
            image.palette_alpha.assign(alpha, alpha + num_alpha);
        } else if (image.color_type == kGrey) {
            image.transparent = {color->gray};
        } else {
            image.transparent = {color->red, color->green, color->blue};
        }
    }
    // Gives each sample a byte of its own without scaling it: a 1-bit grey sample stays 0 or 1,
    // not 255.
    if (image.bit_depth < 8) {
        png_set_packing(png);
    }
    // Has to come before png_read_update_info, which settles the transformations and with them the
    // row size used below.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    // Sized once, before pointers into it are taken; growing it later would leave them dangling.
    pixels.resize(row_bytes * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        rows.push_back(pixels.data() + y * row_bytes);
    }
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    (void)fclose(file);

    const size_t samples = size_t{image.width} * static_cast<size_t>(image.channels());
    for (uint32_t y = 0; y < image.height; ++y) {
        for (size_t i = 0; i < samples; ++i) {
            // 16-bit samples are stored high byte first: 0x12, 0x34 becomes 0x1234.
            const uint8_t *p = rows[y] + (image.bit_depth == 16 ? 2 * i : i);
            image.samples.push_back(image.bit_depth == 16 ? static_cast<uint16_t>(p[0] << 8 | p[1]) : p[0]);
        }
    }
    return image;
}

// Checks neither signature nor CRCs. A missing or empty file gives an empty list.
std::vector<Chunk> file_chunks(const std::string &path) {
    const std::string bytes = read_file(path);
    std::vector<Chunk> chunks;
    Place place = Place::before_palette;
    // Skips the 8-byte signature. A chunk takes 12 bytes besides its data: length, name and CRC.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        // Through uint8_t first, since a signed char above 127 would extend its sign into the
        // higher bytes.
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
        const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        // The chunk takes the place in force before it, so PLTE itself counts as before_palette.
        // Without a PLTE, so does everything up to and including the first IDAT. Data cut off by
        // the end of the file is kept short.
        Chunk chunk{bytes.substr(at + 4, 4), bytes.substr(at + 8, length), place};
        if (chunk.name == "PLTE") {
            place = Place::before_data;
        } else if (chunk.name == "IDAT") {
            place = Place::after_data;
        }
        chunks.push_back(chunk);
        at += 12 + size_t{length};
    }
    return chunks;
}

std::string truncated_png(uint32_t width, uint32_t height, int bit_depth, int color_type, bool interlaced) {
    const auto big_endian = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    const auto chunk = [&big_endian](const std::string &name, const std::string &data) {
        const std::string body = name + data;
        // The length counts the data alone, while the CRC covers name and data.
        return big_endian(static_cast<uint32_t>(data.size())) + body +
               big_endian(static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string header = big_endian(width) + big_endian(height);
    header += {static_cast<char>(bit_depth), static_cast<char>(color_type), 0, 0, static_cast<char>(interlaced)};
    const std::string zeros(1 << 16, '\0');
    // Starts as the room compress may need and is then set by it to the bytes written.
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::string data(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef *>(data.data()), &size, reinterpret_cast<const Bytef *>(zeros.data()),
                       static_cast<uLong>(zeros.size())),
              Z_OK);
    // Cut before the chunk is framed, so the IDAT's length and CRC still match and only the zlib
    // stream is incomplete.
    data.resize(std::min<size_t>(size, 40));
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", data);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string &path, const std::string &bytes) {
    // The temporary stream is flushed and closed by the end of the statement, so the file can be
    // read straight after.
    std::ofstream(path, std::ios::binary) << bytes;
}

Image make_image(int color_type, int bit_depth, uint32_t width, uint32_t height, uint32_t seed) {
    Image image;
    image.width = width;
    image.height = height;
    image.bit_depth = bit_depth;
    image.color_type = color_type;
    std::mt19937 random(seed);
    const uint16_t max = static_cast<uint16_t>((1U << bit_depth) - 1);
    // On the 0 to 255 scale; 16-bit images also get them times 257 and
    // just either side of where 16-bit values round to the next step.
    static const uint16_t examples[][3] = {
        {255, 128, 0}, {200, 200, 180}, {128, 128, 128}, {0, 0, 255}, {255, 0, 0},   {100, 150, 200},
        {255, 215, 0}, {10, 200, 30},   {200, 40, 220},  {0, 0, 0},   {255, 255, 255}, {90, 90, 200},
    };
    const size_t pixels = size_t{width} * height;
    const int channels = image.channels();
    if (color_type == kPalette) {
        // At 8 bits the palette stops at 200 entries, leaving indices 200 to 255 without a colour;
        // at 4 bits it has 16, the last 4 random.
        const size_t entries = std::min<size_t>(size_t{1} << bit_depth, 200);
        for (size_t i = 0; i < entries; ++i) {
            for (int c = 0; c < 3; ++c) {
                image.palette.push_back(i < std::size(examples) ? static_cast<uint8_t>(examples[i][c])
                                                                : static_cast<uint8_t>(random()));
            }
        }
        for (size_t i = 0; i < pixels; ++i) {
            image.samples.push_back(static_cast<uint16_t>(i % entries));
        }
        return image;
    }
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Drawn even where an example replaces it, so the values of later samples do not
            // depend on how many examples are used.
            uint16_t value = static_cast<uint16_t>(random() & max);
            // Grey and alpha samples stay random; only red, green and blue take examples.
            const bool colour_channel = channels >= 3 && c < 3;
            if (colour_channel && i < std::size(examples)) {
                value = bit_depth == 16 ? static_cast<uint16_t>(examples[i][c] * 257) : examples[i][c];
            } else if (colour_channel && bit_depth == 16 && i < 2 * std::size(examples)) {
                // (v + 128) / 257 is k up to 257k + 128 and k + 1 from
                // 257k + 129: red and blue stay on k, green goes up.
                const int step = examples[i - std::size(examples)][c];
                // For 128 in green this gives 32896 + 129 = 33025, which rounds to 129; in red,
                // 33024 stays at 128. A step of 255 would pass 65535 and is clamped.
                value = static_cast<uint16_t>(std::min(65535, step * 257 + 128 + (c == 1 ? 1 : 0)));
            }
            image.samples.push_back(value);
        }
    }
    return image;
}

}  // namespace fixture
