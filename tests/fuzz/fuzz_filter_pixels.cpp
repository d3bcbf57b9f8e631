// Fuzzes the packed-pixel call: an image from the input, against a guard page
// at either end, in any layout and filter code; the result must equal the
// pixel model, and every instruction-set variant must equal the portable one.
//
// Input: the last byte gives the filter code (its low four bits) and which
// guard page the image lies against (its top bit); the byte before it the
// layout code less one (low three bits, 7 wrapping to RGB8) and the padding
// after each row (the other five, in samples); the byte before that the
// width less one.
// The bytes before them are the pixels' samples in memory order, 16-bit
// ones high byte first; missing samples are zero.
#include <string.h>

#include "kernels.h"  // first: it defines TINTWARDEN_API for the public header
#include "fuzz_support.h"
#include "pixel_model.h"

namespace {

// The first pixel whose bytes differ, as a colour for the report.
tintwarden_color first_difference(const PixelFormat &f, const unsigned char *input, const unsigned char *a,
                                  const unsigned char *b, size_t width, size_t height, size_t stride) {
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const size_t at = y * stride + x * f.pixel_bytes;
            if (memcmp(a + at, b + at, f.pixel_bytes) != 0) {
                return fuzz::host_record(at, get_sample(f, input + at, f.red), get_sample(f, input + at, f.green),
                                         get_sample(f, input + at, f.blue));
            }
        }
    }
    return tintwarden_color{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::GuardedPages pages;
    if (size < 3) {
        return 0;
    }
    const uint8_t settings = data[size - 1], shape = data[size - 2];
    const uint32_t code = settings & 0x0f;
    const bool at_end = (settings & 0x80) != 0;
    const PixelFormat &f = pixel_format((shape & 7U) % 7 + 1);
    const size_t width = size_t{data[size - 3]} + 1;
    const size_t row_bytes = width * f.pixel_bytes;
    const size_t stride = row_bytes + static_cast<size_t>(shape >> 3) * f.sample_bytes;
    const size_t input_pixels = (size - 3) / f.pixel_bytes;
    size_t height = input_pixels / width + (input_pixels % width != 0 || input_pixels == 0 ? 1 : 0);
    if (row_bytes > fuzz::GuardedPages::kBytes) {
        return 0;
    }
    const size_t max_height = (fuzz::GuardedPages::kBytes - row_bytes) / stride + 1;
    height = height < max_height ? height : max_height;
    const size_t extent = (height - 1) * stride + row_bytes;

    // Padding gets a pattern of its own; nothing may change it.
    unsigned char image[fuzz::GuardedPages::kBytes];
    for (size_t i = 0; i < extent; ++i) {
        image[i] = static_cast<unsigned char>(0xc3 ^ i);
    }
    fuzz::Input input(data, size - 3);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            unsigned char *pixel = image + y * stride + x * f.pixel_bytes;
            for (unsigned s = 0; s < f.pixel_bytes / f.sample_bytes; ++s) {
                const uint16_t high = f.sample_bytes == 2 ? input.byte() : 0;
                set_sample(f, pixel, s, static_cast<uint16_t>(high << 8 | input.byte()));
            }
        }
    }
    unsigned char want[fuzz::GuardedPages::kBytes];
    memcpy(want, image, extent);
    const size_t want_applied = model_filter_image(code, f, want, width, height, stride);

    unsigned char *guarded = pages.bytes(extent, at_end);
    memcpy(guarded, image, extent);
    const tintwarden_color base{};
    tintwarden_context *handle = tintwarden_create();
    tintwarden_set_base_color(handle, &base);
    if (tintwarden_set_filter_type(handle, code) != 0) {
        fuzz::fail("set_filter_type refused a code with a base colour set", base);
    }
    size_t applied = 0;
    if (tintwarden_filter_pixels(handle, f.code, guarded, width, height, stride, &applied) != 0 ||
        applied != want_applied) {
        fuzz::fail("filter_pixels result", first_difference(f, image, guarded, want, width, height, stride));
    }
    if (memcmp(guarded, want, extent) != 0) {
        fuzz::fail("filter_pixels image", first_difference(f, image, guarded, want, width, height, stride));
    }
    tintwarden_destroy(handle);

    const tintwarden::Kernels *variants[8] = {};
    const size_t variant_count = tintwarden::supported_kernels(variants, 8);
    const tintwarden::PackedFormat &layout = *tintwarden::packed_format(f.code);
    unsigned char portable[fuzz::GuardedPages::kBytes];
    memcpy(portable, image, extent);
    const size_t portable_applied = variants[0]->filter_pixels(code, layout, portable, width, height, stride);
    for (size_t v = 1; v < variant_count && v < 8; ++v) {
        memcpy(guarded, image, extent);
        if (variants[v]->filter_pixels(code, layout, guarded, width, height, stride) != portable_applied ||
            memcmp(guarded, portable, extent) != 0) {
            fuzz::fail("an instruction-set variant differs from the portable one",
                       first_difference(f, image, guarded, portable, width, height, stride));
        }
    }
    return 0;
}
