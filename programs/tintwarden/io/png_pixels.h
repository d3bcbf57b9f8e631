// The pixels of an RGB or RGBA image as PngReader delivers its rows, and
// its background colour handed over as one of them.
#ifndef TINTWARDEN_IO_PNG_PIXELS_H
#define TINTWARDEN_IO_PNG_PIXELS_H

#include <stdint.h>

#include <functional>
#include <optional>

#include <tintwarden/sim/color.h>

#include "io/png_file.h"

namespace tintwarden::cli {

// The layout of the rows PngReader delivers for an RGB or RGBA image (RGB
// with a transparent colour comes as RGBA); nullopt for palette and grey
// images.
std::optional<sim::PixelLayout> delivered_rgb_layout(const PngImage &image);

// The background colour of an RGB or RGBA image (bKGD: 16 bits big-endian
// a channel) handed to change as one opaque pixel of the rows' layout,
// 16-bit samples in host order at an even address, and stored back.  Other
// images and a bKGD of another size are left alone.  False when change
// returned false.
bool change_background(PngImage &image, const std::function<bool(uint8_t *pixel)> &change);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_PNG_PIXELS_H
