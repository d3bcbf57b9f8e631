// PNG files for the command's tests, written and read through libpng by
// code of the tests' own, and their chunks listed straight from the bytes.
#pragma once

#include <stdint.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fixture {

enum ColorType { kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6 };

// Where a chunk stands: before PLTE, between PLTE and IDAT, after IDAT.
enum class Place { before_palette, before_data, after_data };

struct Chunk {
    std::string name;
    std::string data;
    Place place = Place::before_data;
    friend bool operator==(const Chunk &, const Chunk &) = default;
};

void PrintTo(const Chunk &chunk, std::ostream *out);

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 8;
    int color_type = kRgb;
    bool interlaced = false;
    // Every sample's value, channel after channel, row after row; for a
    // palette image, the indices.
    std::vector<uint16_t> samples;
    std::vector<uint8_t> palette;  // r, g, b an entry
    std::vector<uint8_t> palette_alpha;
    // tRNS of a grey (one value) or RGB (three) image.
    std::vector<uint16_t> transparent;
    // Written as they are, in order; read_png leaves this empty.
    std::vector<Chunk> chunks;

    int channels() const;
};

// Writes image to path; false (with a test failure) when libpng refused it.
bool write_png(const std::string &path, const Image &image);

// Reads a PNG whole, samples unpacked; nullopt when libpng refused it.
std::optional<Image> read_png(const std::string &path);

// Every chunk of the file in order, IHDR to IEND, with its data.
std::vector<Chunk> file_chunks(const std::string &path);

// A file that stops a few bytes into its image data: signature, IHDR, and
// an IDAT of the first bytes of a zlib stream of zero rows.
std::string truncated_png(uint32_t width, uint32_t height, int bit_depth, int color_type, bool interlaced);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// A deterministic image of the given kind with colours chosen to exercise
// the filters: the documented examples, greys, primaries, values either
// side of the 16-bit rounding, and pseudo-random ones.
Image make_image(int color_type, int bit_depth, uint32_t width, uint32_t height, uint32_t seed = 1);

}  // namespace fixture
