// The significant colours of an image, as a person sees them: pixels
// counted row by row into bins of 5 bits a channel, then near-identical
// colours merged in CIELAB, anti-aliasing blends and rare colours left out.
// Or a palette of listed colours.
#ifndef TINTWARDEN_SIM_PALETTE_H
#define TINTWARDEN_SIM_PALETTE_H

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <span>
#include <vector>

#include "color.h"
#include "difference.h"

namespace tintwarden::sim {

// One entry of a palette.  Every entry counts once in a score, however much
// of the image it covers: a chart's thin data lines count as much as its
// background.
struct PaletteColor {
    Rgb8 color;
    // Its fraction (0 to 1) of the pixels counted, the pixels of the
    // colours merged into it included; empty for a listed colour.
    std::optional<double> share;
    // Those pixels; for a listed colour, the times it was listed.
    uint64_t pixels = 0;
};

struct PaletteSettings {
    // Colours within merge_radius CIEDE2000 of a more frequent colour are
    // merged into it.  5, half of ScoreSettings::distinct: no two colours
    // merged into one would have been a distinct pair, and 5 is where flat
    // patches start to be easily confused.
    double merge_radius = 5.0;
    // Colours covering less than min_share of the pixels counted (0 to 1)
    // after merging are left out: 0.2%, so specks, noise and the blends
    // where two colours meet do not count, while a line 3 pixels wide and
    // 300 long in a 640 x 480 chart (0.29%) still counts.
    double min_share = 0.002;
    // An anti-aliasing blend lies within blend_tolerance CIEDE2000 of the
    // segment between two significant colours, in sRGB values or in linear
    // light (renderers blend in one or the other).
    double blend_tolerance = 3.0;
    // The most colours kept, the most frequent first: it bounds the work of
    // a score, which grows with the square of the palette.
    size_t max_colors = 64;
};

// Counts pixels row by row.  Its memory is 1.3 MB of bins and three rows of
// 4 bytes a pixel; it does not grow with the number of rows, and add_row
// allocates nothing once it has seen a row as wide.  Pixels with alpha 0
// are not counted.  Not for threads to share.
class PaletteBuilder {
public:
    PaletteBuilder();

    // The rows of one image, top to bottom.  16-bit samples (host byte
    // order) are binned and compared by their 8-bit value (v + 128) / 257
    // and summed at 16 bits.  A row of another width than the one before
    // starts a new image as far as neighbours go.
    void add_row(const uint8_t *row, size_t width, PixelLayout layout);

    // A band of an image's rows, counted as add_row() counts them in the
    // whole image: above and below are the rows next to the band (nullptr
    // at the image's top and bottom), which count only as neighbours.  So
    // the bands of one image may be counted apart, on threads each with a
    // builder of its own, and joined by merge().  Rows added next start a
    // new image as far as neighbours go.
    void add_band(const uint8_t *above, std::span<const uint8_t *const> rows, const uint8_t *below, size_t width,
                  PixelLayout layout);

    // Adds the pixels that other counted.
    void merge(const PaletteBuilder &other);

    uint64_t counted() const { return counted_; }

    // The significant colours, the most pixels first (equal counts in the
    // order of their first bins).
    //
    // 1. Each bin stands for its pixels' mean colour, rounded to the
    //    nearest byte (halves up).  Bins, the most pixels first (equal
    //    counts in bin order: red, then green, then blue bits), join the
    //    nearest colour within merge_radius of them, or start a colour of
    //    their own; a colour keeps its first bin's mean and adds up the
    //    pixels of all its bins.
    // 2. Colours below min_share are left out.
    // 3. A pixel is a transition when it lies strictly between its two
    //    neighbours in its row or in its column: every channel within their
    //    range, and the pixel equal to neither, as on an anti-aliased edge
    //    or across a gradient.  Colours of which under half the pixels are
    //    transitions are kept.  The others, the most pixels first, are
    //    blends and left out when they lie within blend_tolerance of the
    //    segment between two colours: of the max_colors most frequent of
    //    the first kind, or of those of this kind kept before them;
    //    otherwise they are kept.  This stops once max_colors are kept.  A
    //    thin grid line of a grey between white and black text is so kept,
    //    the blended edges of the text are not.
    // 4. The max_colors with the most pixels are kept.
    std::vector<PaletteColor> significant_colors(const ColorDifference &difference,
                                                 const PaletteSettings &settings = {}) const;

private:
    struct Bin {
        uint64_t pixels = 0;
        // Each channel's samples, at 16 bits (8-bit samples times 257).
        uint64_t sum[3] = {0, 0, 0};
        // The pixels that are transitions.
        uint64_t transitions = 0;
    };
    // A pixel as the neighbour tests see it.
    struct Cell {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        // kCounted, kTransition.
        uint8_t flags = 0;
    };
    static bool between(Cell pixel, Cell first, Cell second);
    // A neighbour's row is loaded and tested against, but not counted.
    void take_row(const uint8_t *row, size_t width, PixelLayout layout, bool counted);
    void load_row(const uint8_t *row, size_t width, PixelLayout layout, bool counted);

    std::vector<Bin> bins_;
    uint64_t counted_ = 0;
    // The row being added, the row above it and the row above that.
    std::vector<Cell> current_;
    std::vector<Cell> above_;
    std::vector<Cell> above_that_;
    size_t rows_of_width_ = 0;
};

// A palette of listed colours in the order first given; a colour listed
// again is counted in pixels, not repeated.
std::vector<PaletteColor> palette_of(std::span<const Rgb8> colors);

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_PALETTE_H
