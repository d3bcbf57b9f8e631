/*
 * tintwarden: recolours one colour at a time so that colours become easier
 * to tell apart for viewers with deficient colour vision.
 *
 * A host creates a handle, selects a filter by code and hands the library
 * colour records; every call changes the record in place and reports
 * whether the filter applied.  The library keeps no global state, reads and
 * writes no files and allocates nothing but the handle.
 *
 * Every call that takes a handle needs a live one (from tintwarden_create(),
 * not yet destroyed), except these, which refuse a NULL handle: the settings
 * calls return 1, tintwarden_filter() and tintwarden_filter_colors() return
 * 0 without touching the colours, tintwarden_filter_pixels() returns -1, and
 * tintwarden_destroy() ignores it.  The direct filters, the classification
 * and the generic functions never read the handle, so any value may be
 * passed there.
 *
 * Thread rules: distinct handles may be used from different threads at
 * once.  Filter and classification calls only read the handle, so several
 * threads may filter distinct records through one handle, provided no
 * settings call on that handle runs meanwhile.  Two calls must never work
 * on the same colour record at once.
 */
#ifndef TINTWARDEN_H
#define TINTWARDEN_H

#include <stddef.h>
#include <stdint.h>

#define TINTWARDEN_VERSION_MAJOR 0
#define TINTWARDEN_VERSION_MINOR 2
#define TINTWARDEN_VERSION_PATCH 0
#define TINTWARDEN_VERSION_STRING "0.2.0"

#ifndef TINTWARDEN_API
#define TINTWARDEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One colour, owned by the host.  The library writes only red, green and
 * blue.  host_data is never read or written, so the host may change it from
 * another thread at any time; host_extra is never written (the array call
 * may load it together with the channels, and ignores it).
 * Channel values are judged on a 0 to 255 scale (255 is full strength).
 * Larger values are accepted, but the statistics clamp the smallest value
 * at 255 (see _tintwarden_calc_all_values()), so a colour whose channels
 * all lie above 255 is judged as if its smallest channel were 255.
 * Layout: 16 bytes, host_data at offset 0, red 8, green 10, blue 12,
 * host_extra 14.
 */
typedef struct tintwarden_color {
    uint64_t host_data;
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t host_extra;
} tintwarden_color;

/* Filter codes for tintwarden_set_filter_type(). */
#define TINTWARDEN_FILTER_NONE 0U
#define TINTWARDEN_FILTER_SELECTIVE_SATURATE_RED 1U
#define TINTWARDEN_FILTER_SELECTIVE_SATURATE_GREEN 2U
#define TINTWARDEN_FILTER_SELECTIVE_SATURATE_BLUE 3U
#define TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_RED 4U
#define TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_GREEN 5U
#define TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_BLUE 6U
#define TINTWARDEN_FILTER_HUE_SHIFT_POSITIVE 7U
#define TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE 8U

/* The same codes and filters spelled with one s; the library's own names
 * keep their double s. */
#define TINTWARDEN_FILTER_SELECTIVE_DESATURATE_RED TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_RED
#define TINTWARDEN_FILTER_SELECTIVE_DESATURATE_GREEN TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_GREEN
#define TINTWARDEN_FILTER_SELECTIVE_DESATURATE_BLUE TINTWARDEN_FILTER_SELECTIVE_DESSATURATE_BLUE
#define tintwarden_filter_selective_desaturate_red tintwarden_filter_selective_dessaturate_red
#define tintwarden_filter_selective_desaturate_green tintwarden_filter_selective_dessaturate_green
#define tintwarden_filter_selective_desaturate_blue tintwarden_filter_selective_dessaturate_blue
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
#define _tintwarden_filter_selective_desaturate_x _tintwarden_filter_selective_dessaturate_x

/* Packed pixel layouts for tintwarden_filter_pixels(); 16-bit samples in
 * host byte order. */
#define TINTWARDEN_PIXELS_RGB8 1U   /* r, g, b              3 bytes */
#define TINTWARDEN_PIXELS_RGBA8 2U  /* r, g, b, a           4 bytes */
#define TINTWARDEN_PIXELS_BGR8 3U   /* b, g, r              3 bytes */
#define TINTWARDEN_PIXELS_BGRA8 4U  /* b, g, r, a           4 bytes */
#define TINTWARDEN_PIXELS_ARGB8 5U  /* a, r, g, b           4 bytes */
#define TINTWARDEN_PIXELS_RGB16 6U  /* uint16_t r, g, b     6 bytes */
#define TINTWARDEN_PIXELS_RGBA16 7U /* uint16_t r, g, b, a  8 bytes */

/* The handle: opaque, created by tintwarden_create(). */
typedef struct tintwarden_context tintwarden_context;

/* ---- Handle life -------------------------------------------------------- */

/*
 * Allocates a new handle with filter code 0 (no filter) and no base colours.
 * Returns NULL, having written nothing, when the heap has no memory.
 */
TINTWARDEN_API tintwarden_context *tintwarden_create(void);

/*
 * Releases the handle.  The base colours are not touched.  A NULL handle is
 * accepted and ignored.  Always returns 0.
 */
TINTWARDEN_API int tintwarden_destroy(tintwarden_context *handle);

/* ---- Settings (the host serialises these with every other call on the
 * same handle; a NULL handle is refused with 1) --------------------------- */

/*
 * Selects the filter applied by tintwarden_filter().  Codes 0 to 8 are
 * always stored; a larger code is stored only while a non-NULL base-colour
 * address is set, and then filters nothing.  Returns 0 when the code was
 * stored, 1 when it was refused (the handle is then unchanged).
 */
TINTWARDEN_API int tintwarden_set_filter_type(tintwarden_context *handle,
                                              uint32_t filter_type);

/*
 * Records the address of one base colour (NULL allowed) with a count of 1.
 * The address is stored as given and never read through.  Returns 0.
 */
TINTWARDEN_API int tintwarden_set_base_color(tintwarden_context *handle,
                                             const tintwarden_color *color);

/*
 * Records the address and count of an array of base colours, both stored as
 * given, neither validated nor read through.  Returns 0.
 */
TINTWARDEN_API int tintwarden_set_base_colors(tintwarden_context *handle,
                                              const tintwarden_color *colors,
                                              int32_t count);

/*
 * Forgets the base colours (NULL address, count 0).  The filter code stays,
 * also when it is above 8.  Returns 0.
 */
TINTWARDEN_API int tintwarden_remove_base_color(tintwarden_context *handle);

/* ---- Applying the selected filter -------------------------------------- */

/*
 * Applies the handle's selected filter to *color and returns its result:
 * 1 when it applied, 0 when it left the colour alone.  Code 0 and codes
 * above 8 return 0 and leave the record untouched, as does a NULL handle.
 * Exactly equivalent to calling the filter of that code directly.
 */
TINTWARDEN_API int tintwarden_filter(const tintwarden_context *handle,
                                     tintwarden_color *color);

/*
 * Applies the handle's selected filter to each of the count records at
 * colors, in order, and returns how many it applied to.  The effect and the
 * result are exactly those of calling tintwarden_filter() on each record;
 * only red, green and blue are written, never the host fields.  count 0
 * or a NULL handle returns 0 and does not touch colors (which may then be
 * NULL).
 */
TINTWARDEN_API size_t tintwarden_filter_colors(const tintwarden_context *handle,
                                               tintwarden_color *colors,
                                               size_t count);

/*
 * Applies the handle's selected filter, in place, to every pixel of a width
 * x height image in one of the TINTWARDEN_PIXELS_ layouts, whose rows start
 * stride bytes apart.  Returns 0 and stores in *applied (when applied is not
 * NULL) how many pixels the filter applied to.
 *
 * 8-bit layouts: each pixel changes exactly as tintwarden_filter() would
 * change a record holding its red, green and blue.  16-bit layouts: a
 * selective filter decides as for the record holding each channel rounded to
 * the 0 to 255 scale, (v + 128) / 257, and writes 65535 (saturate) or 0
 * (dessaturate) into its channel; the hue shifts rotate the 16-bit values
 * whole and apply unless all three are equal.
 *
 * Alpha keeps its value.  Nothing between rows (past width pixels) and
 * nothing past the last pixel of the last row is read or written.
 *
 * Returns -1, writing nothing (neither pixels nor *applied), when handle is
 * NULL, layout is not a TINTWARDEN_PIXELS_ code, pixels is NULL, stride is
 * below width times the pixel size, a 16-bit image's address or stride is
 * odd, or the image's extent overflows size_t.  A width or height of 0
 * returns 0 with *applied = 0 (once handle and layout are valid) and touches
 * nothing; pixels may then be NULL.
 */
TINTWARDEN_API int tintwarden_filter_pixels(const tintwarden_context *handle,
                                            uint32_t layout, void *pixels,
                                            size_t width, size_t height,
                                            size_t stride, size_t *applied);

/* ---- Filters called directly --------------------------------------------
 * Each takes a handle only for a uniform signature (it is not read) and
 * changes the record in place, writing at most red, green and blue.
 */

/*
 * Selective filters: when the colour qualifies and the named channel is one
 * of its main channels (see _tintwarden_filter_selective_saturate_x_check),
 * set that channel to 255 (saturate) or 0 (dessaturate) and return 1;
 * otherwise write nothing and return 0.
 */
TINTWARDEN_API int tintwarden_filter_selective_saturate_red(
    const tintwarden_context *handle, tintwarden_color *color);
TINTWARDEN_API int tintwarden_filter_selective_saturate_green(
    const tintwarden_context *handle, tintwarden_color *color);
TINTWARDEN_API int tintwarden_filter_selective_saturate_blue(
    const tintwarden_context *handle, tintwarden_color *color);
TINTWARDEN_API int tintwarden_filter_selective_dessaturate_red(
    const tintwarden_context *handle, tintwarden_color *color);
TINTWARDEN_API int tintwarden_filter_selective_dessaturate_green(
    const tintwarden_context *handle, tintwarden_color *color);
TINTWARDEN_API int tintwarden_filter_selective_dessaturate_blue(
    const tintwarden_context *handle, tintwarden_color *color);

/*
 * Hue shifts: rotate the channel values one place, (r, g, b) becoming
 * (b, r, g) for the positive shift and (g, b, r) for the negative one, and
 * return 1.  A grey colour (all three equal) is left alone and gives 0.
 * Values are moved whole, with no scaling or clamping.
 */
TINTWARDEN_API int tintwarden_filter_hue_shift_positive(
    const tintwarden_context *handle, tintwarden_color *color);
TINTWARDEN_API int tintwarden_filter_hue_shift_negative(
    const tintwarden_context *handle, tintwarden_color *color);

/* ---- Classification ------------------------------------------------------
 * Each reads only red, green and blue, never writes, and does not read the
 * handle.  Two values are close when they differ by at most 40.
 */

/* How many channels count as equal: 1, 2 or 3. */
TINTWARDEN_API int tintwarden_get_num_equalized(const tintwarden_context *handle,
                                                const tintwarden_color *color);

/* How many channels count as main (dominant): 1, 2 or 3. */
TINTWARDEN_API int tintwarden_get_num_main(const tintwarden_context *handle,
                                           const tintwarden_color *color);

/* 1 when the channel is one of the colour's main channels, else 0. */
TINTWARDEN_API int tintwarden_red_is_main(const tintwarden_context *handle,
                                          const tintwarden_color *color);
TINTWARDEN_API int tintwarden_green_is_main(const tintwarden_context *handle,
                                            const tintwarden_color *color);
TINTWARDEN_API int tintwarden_blue_is_main(const tintwarden_context *handle,
                                           const tintwarden_color *color);

/* ---- Generic functions behind the ones above ---------------------------- */

/*
 * Writes the colour's channel statistics through the five (distinct)
 * addresses: the largest value; the middle value (the largest when two or
 * more share the top, the smallest when two share the bottom, -1 when none
 * can be chosen); the smallest value but never more than 255; and how many
 * channels equal the largest and the smallest.  Never writes the record.
 */
TINTWARDEN_API void _tintwarden_calc_all_values(const tintwarden_color *color,
                                                int32_t *max, int32_t *mid,
                                                int32_t *min, int32_t *num_max,
                                                int32_t *num_min);

/*
 * 1 when a channel holding value counts as main in this colour, else 0.
 * Tests the value, not a channel position: when every channel is main, any
 * value answers 1.
 */
TINTWARDEN_API int _tintwarden_x_is_main(const tintwarden_context *handle,
                                         const tintwarden_color *color,
                                         int32_t value);

/*
 * 1 when the selective filters may act on channel (0 red, 1 green, 2 blue)
 * of this colour, else 0: when one channel stands far above two that are
 * far apart (that channel), when the top two are close or equal and the
 * third far below (those two), or when two channels are exactly equal and
 * all three close (every channel).  Any other channel index gives 0.
 * Never writes.
 */
TINTWARDEN_API int _tintwarden_filter_selective_saturate_x_check(
    const tintwarden_context *handle, const tintwarden_color *color,
    int channel);

/*
 * When the check passes, set channel to 255 (saturate) or 0 (dessaturate)
 * and return 1; otherwise write nothing and return 0.
 */
TINTWARDEN_API int _tintwarden_filter_selective_saturate_x(
    const tintwarden_context *handle, tintwarden_color *color, int channel);
TINTWARDEN_API int _tintwarden_filter_selective_dessaturate_x(
    const tintwarden_context *handle, tintwarden_color *color, int channel);

#ifdef __cplusplus
}
#endif

#endif /* TINTWARDEN_H */
