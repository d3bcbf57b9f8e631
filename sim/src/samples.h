// 16-bit (or wider) samples read from and written to a row of bytes, which
// need not be aligned for them.
#ifndef TINTWARDEN_SIM_SAMPLES_H
#define TINTWARDEN_SIM_SAMPLES_H

#include <cstdint>
#include <cstring>

namespace tintwarden::sim {

template <class Sample>
Sample load_sample(const uint8_t *at) {
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class Sample>
void store_sample(uint8_t *at, Sample value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_SAMPLES_H
