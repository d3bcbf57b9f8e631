/*
 * Brings the palette, background and rows of a colour image to sRGB and then applies the derived
 * class's change to them; begin handles the first two and sets up what transform_row needs, so it
 * must run first.
 */
#include "io/srgb_transform.h"

#include "io/png_pixels.h"
#include "io/srgb_input.h"

namespace tintwarden::cli {

bool SrgbPixelTransform::begin(PngImage &image) {
    const bool palette = image.color_type == PngColorType::palette;
    const std::optional<sim::PixelLayout> layout = palette ? sim::PixelLayout::rgb8 : delivered_rgb_layout(image);
    if (!layout) {
        return true;
    }
    SrgbInput input = srgb_input(image, *layout);
    if (!input.error.empty()) {
        return fail(std::move(input.error));
    }
    warn(std::move(input.warning));
    if (input.converter) {
        convert_to_srgb(image, *input.converter);
    }
    if (palette) {
        change(image.palette.data(), image.palette.size() / 3, *layout);
        return true;
    }
    change_background(image, [this, &layout](uint8_t *pixel) {
        change(pixel, 1, *layout);
        return true;
    });
    // Set only here, past the palette's early return, so rows of palette indices are never passed
    // to change.
    rows_ = layout;
    width_ = image.width;
    converter_ = std::move(input.converter);
    return true;
}

bool SrgbPixelTransform::transform_row(uint8_t *row) {
    if (rows_) {
        if (converter_) {
            converter_->convert_row(row, width_);
        }
        change(row, width_, *rows_);
    }
    return true;
}

}  // namespace tintwarden::cli
