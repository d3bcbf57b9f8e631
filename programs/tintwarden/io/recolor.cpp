/*
 * Filters rows of packed pixels in place through the tintwarden library and blends the result with
 * the original. A handle is made first and lent to a Recolorer, which at a strength below 1 copies
 * each row before the filter overwrites it and mixes the two afterwards. Mixing goes sample by
 * sample, so it needs the sample width but not the channel order.
 */
#include "io/recolor.h"

#include <math.h>
#include <string.h>

namespace tintwarden::cli {

namespace {

bool is_16_bit(uint32_t layout) {
    return layout == TINTWARDEN_PIXELS_RGB16 || layout == TINTWARDEN_PIXELS_RGBA16;
}

// Samples are copied in and out, since the rows are bytes.
template <class Sample>
void mix(uint8_t *filtered, const uint8_t *original, size_t samples, double strength) {
    for (size_t i = 0; i < samples; ++i) {
        Sample before = 0;
        Sample after = 0;
        memcpy(&before, original + i * sizeof(Sample), sizeof(Sample));
        memcpy(&after, filtered + i * sizeof(Sample), sizeof(Sample));
        // With before 10, after 13 and strength 0.5 this is 11.5, stored as 12. A strength from 0
        // to 1 keeps the value between the two samples, so the cast cannot overflow.
        const double mixed = before + strength * (static_cast<double>(after) - before);
        after = static_cast<Sample>(floor(mixed + 0.5));
        memcpy(filtered + i * sizeof(Sample), &after, sizeof(Sample));
    }
}

}  // namespace

void mix_with_original(uint8_t *result, const uint8_t *original, size_t bytes, bool sixteen_bit, double strength) {
    // Alpha is the same in both, so mixing every sample leaves it alone.
    if (sixteen_bit) {
        mix<uint16_t>(result, original, bytes / 2, strength);
    } else {
        mix<uint8_t>(result, original, bytes, strength);
    }
}

Handle make_handle(uint32_t filter) {
    Handle handle(tintwarden_create());
    // A handle that refuses the filter is destroyed here, so a caller tests for null once to catch
    // both failures.
    if (handle && tintwarden_set_filter_type(handle.get(), filter) != 0) {
        handle.reset();
    }
    return handle;
}

size_t pixel_bytes(uint32_t layout) {
    switch (layout) {
        case TINTWARDEN_PIXELS_RGB8:
        case TINTWARDEN_PIXELS_BGR8: return 3;
        case TINTWARDEN_PIXELS_RGBA8:
        case TINTWARDEN_PIXELS_BGRA8:
        case TINTWARDEN_PIXELS_ARGB8: return 4;
        case TINTWARDEN_PIXELS_RGB16: return 6;
        case TINTWARDEN_PIXELS_RGBA16: return 8;
        default: return 0;
    }
}

// The handle is borrowed, not owned, and must outlive this object.
Recolorer::Recolorer(const tintwarden_context *handle, uint32_t layout, double strength)
    : handle_(handle), layout_(layout), strength_(strength) {}

bool Recolorer::recolor(uint8_t *pixels, size_t width) {
    const size_t bytes = width * pixel_bytes(layout_);
    const bool mixing = strength_ < 1.0;
    if (mixing) {
        original_.assign(pixels, pixels + bytes);
    }
    if (tintwarden_filter_pixels(handle_, layout_, pixels, width, 1, bytes, nullptr) != 0) {
        return false;
    }
    if (mixing) {
        mix_with_original(pixels, original_.data(), bytes, is_16_bit(layout_), strength_);
    }
    return true;
}

}  // namespace tintwarden::cli
