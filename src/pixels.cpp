// The exported packed-pixel call: checks its arguments, then hands the image
// to the handle's kernels.
#include <stdint.h>

#include "context.h"
#include "kernels.h"

using namespace tintwarden;

namespace {

// Bytes from the first byte of the image to one past its last pixel, or 0
// when that does not fit in size_t.
size_t image_extent(size_t row_bytes, size_t height, size_t stride) noexcept {
    size_t rows_before_last = 0;
    size_t extent = 0;
    if (__builtin_mul_overflow(height - 1, stride, &rows_before_last) ||
        __builtin_add_overflow(rows_before_last, row_bytes, &extent)) {
        return 0;
    }
    return extent;
}

}  // namespace

int tintwarden_filter_pixels(const tintwarden_context *handle, uint32_t layout_code, void *pixels, size_t width,
                             size_t height, size_t stride, size_t *applied) {
    const PackedFormat *layout = packed_format(layout_code);
    if (handle == nullptr || layout == nullptr) {
        return -1;
    }
    if (width == 0 || height == 0) {
        if (applied != nullptr) {
            *applied = 0;
        }
        return 0;
    }
    size_t row_bytes = 0;
    const auto address = reinterpret_cast<uintptr_t>(pixels);
    const size_t misalignment_mask = layout->sample_bytes - 1U;
    if (pixels == nullptr || __builtin_mul_overflow(width, size_t{layout->pixel_bytes}, &row_bytes) ||
        stride < row_bytes || ((address | stride) & misalignment_mask) != 0) {
        return -1;
    }
    const size_t extent = image_extent(row_bytes, height, stride);
    uintptr_t end = 0;
    if (extent == 0 || __builtin_add_overflow(address, extent, &end)) {
        return -1;
    }
    const size_t count = handle->kernels->filter_pixels(handle->filter_type, *layout,
                                                        static_cast<unsigned char *>(pixels), width, height, stride);
    if (applied != nullptr) {
        *applied = count;
    }
    return 0;
}
