/*
 * Decides what a filter does to one colour straight from its three channel values, with no tables
 * and no state kept between calls. The order statistics feed the counts of equalized and main
 * channels, those counts decide whether a selective filter may act, and only then is a channel
 * written. The hue shifts need just a test for grey. The dispatcher maps a filter code to one of
 * these and passes back 1 when the filter applied, 0 when the colour was left alone.
 */
#include "literal_reference.h"

namespace literal {

// The starting values show through for large channels: min starts at 255, so (300, 400, 500) gives
// min 255 with num_min 0, and mid stays -1.
void calc_all_values(const tintwarden_color *color, int32_t *max, int32_t *mid, int32_t *min,
                     int32_t *num_max, int32_t *num_min) {
    const int32_t values[3] = {color->red, color->green, color->blue};
    *max = 0;
    *mid = -1;
    *min = 255;
    *num_max = 0;
    *num_min = 0;
    for (int32_t v : values) {
        if (v > *max) {
            *max = v;
        }
    }
    for (int32_t v : values) {
        if (v < *min) {
            *min = v;
        }
    }
    // Counting needs the final extremes, hence a separate pass. In a grey up to 255 every channel
    // counts as both, giving 3 and 3.
    for (int32_t v : values) {
        if (v == *min) {
            *num_min += 1;
        }
        if (v == *max) {
            *num_max += 1;
        }
    }
    if (*num_max == 1 && *num_min == 1) {
        for (int32_t v : values) {
            if (v > *min && v < *max) {
                *mid = v;
            }
        }
    } else if (*num_max > 1) {
        *mid = *max;
    } else if (*num_min > 1) {
        *mid = *min;
    }
}

// The exact-pair test comes before the spread test, and the order matters: (200, 200, 180) gives
// 2, while (200, 190, 180), equally wide, gives 3.
int get_num_equalized(const tintwarden_color *color) {
    int32_t max, mid, min, num_max, num_min;
    calc_all_values(color, &max, &mid, &min, &num_max, &num_min);
    if (num_max == 2 || num_min == 2) {
        return 2;
    }
    if (num_max == 3) {
        return 3;
    }
    if (max - min <= 40) {
        return 3;
    }
    if (max - mid <= 40) {
        return 2;
    }
    if (mid - min <= 40) {
        return 2;
    }
    return 1;
}

// Ignores how close mid and min are: (200, 30, 0) has one main channel here, though two equalized
// ones above.
int get_num_main(const tintwarden_color *color) {
    int32_t max, mid, min, num_max, num_min;
    calc_all_values(color, &max, &mid, &min, &num_max, &num_min);
    if (num_max == 3) {
        return 3;
    }
    if (max - min <= 40) {
        return 3;
    }
    if (max - mid <= 40) {
        return 2;
    }
    return 1;
}

// Compares by value, so channels that are equal get the same answer.
int x_is_main(const tintwarden_color *color, int32_t value) {
    int32_t max, mid, min, num_max, num_min;
    calc_all_values(color, &max, &mid, &min, &num_max, &num_min);
    if (num_max == 3) {
        return 1;
    }
    if (max - min <= 40) {
        return 1;
    }
    if (max - mid > 40) {
        return value == max ? 1 : 0;
    }
    return value == max || value == mid ? 1 : 0;
}

// Two equalized channels pass unless they are the low pair: (200, 30, 0) is refused, (200, 200,
// 180) passes.
int selective_check(const tintwarden_color *color, int channel) {
    const int equalized = get_num_equalized(color);
    if (equalized == 2) {
        if (get_num_main(color) == 1) {
            return 0;
        }
    } else if (equalized != 1) {
        return 0;
    }
    switch (channel) {
        case 0:
            return x_is_main(color, color->red);
        case 1:
            return x_is_main(color, color->green);
        case 2:
            return x_is_main(color, color->blue);
        default:
            return 0;
    }
}

namespace {

// The check must precede the write, which changes the statistics it reads. The result is 1 even if
// the channel already held value.
int set_if_selected(tintwarden_color *color, int channel, uint16_t value) {
    if (!selective_check(color, channel)) {
        return 0;
    }
    switch (channel) {
        case 0:
            color->red = value;
            break;
        case 1:
            color->green = value;
            break;
        default:
            color->blue = value;
            break;
    }
    return 1;
}

}  // namespace

int selective_saturate(tintwarden_color *color, int channel) {
    return set_if_selected(color, channel, 255);
}

int selective_dessaturate(tintwarden_color *color, int channel) {
    return set_if_selected(color, channel, 0);
}

int hue_shift_positive(tintwarden_color *color) {
    if (color->red == color->green && color->green == color->blue) {
        return 0;
    }
    // All three are read first, since each write overwrites a channel still needed: (255, 128, 0)
    // becomes (0, 255, 128).
    const uint16_t r = color->red, g = color->green, b = color->blue;
    color->red = b;
    color->green = r;
    color->blue = g;
    return 1;
}

int hue_shift_negative(tintwarden_color *color) {
    if (color->red == color->green && color->green == color->blue) {
        return 0;
    }
    const uint16_t r = color->red, g = color->green, b = color->blue;
    color->red = g;
    color->green = b;
    color->blue = r;
    return 1;
}

// Subtracting 1 or 4 turns the code into channel 0 to 2, so 5 dessaturates green.
int filter(uint32_t filter_type, tintwarden_color *color) {
    switch (filter_type) {
        case 1:
        case 2:
        case 3:
            return selective_saturate(color, static_cast<int>(filter_type) - 1);
        case 4:
        case 5:
        case 6:
            return selective_dessaturate(color, static_cast<int>(filter_type) - 4);
        case 7:
            return hue_shift_positive(color);
        case 8:
            return hue_shift_negative(color);
        default:
            return 0;
    }
}

}  // namespace literal
