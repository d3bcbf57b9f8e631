// What went wrong with a PNG file, said in plain words: libpng's and zlib's
// messages, and what a file that is not a PNG is instead.
#ifndef TINTWARDEN_PNG_WORDS_H
#define TINTWARDEN_PNG_WORDS_H

#include <stdint.h>

#include <span>
#include <string>
#include <string_view>

namespace tintwarden::cli {

// libpng's error message ("IDAT: incorrect data check", "Invalid IHDR
// data") as a reason for a user; last_warning, libpng's warning just
// before it, gives the detail of a bad header.
std::string plain_png_error(std::string_view message, std::string_view last_warning);

// Why a file whose first bytes are head is not read: "empty file", or what
// kind of file it is when its first bytes tell (a JPEG or WebP file never
// comes here: each has a reader of its own).
std::string not_png_reason(std::span<const uint8_t> head);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_PNG_WORDS_H
