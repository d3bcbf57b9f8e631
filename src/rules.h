// What every implementation of the filters shares: the thresholds, the
// filters that the codes name, and the one switch from a code to its filter.
// Nothing here is a function but that switch, so the kernels built for
// other instruction sets can include it freely.
#pragma once

#include <stdint.h>

#include "export.h"

namespace tintwarden {

// Two channel values are close when they differ by at most this much.
inline constexpr int32_t kCloseness = 40;

// The statistics are defined on a 0 to 255 scale: the smallest value is
// reported as at most this, so larger channel values leave it there.
inline constexpr int32_t kScaleTop = 255;

// The values the selective filters write: full strength or none.
inline constexpr uint16_t kSaturated = 255;
inline constexpr uint16_t kDesaturated = 0;

enum class Channel : int { red = 0, green = 1, blue = 2 };

enum class HueShift { positive, negative };

// The filters named by the codes, as types, so that one switch on the code
// serves the per-colour call and every kernel.
enum class FilterKind { none, selective, hue_shift };

template <uint16_t Target, Channel C>
struct SelectiveFilter {
    static constexpr FilterKind kKind = FilterKind::selective;
    static constexpr uint16_t kTarget = Target;
    static constexpr Channel kChannel = C;
    static constexpr uint32_t kCode = (Target == kSaturated ? TINTWARDEN_FILTER_SELECTIVE_SATURATE_RED
                                                             : TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_RED) +
                                      static_cast<uint32_t>(C);
};
template <HueShift Direction>
struct HueShiftFilter {
    static constexpr FilterKind kKind = FilterKind::hue_shift;
    static constexpr HueShift kDirection = Direction;
    static constexpr uint32_t kCode =
        Direction == HueShift::positive ? TINTWARDEN_FILTER_HUE_SHIFT_POSITIVE : TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE;
};
struct NoFilter {
    static constexpr FilterKind kKind = FilterKind::none;
    static constexpr uint32_t kCode = TINTWARDEN_FILTER_NONE;
};

// Calls visit with the filter that filter_type names; codes 0 and above 8
// name none.
template <class Visitor>
constexpr auto visit_filter(uint32_t filter_type, Visitor &&visit) noexcept {
    switch (filter_type) {
        case TINTWARDEN_FILTER_SELECTIVE_SATURATE_RED:
            return visit(SelectiveFilter<kSaturated, Channel::red>{});
        case TINTWARDEN_FILTER_SELECTIVE_SATURATE_GREEN:
            return visit(SelectiveFilter<kSaturated, Channel::green>{});
        case TINTWARDEN_FILTER_SELECTIVE_SATURATE_BLUE:
            return visit(SelectiveFilter<kSaturated, Channel::blue>{});
        case TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_RED:
            return visit(SelectiveFilter<kDesaturated, Channel::red>{});
        case TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_GREEN:
            return visit(SelectiveFilter<kDesaturated, Channel::green>{});
        case TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_BLUE:
            return visit(SelectiveFilter<kDesaturated, Channel::blue>{});
        case TINTWARDEN_FILTER_HUE_SHIFT_POSITIVE:
            return visit(HueShiftFilter<HueShift::positive>{});
        case TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE:
            return visit(HueShiftFilter<HueShift::negative>{});
        default:
            return visit(NoFilter{});
    }
}

}  // namespace tintwarden
