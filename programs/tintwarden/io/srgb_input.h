// What a PNG image's chunks say about its colours, and the conversion that
// brings colours of another space to sRGB before they are simulated or
// scored.  The chunks are read as PngReader delivers them, bytes as in the
// file; zlib inflates an embedded profile and sim's SrgbConverter (Little
// CMS) converts.
#ifndef TINTWARDEN_IO_SRGB_INPUT_H
#define TINTWARDEN_IO_SRGB_INPUT_H

#include <stdint.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tintwarden/sim/conversion.h>

#include "io/png_file.h"

namespace tintwarden::cli {

// The largest ICC profile inflated from an iCCP chunk.
inline constexpr size_t kMaxProfileBytes = size_t{16} << 20;

struct SrgbInput {
    // Converts colours of the layout asked for to sRGB.  Set only when the
    // chunks describe another space; none when the image has no colour
    // chunk, says sRGB, or describes sRGB in other words (a profile whose
    // conversion is near the identity, gAMA and cHRM within sim::is_srgb's
    // tolerance), for a grey image, and when error or warning is set.
    std::optional<sim::SrgbConverter> converter;
    // Why colours that are not sRGB are taken as they are (a cICP chunk of
    // another space, which is not converted), without a "warning: "
    // prefix; "" otherwise.
    std::string warning;
    // Why the image's colours cannot be read: a colour chunk is damaged
    // (bad compressed data, a wrong length) or unusable (a CMYK or grey
    // profile for RGB pixels, a gamma of 0); "" otherwise.
    std::string error;
};

// Reads the colour chunks of an image; the first kind in this order that it
// has decides:
// - cICP: the sRGB code (primaries 1, transfer 13, matrix 0, full range)
//   is sRGB, any other is warned about and not converted;
// - iCCP, or a JPEG or WebP file's ICC profile: the embedded profile;
// - sRGB: sRGB, whatever the intent;
// - gAMA and cHRM, either or both: the file gamma (gAMA / 100000) and the
//   chromaticities (cHRM / 100000).
// Only the first chunk of each name counts.  Grey images are never
// converted: no simulation moves a grey, and a grey profile describes
// greys.  layout: the rows the converter takes, rgb8 for palette entries.
// Throws std::bad_alloc when memory runs out.
SrgbInput srgb_input(const PngImage &image, sim::PixelLayout layout);

// The ICC profile of an iCCP chunk's data (a keyword of 1 to 79 bytes, a
// zero byte, compression method 0, the zlib stream), at most
// kMaxProfileBytes; nullopt with the reason in error when damaged.  Throws
// std::bad_alloc when memory runs out.
std::optional<std::vector<uint8_t>> iccp_profile(std::span<const uint8_t> data, std::string &error);

// For an image whose colours converter brings to sRGB (srgb_input's, made
// for the image's rows or, for a palette image, rgb8): converts the
// palette or the background colour (bKGD of an RGB or RGBA image), and
// replaces the chunks that described the old space (cICP, iCCP, sRGB,
// gAMA, cHRM) and a JPEG or WebP file's profile with an sRGB chunk of
// perceptual intent before the palette.
// The rows are the caller's, through converter.convert_row.
void convert_to_srgb(PngImage &image, const sim::SrgbConverter &converter);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_SRGB_INPUT_H
