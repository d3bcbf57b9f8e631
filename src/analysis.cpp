// Exported colour analysis: channel statistics and classification.
#include "analysis.h"


namespace tintwarden {
namespace {

constexpr bool stats_are(ChannelStats s, int32_t max, int32_t mid, int32_t min, int32_t num_max,
                         int32_t num_min) {
    return s.max == max && s.mid == mid && s.min == min && s.num_max == num_max &&
           s.num_min == num_min;
}

// Values above the 0 to 255 scale: the smallest value stays at 255 and the
// middle value may be missing.
static_assert(stats_are(channel_stats(300, 300, 300), 300, 300, 255, 3, 0));
static_assert(stats_are(channel_stats(256, 300, 400), 400, -1, 255, 1, 0));
static_assert(stats_are(channel_stats(255, 300, 400), 400, 300, 255, 1, 1));
// Two exactly equal channels count as two equalized even when all are close.
static_assert(num_equalized(spread(200, 200, 180)) == 2);
static_assert(num_equalized(spread(200, 199, 180)) == 3);

}  // namespace
}  // namespace tintwarden

using namespace tintwarden;

void _tintwarden_calc_all_values(const tintwarden_color *color, int32_t *max, int32_t *mid,
                                 int32_t *min, int32_t *num_max, int32_t *num_min) {
    const ChannelStats s = channel_stats(color->red, color->green, color->blue);
    *max = s.max;
    *mid = s.mid;
    *min = s.min;
    *num_max = s.num_max;
    *num_min = s.num_min;
}

int tintwarden_get_num_equalized(const tintwarden_context * /*handle*/, const tintwarden_color *color) {
    return num_equalized(spread(*color));
}

int tintwarden_get_num_main(const tintwarden_context * /*handle*/, const tintwarden_color *color) {
    return num_main(spread(*color));
}

int _tintwarden_x_is_main(const tintwarden_context * /*handle*/, const tintwarden_color *color,
                          int32_t value) {
    return is_main(spread(*color), value);
}

int tintwarden_red_is_main(const tintwarden_context * /*handle*/, const tintwarden_color *color) {
    return is_main(spread(*color), color->red);
}

int tintwarden_green_is_main(const tintwarden_context * /*handle*/, const tintwarden_color *color) {
    return is_main(spread(*color), color->green);
}

int tintwarden_blue_is_main(const tintwarden_context * /*handle*/, const tintwarden_color *color) {
    return is_main(spread(*color), color->blue);
}
