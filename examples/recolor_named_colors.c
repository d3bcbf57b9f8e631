/* The smallest real host: recolours colours with every filter and prints
 * each colour before and after, and whether the filter applied.  The colours
 * come from the command line, as #rrggbb or r,g,b (0 to 65535 each), or
 * from a handful of named ones when none are given. */
#include <stdio.h>
#include <string.h>

#include "tintwarden.h"

struct named_color {
    const char *name;
    uint16_t red, green, blue;
};

static const struct named_color named_colors[] = {
    {"red", 255, 0, 0},       {"orange", 255, 128, 0}, {"gold", 255, 215, 0},
    {"olive", 200, 200, 180}, {"sky", 100, 150, 200},  {"grey", 128, 128, 128},
};

static const char *const filter_names[] = {
    "none",           "saturate red",    "saturate green", "saturate blue", "dessaturate red",
    "dessaturate green", "dessaturate blue", "hue shift +",    "hue shift -",
};

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/* Reads "#rrggbb" or "r,g,b" (spaces allowed around the numbers); returns 1
 * when text is one of them, else 0. */
static int parse_color(const char *text, struct named_color *color) {
    uint16_t channels[3];
    const char *p = text;
    int i;

    color->name = text;
    if (text[0] == '#') {
        if (strlen(text) != 7) {
            return 0;
        }
        for (i = 0; i < 3; ++i) {
            int high = hex_digit(text[1 + 2 * i]);
            int low = hex_digit(text[2 + 2 * i]);
            if (high < 0 || low < 0) {
                return 0;
            }
            channels[i] = (uint16_t)(high * 16 + low);
        }
    } else {
        for (i = 0; i < 3; ++i) {
            unsigned long value = 0;
            size_t digits = 0;
            while (*p == ' ') {
                ++p;
            }
            for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
                value = value * 10 + (unsigned long)(*p - '0');
                if (value > 65535) {
                    return 0;
                }
            }
            while (*p == ' ') {
                ++p;
            }
            if (digits == 0 || *p != (i < 2 ? ',' : '\0')) {
                return 0;
            }
            channels[i] = (uint16_t)value;
            if (i < 2) {
                ++p;
            }
        }
    }
    color->red = channels[0];
    color->green = channels[1];
    color->blue = channels[2];
    return 1;
}

int main(int argc, char **argv) {
    size_t count = argc > 1 ? (size_t)(argc - 1) : sizeof named_colors / sizeof named_colors[0];
    struct named_color color;
    tintwarden_context *handle;
    uint32_t code;
    size_t i;

    /* Every argument is read before anything is printed. */
    for (i = 1; i < (size_t)argc; ++i) {
        if (!parse_color(argv[i], &color)) {
            fprintf(stderr,
                    "%s: cannot read the colour \"%s\": give #rrggbb (hexadecimal) or r,g,b (0 to 65535 each)\n",
                    argv[0], argv[i]);
            return 2;
        }
    }
    handle = tintwarden_create();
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
        for (i = 0; i < count; ++i) {
            tintwarden_color c = {0, 0, 0, 0, 0};
            const char *result;
            if (argc > 1) {
                parse_color(argv[i + 1], &color);
            } else {
                color = named_colors[i];
            }
            c.red = color.red;
            c.green = color.green;
            c.blue = color.blue;
            if (!tintwarden_filter(handle, &c)) {
                result = "unchanged";
            } else if (c.red == color.red && c.green == color.green && c.blue == color.blue) {
                /* e.g. saturating a red that is already 255 */
                result = "applied (unchanged)";
            } else {
                result = "applied";
            }
            printf("  %-9s (%3u, %3u, %3u) -> (%3u, %3u, %3u)  %s\n", color.name, color.red, color.green,
                   color.blue, c.red, c.green, c.blue, result);
        }
    }
    tintwarden_destroy(handle);
    return 0;
}
