// The x86 kernels of packed pixels (tintwarden_filter_pixels).
#pragma once

#include "kernel_common.h"

namespace tintwarden::x86 {
// Internal linkage throughout: each instruction set's translation unit keeps
// its own copies, so the linker can never swap one for another's.
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces)

// How a kernel walks a layout: one lane covers a group of 16 pixels (or, for
// the hue shifts of 16-bit layouts, 8 or 2 pixels), Registers 16-byte pieces
// of it.  Where whole pixels fill 16 bytes, an AVX2 register takes 32
// consecutive bytes; otherwise each lane takes its own group.
template <class I, unsigned PixelBytes>
struct Walk {
    static constexpr bool kContiguous = 16 % PixelBytes == 0;
    static constexpr size_t kLanes = I::kLanes;

    template <size_t GroupBytes>
    static TINTWARDEN_INLINE typename I::V load(const unsigned char *step, size_t r) {
        if constexpr (kContiguous) {
            return I::load(step + r * 16 * kLanes);
        } else {
            return I::load_groups(step + 16 * r, GroupBytes);
        }
    }
    template <size_t GroupBytes>
    static TINTWARDEN_INLINE void store(unsigned char *step, size_t r, typename I::V v) {
        if constexpr (kContiguous) {
            I::store(step + r * 16 * kLanes, v);
        } else {
            I::store_groups(step + 16 * r, GroupBytes, v);
        }
    }
};

// The sample index (0 red, 1 green, 2 blue, else none) at each byte of a
// pixel of layout, and the byte within that sample.
struct SamplePosition {
    int channel;
    unsigned byte;
};

SamplePosition sample_at(const PackedFormat &layout, unsigned pixel_byte) {
    const unsigned sample = pixel_byte / layout.sample_bytes;
    const int channel = sample == layout.red ? 0 : sample == layout.green ? 1 : sample == layout.blue ? 2 : -1;
    return {channel, pixel_byte % layout.sample_bytes};
}

unsigned sample_offset(const PackedFormat &layout, int channel) {
    const unsigned sample = channel == 0 ? layout.red : channel == 1 ? layout.green : layout.blue;
    return sample * layout.sample_bytes;
}

// The selective filters on 16 pixels a lane.  The samples are brought to
// bytes on the 0 to 255 scale in the layout's order (16-bit ones rounded and
// packed), split into red, green and blue planes by shuffles, judged, and
// the verdict shuffled back onto the filtered channel's bytes, where it sets
// them to all ones or clears them.
template <class I, unsigned PixelBytes, unsigned SampleBytes, bool Saturate, int Channel>
class SelectiveKernel {
    using V = typename I::V;
    static constexpr unsigned kScaleBytes = PixelBytes / SampleBytes;  // 3 or 4 bytes a pixel once on the scale
    static constexpr unsigned kScaleRegisters = kScaleBytes;            // 16 pixels of those
    static constexpr unsigned kRegisters = kScaleRegisters * SampleBytes;
    static constexpr size_t kGroupBytes = size_t{16} * PixelBytes;
    using W = Walk<I, PixelBytes>;

public:
    static constexpr unsigned kPixelBytes = PixelBytes;
    static constexpr size_t kPixelsPerStep = 16 * I::kLanes;

    explicit SelectiveKernel(const PackedFormat &layout) {
        uint8_t planes[3][kScaleRegisters][16];
        uint8_t spread[kScaleRegisters][16];
        memset(planes, kZeroByte, sizeof planes);
        memset(spread, kZeroByte, sizeof spread);
        const unsigned offsets[3] = {sample_offset(layout, 0) / SampleBytes, sample_offset(layout, 1) / SampleBytes,
                                     sample_offset(layout, 2) / SampleBytes};
        for (unsigned pixel = 0; pixel < 16; ++pixel) {
            for (int c = 0; c < 3; ++c) {
                const unsigned at = pixel * kScaleBytes + offsets[c];
                if constexpr (kScaleBytes == 4) {
                    // Each register's four pixels: red, green and blue in
                    // bytes 0-3, 4-7 and 8-11, gathered later by unpacks.
                    planes[0][0][4 * static_cast<unsigned>(c) + pixel % 4] = static_cast<uint8_t>(at % 16);
                } else {
                    planes[c][at / 16][pixel] = static_cast<uint8_t>(at % 16);
                }
            }
            const unsigned at = pixel * kScaleBytes + offsets[Channel];
            // In the 4-byte case register k's pixels sit in plane bytes
            // 4k to 4k + 3 in order, as they do in the 3-byte case.
            spread[at / 16][at % 16] = static_cast<uint8_t>(pixel);
        }
        for (unsigned c = 0; c < 3; ++c) {
            for (unsigned k = 0; k < kScaleRegisters; ++k) {
                planes_[c][k] = I::lanes_of(planes[c][k]);
            }
        }
        for (unsigned k = 0; k < kScaleRegisters; ++k) {
            spread_[k] = I::lanes_of(spread[k]);
        }
    }

    // Filters kPixelsPerStep pixels at step; returns how many it acted on.
    TINTWARDEN_INLINE size_t filter(unsigned char *step) const {
        V samples[kRegisters];
        for (unsigned r = 0; r < kRegisters; ++r) {
            samples[r] = W::template load<kGroupBytes>(step, r);
        }
        V scale[kScaleRegisters];
        for (unsigned k = 0; k < kScaleRegisters; ++k) {
            if constexpr (SampleBytes == 2) {
                scale[k] = I::pack_u8(rounded_words<I>(samples[2 * k]), rounded_words<I>(samples[2 * k + 1]));
            } else {
                scale[k] = samples[k];
            }
        }
        V plane[3];
        if constexpr (kScaleBytes == 4) {
            V gathered[4];
            for (unsigned k = 0; k < 4; ++k) {
                gathered[k] = I::shuffle(scale[k], planes_[0][0]);
            }
            const V rg01 = I::unpacklo_32(gathered[0], gathered[1]), rg23 = I::unpacklo_32(gathered[2], gathered[3]);
            const V b01 = I::unpackhi_32(gathered[0], gathered[1]), b23 = I::unpackhi_32(gathered[2], gathered[3]);
            plane[0] = I::unpacklo_64(rg01, rg23);
            plane[1] = I::unpackhi_64(rg01, rg23);
            plane[2] = I::unpacklo_64(b01, b23);
        } else {
            for (unsigned c = 0; c < 3; ++c) {
                plane[c] = I::or_(I::shuffle(scale[0], planes_[c][0]),
                                  I::or_(I::shuffle(scale[1], planes_[c][1]), I::shuffle(scale[2], planes_[c][2])));
            }
        }
        const typename I::M verdict = selective_bytes<I>(plane[0], plane[1], plane[2], plane[Channel]);
        const V acts = I::mask_bytes(verdict);
        for (unsigned k = 0; k < kScaleRegisters; ++k) {
            const V bytes = I::shuffle(acts, spread_[k]);
            if constexpr (SampleBytes == 2) {
                apply(step, 2 * k, samples[2 * k], I::unpacklo_8(bytes, bytes));
                apply(step, 2 * k + 1, samples[2 * k + 1], I::unpackhi_8(bytes, bytes));
            } else {
                apply(step, k, samples[k], bytes);
            }
        }
        return I::mask_count(verdict);
    }

private:
    static TINTWARDEN_INLINE void apply(unsigned char *step, unsigned r, V samples, V mask) {
        W::template store<kGroupBytes>(step, r, Saturate ? I::or_(samples, mask) : I::andnot(mask, samples));
    }

    V planes_[3][kScaleRegisters];
    V spread_[kScaleRegisters];
};

// The hue shifts: a shuffle a register where pixels do not cross 16-byte
// boundaries; otherwise each of a group's three registers gathers its bytes
// from itself and its neighbours.  Greys are the pixels the rotation left
// equal in every byte.
template <class I, unsigned PixelBytes, unsigned SampleBytes>
class HueShiftKernel {
    using V = typename I::V;
    static constexpr bool kWithinRegisters = 16 % PixelBytes == 0;
    // A group is what one shuffle table covers: 16 bytes, or 48 where
    // pixels cross registers.
    static constexpr unsigned kGroupRegisters = kWithinRegisters ? 1 : 3;
    static constexpr size_t kGroupBytes = size_t{16} * kGroupRegisters;
    static constexpr unsigned kGroupPixels = kGroupBytes / PixelBytes;
    // Registers a step: four where each stands alone, to spread the loop.
    static constexpr unsigned kRegisters = kWithinRegisters ? 4 : 3;
    using W = Walk<I, PixelBytes>;
    static_assert(kGroupBytes % PixelBytes == 0);

public:
    static constexpr unsigned kPixelBytes = PixelBytes;
    static constexpr size_t kPixelsPerStep = 16 * kRegisters * I::kLanes / PixelBytes;

    HueShiftKernel(const PackedFormat &layout, HueShift direction) {
        uint8_t from[kGroupRegisters][kGroupRegisters][16];
        memset(from, kZeroByte, sizeof from);
        for (unsigned at = 0; at < kGroupBytes; ++at) {
            const unsigned pixel = at / PixelBytes;
            const SamplePosition position = sample_at(layout, at % PixelBytes);
            unsigned source = at;
            if (position.channel >= 0) {
                // Positive: red takes blue, green red, blue green.
                const int taken = (position.channel + (direction == HueShift::positive ? 2 : 1)) % 3;
                source = pixel * PixelBytes + sample_offset(layout, taken) + position.byte;
            }
            from[at / 16][source / 16][at % 16] = static_cast<uint8_t>(source % 16);
        }
        for (unsigned k = 0; k < kGroupRegisters; ++k) {
            for (unsigned j = 0; j < kGroupRegisters; ++j) {
                from_[k][j] = I::lanes_of(from[k][j]);
            }
        }
    }

    TINTWARDEN_INLINE size_t filter(unsigned char *step) const {
        V samples[kRegisters];
        for (unsigned r = 0; r < kRegisters; ++r) {
            samples[r] = W::template load<kGroupBytes>(step, r);
        }
        if constexpr (kWithinRegisters) {
            size_t greys = 0;
            for (unsigned r = 0; r < kRegisters; ++r) {
                const V rotated = I::shuffle(samples[r], from_[0][0]);
                W::template store<kGroupBytes>(step, r, rotated);
                // Alpha always compares equal: a pixel is grey when all its
                // 32-bit words are (one word in 4-byte pixels, two in 8).
                const uint64_t same = I::dword_mask(I::eq_u32(rotated, samples[r]));
                greys += static_cast<size_t>(
                    __builtin_popcountll(PixelBytes == 4 ? same : same & (same >> 1) & kEvenBits));
            }
            return kPixelsPerStep - greys;
        } else {
            uint64_t equal[I::kLanes] = {};
            for (unsigned k = 0; k < kRegisters; ++k) {
                V rotated = I::shuffle(samples[0], from_[k][0]);
                for (unsigned j = 1; j < kRegisters; ++j) {
                    rotated = I::or_(rotated, I::shuffle(samples[j], from_[k][j]));
                }
                W::template store<kGroupBytes>(step, k, rotated);
                const uint64_t same = I::byte_mask(I::eq_u8(rotated, samples[k]));
                for (size_t lane = 0; lane < I::kLanes; ++lane) {
                    equal[lane] |= uint64_t{(same >> (16 * lane)) & 0xffffU} << (16 * k);
                }
            }
            size_t greys = 0;
            for (size_t lane = 0; lane < I::kLanes; ++lane) {
                greys += grey_pixels(equal[lane]);
            }
            return kPixelsPerStep - greys;
        }
    }

private:
    // Pixels of a 48-byte group all of whose bytes are marked equal.
    static TINTWARDEN_INLINE size_t grey_pixels(uint64_t equal) {
        uint64_t all = equal;
        for (unsigned shift = 1; shift < PixelBytes; ++shift) {
            all &= equal >> shift;
        }
        return static_cast<size_t>(__builtin_popcountll(all & pixel_starts()));
    }
    static constexpr uint64_t pixel_starts() {
        uint64_t starts = 0;
        for (unsigned pixel = 0; pixel < kGroupPixels; ++pixel) {
            starts |= uint64_t{1} << (pixel * PixelBytes);
        }
        return starts;
    }

    V from_[kGroupRegisters][kGroupRegisters];
};

template <class Kernel>
TINTWARDEN_INLINE size_t filter_image(const Kernel &built, uint32_t filter_type, const PackedFormat &layout,
                                      unsigned char *pixels, size_t width, size_t height, size_t stride) {
    // A copy whose address never escapes: its tables can stay in registers,
    // where the pixel stores (which may alias anything) cannot reach them.
    const Kernel kernel = built;
    // Rows without gaps between them are one long row.
    if (stride == width * layout.pixel_bytes) {
        width *= height;
        height = 1;
    }
    constexpr size_t kStepBytes = Kernel::kPixelsPerStep * Kernel::kPixelBytes;
    const size_t steps = width / Kernel::kPixelsPerStep;
    const size_t rest = width % Kernel::kPixelsPerStep;
    size_t applied = 0;
    for (size_t y = 0; y < height; ++y) {
        unsigned char *step = pixels + y * stride;
        for (const unsigned char *end = step + steps * kStepBytes; step != end; step += kStepBytes) {
            applied += kernel.filter(step);
        }
        applied += portable_filter_row(filter_type, layout, step, rest);
    }
    return applied;
}

template <class I, unsigned PixelBytes, unsigned SampleBytes>
size_t filter_pixels_of(uint32_t filter_type, const PackedFormat &layout, unsigned char *pixels, size_t width,
                        size_t height, size_t stride) noexcept {
    return visit_filter(filter_type, [&](auto filter) -> size_t {
        using Filter = decltype(filter);
        if constexpr (Filter::kKind == FilterKind::selective) {
            const SelectiveKernel<I, PixelBytes, SampleBytes, Filter::kTarget == kSaturated,
                                  static_cast<int>(Filter::kChannel)>
                kernel(layout);
            return filter_image(kernel, filter_type, layout, pixels, width, height, stride);
        } else if constexpr (Filter::kKind == FilterKind::hue_shift) {
            const HueShiftKernel<I, PixelBytes, SampleBytes> kernel(layout, Filter::kDirection);
            return filter_image(kernel, filter_type, layout, pixels, width, height, stride);
        } else {
            return 0;
        }
    });
}

template <class I>
size_t filter_pixels(uint32_t filter_type, const PackedFormat &layout, unsigned char *pixels, size_t width,
                     size_t height, size_t stride) noexcept {
    switch (layout.pixel_bytes) {
        case 3:
            return filter_pixels_of<I, 3, 1>(filter_type, layout, pixels, width, height, stride);
        case 4:
            return filter_pixels_of<I, 4, 1>(filter_type, layout, pixels, width, height, stride);
        case 6:
            return filter_pixels_of<I, 6, 2>(filter_type, layout, pixels, width, height, stride);
        default:
            return filter_pixels_of<I, 8, 2>(filter_type, layout, pixels, width, height, stride);
    }
}

}  // namespace
}  // namespace tintwarden::x86
