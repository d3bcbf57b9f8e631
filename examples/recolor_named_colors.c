/* The smallest real host: recolours a handful of named colours with every
 * filter and prints each colour before and after, and whether the filter
 * applied. */
#include <stdio.h>

#include "tintwarden.h"

struct named_color {
    const char *name;
    uint16_t red, green, blue;
};

static const struct named_color colors[] = {
    {"red", 255, 0, 0},       {"orange", 255, 128, 0}, {"gold", 255, 215, 0},
    {"olive", 200, 200, 180}, {"sky", 100, 150, 200},  {"grey", 128, 128, 128},
};

static const char *const filter_names[] = {
    "none",           "saturate red",    "saturate green", "saturate blue", "dessaturate red",
    "dessaturate green", "dessaturate blue", "hue shift +",    "hue shift -",
};

int main(void) {
    tintwarden_context *handle = tintwarden_create();
    uint32_t code;
    size_t i;

    if (handle == NULL) {
        fprintf(stderr, "tintwarden_create: out of memory\n");
        return 1;
    }
    for (code = TINTWARDEN_FILTER_NONE; code <= TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE; ++code) {
        if (tintwarden_set_filter_type(handle, code) != 0) {
            fprintf(stderr, "filter code %u refused\n", (unsigned)code);
            tintwarden_destroy(handle);
            return 1;
        }
        printf("filter %u: %s\n", (unsigned)code, filter_names[code]);
        for (i = 0; i < sizeof colors / sizeof colors[0]; ++i) {
            tintwarden_color c = {0, 0, 0, 0, 0};
            int applied;
            c.red = colors[i].red;
            c.green = colors[i].green;
            c.blue = colors[i].blue;
            applied = tintwarden_filter(handle, &c);
            printf("  %-7s (%3u, %3u, %3u) -> (%3u, %3u, %3u)  %s\n", colors[i].name, colors[i].red,
                   colors[i].green, colors[i].blue, c.red, c.green, c.blue, applied ? "applied" : "unchanged");
        }
    }
    tintwarden_destroy(handle);
    return 0;
}
