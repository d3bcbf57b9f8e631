// What the packed-pixel call should do to one pixel, built on the
// colour-shape model and a layout table of its own, so that neither the
// library's layout table nor its rounding is taken on trust.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tintwarden.h"

struct PixelFormat {
    uint32_t code;  // TINTWARDEN_PIXELS_
    const char *name;
    unsigned pixel_bytes;
    unsigned sample_bytes;
    unsigned red, green, blue;  // sample index within a pixel
    int alpha;                  // sample index, or -1
};

inline constexpr PixelFormat kPixelFormats[] = {
    {TINTWARDEN_PIXELS_RGB8, "RGB8", 3, 1, 0, 1, 2, -1},
    {TINTWARDEN_PIXELS_RGBA8, "RGBA8", 4, 1, 0, 1, 2, 3},
    {TINTWARDEN_PIXELS_BGR8, "BGR8", 3, 1, 2, 1, 0, -1},
    {TINTWARDEN_PIXELS_BGRA8, "BGRA8", 4, 1, 2, 1, 0, 3},
    {TINTWARDEN_PIXELS_ARGB8, "ARGB8", 4, 1, 1, 2, 3, 0},
    {TINTWARDEN_PIXELS_RGB16, "RGB16", 6, 2, 0, 1, 2, -1},
    {TINTWARDEN_PIXELS_RGBA16, "RGBA16", 8, 2, 0, 1, 2, 3},
};

// The format of a TINTWARDEN_PIXELS_ code from 1 to 7.
inline const PixelFormat &pixel_format(uint32_t code) { return kPixelFormats[code - 1]; }

// The channels (bit 0 red, 1 green, 2 blue) the selective filters act on in
// the colour with these 0 to 255 values.
unsigned selective_bits(int red, int green, int blue);

// selective_bits() of every colour, at red << 16 | green << 8 | blue.
std::vector<uint8_t> selective_table();

// A 16-bit sample on the 0 to 255 scale, rounded to nearest.
int to_scale_16(uint16_t value);

uint16_t get_sample(const PixelFormat &format, const unsigned char *pixel, unsigned index);
void set_sample(const PixelFormat &format, unsigned char *pixel, unsigned index, uint16_t value);

// Applies filter code to one pixel in place; returns 1 when the filter
// applied.  table, when given, is selective_table(), for speed.
int model_filter_pixel(uint32_t filter_code, const PixelFormat &format, unsigned char *pixel,
                       const uint8_t *table = nullptr);

// The same over a whole image; returns how many pixels it applied to.
size_t model_filter_image(uint32_t filter_code, const PixelFormat &format, unsigned char *pixels, size_t width,
                          size_t height, size_t stride, const uint8_t *table = nullptr);

// "(r, g, b, a)" of a pixel, for failure messages.
std::string describe_pixel(const PixelFormat &format, const unsigned char *pixel);
