// The portable kernels: the per-colour filters applied record by record and
// pixel by pixel.  Every other variant must match them exactly.
#include <string.h>

#include "filters.h"
#include "kernels.h"

namespace tintwarden {
namespace {

size_t filter_colors(uint32_t filter_type, tintwarden_color *colors, size_t count) noexcept {
    return visit_filter(filter_type, [colors, count](auto filter) {
        size_t applied = 0;
        for (size_t i = 0; i < count; ++i) {
            applied += static_cast<size_t>(filter_color(filter, colors[i]));
        }
        return applied;
    });
}

// One pixel's samples, read and written in host byte order through memcpy,
// which compiles to plain loads and stores and is defined for any alignment.
template <class Sample>
struct Pixel {
    unsigned char *at;
    Sample get(unsigned index) const noexcept {
        Sample value;
        memcpy(&value, at + index * sizeof(Sample), sizeof value);
        return value;
    }
    void set(unsigned index, Sample value) const noexcept { memcpy(at + index * sizeof(Sample), &value, sizeof value); }
};

constexpr uint8_t to_scale(uint8_t value) noexcept { return value; }
constexpr uint8_t to_scale(uint16_t value) noexcept { return rounded_to_scale(value); }

// The sample a selective filter writes: its target stretched to the full
// range of the sample.
template <class Sample, uint16_t Target>
constexpr Sample full_range(void) noexcept {
    return static_cast<Sample>(Target == kSaturated ? static_cast<Sample>(~Sample{0}) : Sample{0});
}

template <class Sample, uint16_t Target, Channel C>
int filter_pixel(SelectiveFilter<Target, C> /*filter*/, const PackedFormat &layout, Pixel<Sample> pixel) noexcept {
    const unsigned index[] = {layout.red, layout.green, layout.blue};
    const uint8_t r = to_scale(pixel.get(layout.red)), g = to_scale(pixel.get(layout.green)),
                  b = to_scale(pixel.get(layout.blue));
    const uint8_t values[] = {r, g, b};
    if (!selective_applies_on_scale(r, g, b, values[static_cast<int>(C)])) {
        return 0;
    }
    pixel.set(index[static_cast<int>(C)], full_range<Sample, Target>());
    return 1;
}

template <class Sample, HueShift Direction>
int filter_pixel(HueShiftFilter<Direction> /*filter*/, const PackedFormat &layout, Pixel<Sample> pixel) noexcept {
    const Sample r = pixel.get(layout.red), g = pixel.get(layout.green), b = pixel.get(layout.blue);
    if (r == g && g == b) {
        return 0;
    }
    const bool positive = Direction == HueShift::positive;
    pixel.set(layout.red, positive ? b : g);
    pixel.set(layout.green, positive ? r : b);
    pixel.set(layout.blue, positive ? g : r);
    return 1;
}

// The row is written through Pixel, which clang-tidy does not follow.
template <class Sample, class Filter>
size_t filter_row(Filter filter, const PackedFormat &layout,
                  unsigned char *row,  // NOLINT(readability-non-const-parameter)
                  size_t width) noexcept {
    size_t applied = 0;
    for (size_t x = 0; x < width; ++x) {
        applied += static_cast<size_t>(filter_pixel(filter, layout, Pixel<Sample>{row + x * layout.pixel_bytes}));
    }
    return applied;
}

template <class Filter>
size_t filter_row(Filter filter, const PackedFormat &layout, unsigned char *row, size_t width) noexcept {
    return layout.sample_bytes == 1 ? filter_row<uint8_t>(filter, layout, row, width)
                                    : filter_row<uint16_t>(filter, layout, row, width);
}

size_t filter_row(NoFilter /*filter*/, const PackedFormat & /*layout*/, unsigned char * /*row*/,
                  size_t /*width*/) noexcept {
    return 0;
}

size_t filter_pixels(uint32_t filter_type, const PackedFormat &layout, unsigned char *pixels, size_t width,
                     size_t height, size_t stride) noexcept {
    return visit_filter(filter_type, [&](auto filter) {
        size_t applied = 0;
        for (size_t y = 0; y < height; ++y) {
            applied += filter_row(filter, layout, pixels + y * stride, width);
        }
        return applied;
    });
}

}  // namespace

constinit const Kernels kPortableKernels = {"portable", filter_colors, filter_pixels};

size_t portable_filter_row(uint32_t filter_type, const PackedFormat &layout, unsigned char *row,
                           size_t width) noexcept {
    return filter_pixels(filter_type, layout, row, width, 1, 0);
}

}  // namespace tintwarden
