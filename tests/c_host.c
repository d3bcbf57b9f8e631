/* A C99 host: uses the public header as a C program would and checks the
 * results.  Built with -std=c99 -Wall -Wextra -Wpedantic -Werror. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "tintwarden.h"

/* Layout checks that C99 can make at compile time. */
typedef char color_is_16_bytes[sizeof(tintwarden_color) == 16 ? 1 : -1];
/* A false condition gives the array type a size of -1, which the compiler must reject, so a moved
   field stops the build. The three 16-bit channels start after the 64-bit host_data, at 8, 10 and
   12, and host_extra at 14 fills the record up to 16 bytes. */
typedef char red_at_8[offsetof(tintwarden_color, red) == 8 ? 1 : -1];
typedef char green_at_10[offsetof(tintwarden_color, green) == 10 ? 1 : -1];
typedef char blue_at_12[offsetof(tintwarden_color, blue) == 12 ? 1 : -1];
typedef char host_extra_at_14[offsetof(tintwarden_color, host_extra) == 14 ? 1 : -1];
/* The one-s spellings name the same codes. */
typedef char desaturate_red_alias
    [TINTWARDEN_FILTER_SELECTIVE_DESATURATE_RED == TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_RED ? 1 : -1];
typedef char desaturate_green_alias
    [TINTWARDEN_FILTER_SELECTIVE_DESATURATE_GREEN == TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_GREEN ? 1 : -1];
typedef char desaturate_blue_alias
    [TINTWARDEN_FILTER_SELECTIVE_DESATURATE_BLUE == TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_BLUE ? 1 : -1];

/* Counts failed checks so that main can run to its end and still return a nonzero status. */
static int failures = 0;

/* Reports a failure and carries on, so later checks still run and depend on the handle state that
   the earlier ones left behind. */
static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Fills both host fields with fixed patterns. is() compares against the same constants, so the two
   functions must change together. */
static tintwarden_color color(uint16_t r, uint16_t g, uint16_t b) {
    tintwarden_color c;
    c.host_data = 0x0123456789abcdefULL;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.host_extra = 0xbeef;
    return c;
}

/* Passes only if the channels match and the host fields still hold the patterns from color(), so
   each use also checks that a filter left the host's data alone. */
static int is(const tintwarden_color *c, uint16_t r, uint16_t g, uint16_t b) {
    return c->red == r && c->green == g && c->blue == b && c->host_data == 0x0123456789abcdefULL &&
           c->host_extra == 0xbeef;
}

int main(void) {
    tintwarden_context *handle = tintwarden_create();
    tintwarden_color c, base = color(0, 0, 0);
    int32_t max, mid, min, num_max, num_min;
    typedef int (*filter_fn)(const tintwarden_context *, tintwarden_color *);
    /* The assignment has no cast, so under -Werror the build also checks that the exported
       function has exactly this signature. */
    filter_fn direct = tintwarden_filter_selective_dessaturate_green;

    if (handle == NULL) {
        fprintf(stderr, "tintwarden_create returned NULL\n");
        return 1;
    }
    printf("tintwarden %s\n", TINTWARDEN_VERSION_STRING);

    c = color(255, 128, 0);
    expect(tintwarden_filter(handle, &c) == 0 && is(&c, 255, 128, 0), "a new handle filters nothing");

    /* Code 9 is refused here because the handle has no base colour yet; the same handle accepts an
       even larger code further down, once one is set. */
    expect(tintwarden_set_filter_type(handle, 9) == 1, "code 9 refused without base colours");
    expect(tintwarden_set_filter_type(handle, TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_RED) == 0, "code 4 stored");
    c = color(255, 128, 0);
    expect(tintwarden_filter(handle, &c) == 1 && is(&c, 0, 128, 0), "dessaturate red on orange");

    expect(tintwarden_set_filter_type(handle, TINTWARDEN_FILTER_HUE_SHIFT_POSITIVE) == 0, "code 7 stored");
    /* A positive shift moves red to green, green to blue and blue to red, so (255, 0, 0) becomes
       (0, 255, 0). */
    c = color(255, 0, 0);
    expect(tintwarden_filter(handle, &c) == 1 && is(&c, 0, 255, 0), "positive hue shift of red");

    /* The base colour has to come first: without it the large code in the next check would be
       refused, as 9 was. */
    expect(tintwarden_set_base_color(handle, &base) == 0, "base colour set");
    expect(tintwarden_set_filter_type(handle, 4294967295u) == 0, "largest code accepted with a base colour");
    c = color(255, 0, 0);
    expect(tintwarden_filter(handle, &c) == 0 && is(&c, 255, 0, 0), "unknown code filters nothing");
    expect(tintwarden_set_base_colors(handle, &base, 1) == 0 && tintwarden_remove_base_color(handle) == 0,
           "base colours set and removed");

    /* Green is 255 - 215 = 40 below red and still counts as a main channel, so the filter acts and
       sets it to 0. */
    c = color(255, 215, 0);
    expect(direct(handle, &c) == 1 && is(&c, 255, 0, 0), "dessaturate green through a function pointer");
    c = color(100, 150, 200);
    expect(tintwarden_filter_selective_saturate_blue(handle, &c) == 1 && is(&c, 100, 150, 255), "saturate blue");
    /* The negative shift gives red the old green, green the old blue and blue the old red. The
       value 65535 shows that channels move at their full 16 bits, without being cut to 255. */
    c = color(65535, 0, 1);
    expect(tintwarden_filter_hue_shift_negative(handle, &c) == 1 && is(&c, 0, 1, 65535), "negative hue shift");

    c = color(255, 215, 0);
    expect(tintwarden_get_num_equalized(handle, &c) == 2 && tintwarden_get_num_main(handle, &c) == 2,
           "classification of (255, 215, 0)");
    expect(tintwarden_red_is_main(handle, &c) && tintwarden_green_is_main(handle, &c) &&
               !tintwarden_blue_is_main(handle, &c),
           "main channels of (255, 215, 0)");
    expect(_tintwarden_x_is_main(handle, &c, 215) == 1, "value 215 is main");
    expect(_tintwarden_filter_selective_saturate_x_check(handle, &c, 3) == 0, "channel index 3 refused");

    /* The smallest channel is 256 but min is reported as 255. No channel equals 255, so num_min is
       0, and with 300 matching neither extreme as expected of a middle value, mid is still -1. */
    c = color(256, 300, 400);
    _tintwarden_calc_all_values(&c, &max, &mid, &min, &num_max, &num_min);
    expect(max == 400 && mid == -1 && min == 255 && num_max == 1 && num_min == 0, "statistics above the scale");

    {
        /* The one-s spellings name the same functions. */
        typedef int (*generic_fn)(const tintwarden_context *, tintwarden_color *, int);
        filter_fn one_s[3], two_s[3];
        generic_fn generic_one_s = _tintwarden_filter_selective_desaturate_x;
        generic_fn generic_two_s = _tintwarden_filter_selective_dessaturate_x;
        /* Function pointers compare equal only when they name the same function, so this tells a
           true alias from a second function that behaves alike. */
        int i, same = generic_one_s == generic_two_s;
        one_s[0] = tintwarden_filter_selective_desaturate_red;
        one_s[1] = tintwarden_filter_selective_desaturate_green;
        one_s[2] = tintwarden_filter_selective_desaturate_blue;
        two_s[0] = tintwarden_filter_selective_dessaturate_red;
        two_s[1] = tintwarden_filter_selective_dessaturate_green;
        two_s[2] = tintwarden_filter_selective_dessaturate_blue;
        for (i = 0; i < 3; ++i) {
            same = same && one_s[i] == two_s[i];
        }
        expect(same, "one-s aliases are the dessaturate functions");
    }

    {
        /* Two RGBA8 pixels and two padding bytes a row, two rows. */
        unsigned char pixels[20] = {255, 0, 0, 7, 9, 9, 9, 8, 0xee, 0xee,
                                    1, 2, 3, 4, 0, 0, 0, 0, 0xee, 0xee};
        /* A row is 2 * 4 + 2 = 10 bytes. Red turns green and (1, 2, 3) becomes (3, 1, 2), while
           the grey pixels (9, 9, 9) and (0, 0, 0) stay as they are. Alpha and the 0xee padding
           must keep their bytes. */
        const unsigned char want[20] = {0, 255, 0, 7, 9, 9, 9, 8, 0xee, 0xee,
                                        3, 1, 2, 4, 0, 0, 0, 0, 0xee, 0xee};
        /* The starting value 99 differs from the expected count, so a call that never writes
           applied is noticed. */
        size_t applied = 99;
        expect(tintwarden_set_filter_type(handle, TINTWARDEN_FILTER_HUE_SHIFT_POSITIVE) == 0, "code 7 stored again");
        expect(tintwarden_filter_pixels(handle, TINTWARDEN_PIXELS_RGBA8, pixels, 2, 2, 10, &applied) == 0 &&
                   applied == 2 && memcmp(pixels, want, sizeof want) == 0,
               "hue shift of an RGBA8 image");
        /* A row needs 8 bytes, so a stride of 7 is refused with -1. Both applied and the pixels
           must still hold what the previous call left in them. */
        expect(tintwarden_filter_pixels(handle, TINTWARDEN_PIXELS_RGBA8, pixels, 2, 2, 7, &applied) == -1 &&
                   applied == 2 && memcmp(pixels, want, sizeof want) == 0,
               "stride below the row refused");
    }

    expect(tintwarden_destroy(handle) == 0 && tintwarden_destroy(NULL) == 0, "destroy");
    if (failures == 0) {
        printf("all checks passed\n");
    }
    return failures == 0 ? 0 : 1;
}
