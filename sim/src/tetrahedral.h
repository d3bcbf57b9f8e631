// Tetrahedral interpolation in a 3D table of colours, as 3D LUT consumers
// apply them.
#ifndef TINTWARDEN_SIM_TETRAHEDRAL_H
#define TINTWARDEN_SIM_TETRAHEDRAL_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace tintwarden::sim::adapting {

// Which tetrahedron of a cube cell holds a point, by the order of its
// fractions along x, y and z: the cell is cut into six along its grey
// diagonal.  Indexed by (fx >= fy) << 2 | (fy >= fz) << 1 | (fx >= fz); each
// entry lists the axes from the largest fraction to the smallest (0 x,
// 1 y, 2 z).  Codes 1 and 6 cannot occur.
inline constexpr std::array<std::array<uint8_t, 3>, 8> kTetrahedra = {{
    {2, 1, 0}, {0, 1, 2}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {0, 2, 1}, {0, 1, 2}, {0, 1, 2},
}};

// Tetrahedral interpolation in the cell at corner (the offset of its first
// entry) with fractions f along the axes whose offsets are step: the
// corners (0,0,0) and (1,1,1) and the two between them on the path that
// follows the fractions from largest to smallest, weighted linearly.  No
// branches, since the cases follow the pixels' colours and mispredict.
[[gnu::always_inline]] inline std::array<float, 3> interpolate(const float *table, size_t corner,
                                                               const std::array<float, 3> &f,
                                                               const std::array<size_t, 3> &step) {
    const auto &order = kTetrahedra[(f[0] >= f[1] ? 4U : 0U) | (f[1] >= f[2] ? 2U : 0U) | (f[0] >= f[2] ? 1U : 0U)];
    const float *c000 = table + corner;
    const float *first = c000 + step[order[0]];
    const float *second = first + step[order[1]];
    const float *c111 = c000 + step[0] + step[1] + step[2];
    const float w0 = f[order[0]];
    const float w1 = f[order[1]];
    const float w2 = f[order[2]];
    std::array<float, 3> out{};
    for (size_t c = 0; c < 3; ++c) {
        out[c] = c000[c] + w0 * (first[c] - c000[c]) + w1 * (second[c] - first[c]) + w2 * (c111[c] - second[c]);
    }
    return out;
}

}  // namespace tintwarden::sim::adapting

#endif  // TINTWARDEN_SIM_TETRAHEDRAL_H
