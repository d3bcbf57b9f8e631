// The built-in sample image, made a row at a time: for the sample command,
// and as the report's input when it is given none.
#ifndef TINTWARDEN_IO_SAMPLE_IMAGE_H
#define TINTWARDEN_IO_SAMPLE_IMAGE_H

#include <stdint.h>

namespace tintwarden::cli {

// 8-bit RGB, sRGB.
inline constexpr uint32_t kSampleWidth = 512;
inline constexpr uint32_t kSampleHeight = 512;

// Fills row (3 * kSampleWidth bytes) with row y, 0 to kSampleHeight - 1.
void sample_row(uint32_t y, uint8_t *row);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_SAMPLE_IMAGE_H
