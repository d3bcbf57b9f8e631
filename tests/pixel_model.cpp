/*
 * Works out the expected result of a filter on packed pixels, one pixel at a time. Samples are
 * read through the format's indices; for the selective filters they are brought to the 0 to 255
 * scale and judged by the shape model or a table made from it, while the hue shifts work on the
 * raw samples. The image function repeats this over rows and adds up the results.
 */
#include "pixel_model.h"

#include <stdio.h>
#include <string.h>

#include <cmath>

#include "shape_model.h"

unsigned selective_bits(int red, int green, int blue) {
    const ShapeModel m = shape_model(red, green, blue);
    return (m.selective_acts[0] ? 1u : 0u) | (m.selective_acts[1] ? 2u : 0u) | (m.selective_acts[2] ? 4u : 0u);
}

// Takes 2^24 bytes and one model evaluation per entry, so it pays off only when many pixels are
// judged.
std::vector<uint8_t> selective_table() {
    std::vector<uint8_t> table(size_t{1} << 24);
    for (uint32_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(selective_bits(static_cast<int>(i >> 16), static_cast<int>(i >> 8 & 0xff),
                                                       static_cast<int>(i & 0xff)));
    }
    return table;
}

// 65535 is 255 * 257, so both ends map exactly. As 257 is odd no sample falls halfway: 51528 (257
// * 200 + 128) gives 200, and 51529 gives 201.
int to_scale_16(uint16_t value) { return static_cast<int>(std::lround(value / 257.0)); }

uint16_t get_sample(const PixelFormat &format, const unsigned char *pixel, unsigned index) {
    if (format.sample_bytes == 1) {
        return pixel[index];
    }
    uint16_t value;
    // memcpy reads the sample in the machine's byte order without needing an aligned pointer.
    memcpy(&value, pixel + 2 * index, sizeof value);
    return value;
}

void set_sample(const PixelFormat &format, unsigned char *pixel, unsigned index, uint16_t value) {
    if (format.sample_bytes == 1) {
        pixel[index] = static_cast<unsigned char>(value);
    } else {
        memcpy(pixel + 2 * index, &value, sizeof value);
    }
}

int model_filter_pixel(uint32_t filter_code, const PixelFormat &format, unsigned char *pixel, const uint8_t *table) {
    const unsigned index[3] = {format.red, format.green, format.blue};
    // All three samples are taken before any write, because the hue shifts below write in place.
    const uint16_t v[3] = {get_sample(format, pixel, format.red), get_sample(format, pixel, format.green),
                           get_sample(format, pixel, format.blue)};
    if (filter_code >= 1 && filter_code <= 6) {
        int s[3];
        for (int c = 0; c < 3; ++c) {
            s[c] = format.sample_bytes == 1 ? v[c] : to_scale_16(v[c]);
        }
        const unsigned bits = table != nullptr ? table[static_cast<uint32_t>(s[0] << 16 | s[1] << 8 | s[2])]
                                               : selective_bits(s[0], s[1], s[2]);
        // Codes 1 to 3 and 4 to 6 both run red, green, blue: code 5 gives (5 - 1) % 3 = 1, green.
        const unsigned channel = (filter_code - 1) % 3;
        if ((bits >> channel & 1u) == 0) {
            return 0;
        }
        const uint16_t full = format.sample_bytes == 1 ? 0xff : 0xffff;
        set_sample(format, pixel, index[channel], filter_code <= 3 ? full : 0);
        return 1;
    }
    if (filter_code == 7 || filter_code == 8) {
        // Raw samples are compared, so 51400 and 51401 are not a grey although both scale to 200.
        if (v[0] == v[1] && v[1] == v[2]) {
            return 0;
        }
        // Positive: (r, g, b) becomes (b, r, g); negative: (g, b, r).
        const unsigned from = filter_code == 7 ? 2 : 1;
        for (unsigned c = 0; c < 3; ++c) {
            set_sample(format, pixel, index[c], v[(c + from) % 3]);
        }
        return 1;
    }
    return 0;
}

// Addresses each row by stride, so padding between rows is neither read nor written.
size_t model_filter_image(uint32_t filter_code, const PixelFormat &format, unsigned char *pixels, size_t width,
                          size_t height, size_t stride, const uint8_t *table) {
    size_t applied = 0;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            applied += static_cast<size_t>(
                model_filter_pixel(filter_code, format, pixels + y * stride + x * format.pixel_bytes, table));
        }
    }
    return applied;
}

std::string describe_pixel(const PixelFormat &format, const unsigned char *pixel) {
    // snprintf rather than string concatenation, which trips GCC bug 105329
    // without the test targets' -Wno-restrict.
    char text[64];
    // The longest text, with four samples of 65535, has 30 characters and fits the buffer.
    const unsigned r = get_sample(format, pixel, format.red), g = get_sample(format, pixel, format.green),
                   b = get_sample(format, pixel, format.blue);
    if (format.alpha >= 0) {
        (void)snprintf(text, sizeof text, "(%u, %u, %u, a %u)", r, g, b,
                       unsigned{get_sample(format, pixel, static_cast<unsigned>(format.alpha))});
    } else {
        (void)snprintf(text, sizeof text, "(%u, %u, %u)", r, g, b);
    }
    return text;
}
