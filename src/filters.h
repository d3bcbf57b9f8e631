// The colour filters: selective saturation and hue shift.  Defined inline
// so that the dispatcher and the array loop use the very same code as the
// exported filters, without calls through the PLT.
#pragma once

#include "analysis.h"
#include "export.h"

namespace tintwarden {

enum class Channel : int { red = 0, green = 1, blue = 2 };

constexpr bool is_channel_index(int index) noexcept { return index >= 0 && index <= 2; }

constexpr uint16_t tintwarden_color::*channel_field(Channel channel) noexcept {
    return channel == Channel::red     ? &tintwarden_color::red
           : channel == Channel::green ? &tintwarden_color::green
                                       : &tintwarden_color::blue;
}

// The values the selective filters write: full strength or none.
inline constexpr uint16_t kSaturated = 255;
inline constexpr uint16_t kDesaturated = 0;

constexpr bool selective_check(const tintwarden_color &color, Channel channel) noexcept {
    return selective_applies(channel_stats(color), color.*channel_field(channel));
}

// Sets the channel to Target when the selective check passes; writes
// nothing otherwise.
template <uint16_t Target>
constexpr int selective_filter(tintwarden_color &color, Channel channel) noexcept {
    uint16_t &slot = color.*channel_field(channel);
    const bool applies = selective_applies(channel_stats(color), slot);
    if (applies) {
        slot = Target;
    }
    return applies;
}

constexpr bool is_grey(const tintwarden_color &color) noexcept {
    return color.red == color.green && color.green == color.blue;
}

enum class HueShift { positive, negative };

// Rotates the channels one place; grey colours are left alone.
template <HueShift Direction>
constexpr int hue_shift(tintwarden_color &color) noexcept {
    if (is_grey(color)) {
        return 0;
    }
    const uint16_t r = color.red, g = color.green, b = color.blue;
    if constexpr (Direction == HueShift::positive) {
        color.red = b;
        color.green = r;
        color.blue = g;
    } else {
        color.red = g;
        color.green = b;
        color.blue = r;
    }
    return 1;
}

}  // namespace tintwarden
