// JPEG files written through libjpeg-turbo.  This pair is the only code that
// sees libjpeg: its errors become a false return and a message here.
#ifndef TINTWARDEN_IO_JPEG_FILE_H
#define TINTWARDEN_IO_JPEG_FILE_H

#include <stdint.h>

#include <string>

namespace tintwarden::cli {

// An 8-bit RGB image, rows of 3 * width bytes, as a baseline JPEG file in
// memory: the given quality (1 to 100), chroma sampled 4:2:0, Huffman
// tables optimised.  False with the reason in error when libjpeg fails.
bool encode_jpeg(const uint8_t *rgb, uint32_t width, uint32_t height, int quality, std::string &jpeg,
                 std::string &error);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_JPEG_FILE_H
