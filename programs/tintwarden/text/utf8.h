// UTF-8 as the command checks it in text it did not make (file names).
#ifndef TINTWARDEN_TEXT_UTF8_H
#define TINTWARDEN_TEXT_UTF8_H

#include <stddef.h>

#include <string_view>

namespace tintwarden::cli {

// The byte length of the well-formed UTF-8 sequence text starts with; 0
// when it does not start with one (or text is empty).
size_t utf8_length(std::string_view text);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_UTF8_H
