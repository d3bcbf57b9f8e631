// 16-bit samples as the rows hold them: host byte order, at any address.
#ifndef TINTWARDEN_IO_SAMPLE16_H
#define TINTWARDEN_IO_SAMPLE16_H

#include <stdint.h>
#include <string.h>

namespace tintwarden::cli {

inline uint16_t load16(const uint8_t *bytes) {
    uint16_t value = 0;
    memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_SAMPLE16_H
