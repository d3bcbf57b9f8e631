// A pixel transform for the commands that change colours in sRGB (simulate,
// adapt): the rows, palette and background colour of RGB, RGBA and palette
// images are brought to sRGB when their chunks say otherwise, then changed;
// grey images are left as they are, since neither command moves a grey.
#ifndef TINTWARDEN_IO_SRGB_TRANSFORM_H
#define TINTWARDEN_IO_SRGB_TRANSFORM_H

#include <stddef.h>
#include <stdint.h>

#include <optional>

#include <tintwarden/sim/conversion.h>

#include "io/image_pipeline.h"

namespace tintwarden::cli {

class SrgbPixelTransform : public PixelTransform {
public:
    bool begin(PngImage &image) final;
    // Safe on several threads at once, as change must be.
    bool transform_row(uint8_t *row) final;

protected:
    // Changes count sRGB pixels of layout in place.
    virtual void change(uint8_t *pixels, size_t count, sim::PixelLayout layout) const = 0;

private:
    // The layout of RGB and RGBA rows; none for palette and grey images,
    // whose rows are left alone.
    std::optional<sim::PixelLayout> rows_;
    uint32_t width_ = 0;
    // Brings the rows to sRGB first, when they are not.
    std::optional<sim::SrgbConverter> converter_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_SRGB_TRANSFORM_H
