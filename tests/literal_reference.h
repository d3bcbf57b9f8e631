// A literal, rule-by-rule rendering of the library's behaviour: statistics
// recomputed for every question, one branch per rule.  The benchmarks time
// it as the reference, and the tests hold the library against it for
// channel values above 255, where the colour-shape tables do not reach.
#pragma once

#include <stdint.h>

#include "tintwarden.h"

namespace literal {

void calc_all_values(const tintwarden_color *color, int32_t *max, int32_t *mid, int32_t *min,
                     int32_t *num_max, int32_t *num_min);
int get_num_equalized(const tintwarden_color *color);
int get_num_main(const tintwarden_color *color);
int x_is_main(const tintwarden_color *color, int32_t value);
int selective_check(const tintwarden_color *color, int channel);
int selective_saturate(tintwarden_color *color, int channel);
int selective_dessaturate(tintwarden_color *color, int channel);
int hue_shift_positive(tintwarden_color *color);
int hue_shift_negative(tintwarden_color *color);
// The dispatching call, for a handle whose filter code is filter_type.
int filter(uint32_t filter_type, tintwarden_color *color);

}  // namespace literal
