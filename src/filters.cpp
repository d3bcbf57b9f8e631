// Exported colour filters.  Each per-channel filter is a one-line wrapper
// over the generic template in filters.h.
#include "filters.h"

using namespace tintwarden;

// Gives the inline filter templates plain functions, with the target value or the direction of
// rotation fixed at compile time. The filters edit one colour in place and return 1 when they
// applied, else 0; the check returns the same verdict without writing. The handle is ignored, so
// it may be null and its filter type has no effect here. A channel number outside 0 to 2 gives 0
// before the colour is read.
int _tintwarden_filter_selective_saturate_x_check(const tintwarden_context * /*handle*/,
                                                  const tintwarden_color *color, int channel) {
    return is_channel_index(channel) && selective_check(*color, Channel{channel});
}

int _tintwarden_filter_selective_saturate_x(const tintwarden_context * /*handle*/, tintwarden_color *color,
                                            int channel) {
    // The range test comes first because channel_field takes whatever is neither red nor green as
    // blue: channel 3 would otherwise write to blue.
    return is_channel_index(channel) ? selective_filter<kSaturated>(*color, Channel{channel}) : 0;
}

int _tintwarden_filter_selective_dessaturate_x(const tintwarden_context * /*handle*/, tintwarden_color *color,
                                               int channel) {
    return is_channel_index(channel) ? selective_filter<kDesaturated>(*color, Channel{channel})
                                     : 0;
}

int tintwarden_filter_selective_saturate_red(const tintwarden_context * /*handle*/, tintwarden_color *color) {
    // Writes 255 although the field has 16 bits; 1 means the check passed, not that the value
    // changed.
    return selective_filter<kSaturated>(*color, Channel::red);
}

int tintwarden_filter_selective_saturate_green(const tintwarden_context * /*handle*/,
                                               tintwarden_color *color) {
    return selective_filter<kSaturated>(*color, Channel::green);
}

int tintwarden_filter_selective_saturate_blue(const tintwarden_context * /*handle*/,
                                              tintwarden_color *color) {
    return selective_filter<kSaturated>(*color, Channel::blue);
}

int tintwarden_filter_selective_dessaturate_red(const tintwarden_context * /*handle*/,
                                                tintwarden_color *color) {
    return selective_filter<kDesaturated>(*color, Channel::red);
}

int tintwarden_filter_selective_dessaturate_green(const tintwarden_context * /*handle*/,
                                                  tintwarden_color *color) {
    return selective_filter<kDesaturated>(*color, Channel::green);
}

int tintwarden_filter_selective_dessaturate_blue(const tintwarden_context * /*handle*/,
                                                 tintwarden_color *color) {
    return selective_filter<kDesaturated>(*color, Channel::blue);
}

// (10, 20, 30) becomes (30, 10, 20), while a grey returns 0 unchanged.
int tintwarden_filter_hue_shift_positive(const tintwarden_context * /*handle*/, tintwarden_color *color) {
    return hue_shift<HueShift::positive>(*color);
}

// Undoes the positive shift: (30, 10, 20) goes back to (10, 20, 30).
int tintwarden_filter_hue_shift_negative(const tintwarden_context * /*handle*/, tintwarden_color *color) {
    return hue_shift<HueShift::negative>(*color);
}
