// Numbers as PNG stores them: most significant byte first.
#ifndef TINTWARDEN_IO_BIG_ENDIAN_H
#define TINTWARDEN_IO_BIG_ENDIAN_H

#include <stdint.h>

namespace tintwarden::cli {

inline uint32_t big_endian_32(const uint8_t *bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_BIG_ENDIAN_H
