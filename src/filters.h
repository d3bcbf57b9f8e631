// The colour filters: selective saturation and hue shift.  Defined inline
// so that the dispatcher and the array loop use the very same code as the
// exported filters, without calls through the PLT.
#pragma once

#include "analysis.h"

namespace tintwarden {

constexpr bool is_channel_index(int index) noexcept { return index >= 0 && index <= 2; }

constexpr uint16_t tintwarden_color::*channel_field(Channel channel) noexcept {
    return channel == Channel::red     ? &tintwarden_color::red
           : channel == Channel::green ? &tintwarden_color::green
                                       : &tintwarden_color::blue;
}

constexpr bool selective_check(const tintwarden_color &color, Channel channel) noexcept {
    return selective_applies(color, color.*channel_field(channel));
}

// Sets the channel to Target when the selective check passes; writes
// nothing to the record otherwise.  The store always happens, to the
// channel or to a scratch value, so that the outcome costs no branch.
template <uint16_t Target>
constexpr int selective_filter(tintwarden_color &color, Channel channel) noexcept {
    uint16_t &slot = color.*channel_field(channel);
    const Truth applies = selective_applies(color, slot);
    uint16_t scratch = 0;
    uint16_t *const destination = applies ? &slot : &scratch;
    *destination = Target;
    return applies;
}

constexpr bool is_grey(const tintwarden_color &color) noexcept {
    return color.red == color.green && color.green == color.blue;
}

// Rotates the channels one place; grey colours are left alone.  The grey
// test stays a branch: it needs no statistics, greys are rare or come in
// runs, and it measured cheaper than storing to a scratch record.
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

// One colour through the filter a code names.
template <uint16_t Target, Channel C>
constexpr int filter_color(SelectiveFilter<Target, C> /*filter*/, tintwarden_color &color) noexcept {
    return selective_filter<Target>(color, C);
}
template <HueShift Direction>
constexpr int filter_color(HueShiftFilter<Direction> /*filter*/, tintwarden_color &color) noexcept {
    return hue_shift<Direction>(color);
}
constexpr int filter_color(NoFilter /*filter*/, tintwarden_color & /*color*/) noexcept { return 0; }

}  // namespace tintwarden
