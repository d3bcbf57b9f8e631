/*
 * Works out from tables what a colour should give: its statistics, its classification and the
 * channels on which the selective filters act. The three values are sorted, and which of them are
 * equal gives a Shape, which settles max, mid and min. Shape and the limit of 40 then give a Row,
 * which settles the counts and the flags for the sorted positions. A last loop carries those flags
 * back to red, green and blue. Nothing caps min at 255 here, so the model fits values from 0 to
 * 255.
 */
#include "shape_model.h"

#include <algorithm>

namespace {

enum class Shape { grey, top_two_equal, bottom_two_equal, all_different };

// The rows of the classification and selective-filter tables.
enum class Row {
    grey,
    close_all_different,
    close_two_equal,
    far_top_two_equal,
    far_bottom_two_equal,
    far_top_close,        // three different, hi - md <= 40
    far_bottom_close,     // three different, hi - md > 40, md - lo <= 40
    all_gaps_far,
};

// Inclusive: a gap of 40 is close, 41 is not.
constexpr int kClose = 40;

}  // namespace

ShapeModel shape_model(int r, int g, int b) {
    const std::array<int, 3> values{r, g, b};
    std::array<int, 3> sorted = values;
    std::sort(sorted.begin(), sorted.end(), [](int x, int y) { return x > y; });
    const int hi = sorted[0], md = sorted[1], lo = sorted[2];

    // Grey has to be tested first: with three equal values hi == md holds as well, and the colour
    // would pass for top_two_equal.
    const Shape shape = hi == lo   ? Shape::grey
                        : hi == md ? Shape::top_two_equal
                        : md == lo ? Shape::bottom_two_equal
                                   : Shape::all_different;

    ShapeModel m{};
    switch (shape) {
        case Shape::all_different: m.max = hi; m.mid = md; m.min = lo; m.num_max = 1; m.num_min = 1; break;
        case Shape::top_two_equal: m.max = hi; m.mid = hi; m.min = lo; m.num_max = 2; m.num_min = 1; break;
        case Shape::bottom_two_equal: m.max = hi; m.mid = lo; m.min = lo; m.num_max = 1; m.num_min = 2; break;
        case Shape::grey: m.max = hi; m.mid = hi; m.min = hi; m.num_max = 3; m.num_min = 3; break;
    }

    // The whole span is tested before the single gaps, so the far rows can count on hi - lo > 40.
    // The upper gap comes before the lower: 100, 70, 40 has two gaps of 30 and lands in
    // far_top_close.
    Row row;
    if (shape == Shape::grey) {
        row = Row::grey;
    } else if (hi - lo <= kClose) {
        row = shape == Shape::all_different ? Row::close_all_different : Row::close_two_equal;
    } else if (shape == Shape::top_two_equal) {
        row = Row::far_top_two_equal;
    } else if (shape == Shape::bottom_two_equal) {
        row = Row::far_bottom_two_equal;
    } else if (hi - md <= kClose) {
        row = Row::far_top_close;
    } else if (md - lo <= kClose) {
        row = Row::far_bottom_close;
    } else {
        row = Row::all_gaps_far;
    }

    // Which sorted positions (hi, md) hold the main channels, row by row.
    bool main_hi = true, main_md = false, every = false;
    // Which sorted positions the selective filters act on.
    bool acts_hi = false, acts_md = false, acts_all = false;
    switch (row) {
        case Row::grey:
            m.equalized = 3; m.main_count = 3; every = true;
            break;
        case Row::close_all_different:
            m.equalized = 3; m.main_count = 3; every = true;
            break;
        case Row::close_two_equal:
            m.equalized = 2; m.main_count = 3; every = true; acts_all = true;
            break;
        case Row::far_top_two_equal:
            m.equalized = 2; m.main_count = 2; main_md = true; acts_hi = acts_md = true;
            break;
        case Row::far_bottom_two_equal:
            m.equalized = 2; m.main_count = 1;
            break;
        case Row::far_top_close:
            m.equalized = 2; m.main_count = 2; main_md = true; acts_hi = acts_md = true;
            break;
        // For example 200, 100, 60: the lower gap of 40 makes two channels count as equalized, yet
        // only the top one is main and no filter acts.
        case Row::far_bottom_close:
            m.equalized = 2; m.main_count = 1;
            break;
        case Row::all_gaps_far:
            m.equalized = 1; m.main_count = 1; acts_hi = true;
            break;
    }

    m.every_value_main = every;
    for (int c = 0; c < 3; ++c) {
        const int v = values[static_cast<size_t>(c)];
        // A channel sits at hi or md by value; channels sharing a value share
        // the answer.
        const bool at_hi = v == hi, at_md = v == md;
        // Matching by value needs no record of the sort order: in 200, 200, 180 both red and green
        // equal hi and md, so they get the same flags.
        m.is_main[static_cast<size_t>(c)] = every || (main_hi && at_hi) || (main_md && at_md);
        m.selective_acts[static_cast<size_t>(c)] = acts_all || (acts_hi && at_hi) || (acts_md && at_md);
    }
    return m;
}
