// The colours of the RGB cube in chunks of packed RGB8 pixels: all 2^24,
// or every TINTWARDEN_TEST_STRIDE-th for slow checkers.
#ifndef TINTWARDEN_SIM_TESTS_CUBE_H
#define TINTWARDEN_SIM_TESTS_CUBE_H

#include <stdint.h>

#include <vector>

#ifndef TINTWARDEN_TEST_STRIDE
#define TINTWARDEN_TEST_STRIDE 1
#endif

namespace cube {

inline constexpr uint32_t kStride = TINTWARDEN_TEST_STRIDE;

// Calls visit with each chunk, which it may change.
template <class Visit>
void for_each_chunk(Visit &&visit) {
    constexpr uint32_t kColors = uint32_t{1} << 24;
    constexpr uint32_t kChunk = 65536;
    std::vector<uint8_t> pixels;
    for (uint32_t start = 0; start < kColors; start += kChunk * kStride) {
        pixels.clear();
        for (uint32_t color = start; color < kColors && color < start + kChunk * kStride; color += kStride) {
            pixels.push_back(static_cast<uint8_t>(color >> 16));
            pixels.push_back(static_cast<uint8_t>(color >> 8));
            pixels.push_back(static_cast<uint8_t>(color));
        }
        visit(pixels);
    }
}

}  // namespace cube

#endif  // TINTWARDEN_SIM_TESTS_CUBE_H
