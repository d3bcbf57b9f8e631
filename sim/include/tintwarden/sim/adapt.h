// An adaptation: a recolouring computed for one palette and one or more
// viewers, as one smooth colour map that can be applied to every pixel.
//
// Method.  Fixed filters apply one rule to every palette; the published
// recolourers for dichromats instead move a few key colours and carry the
// moves to the rest of colour space: Kuhn, Oliveira & Fernandes (2008) place
// quantised key colours by a mass-spring optimisation that keeps each
// colour near its original and interpolate the moves to every pixel; Lau,
// Heidrich & Mantiuk (2011) optimise cluster centres for contrast against
// naturalness; Huang et al. (2009) rotate the hues of Gaussian-mixture
// clusters and blend by membership; Machado & Oliveira (2010) push colour
// differences onto the directions a dichromat still sees.  This map follows
// the key-colour route in three steps:
//
// 1. Key colours.  Whether a pair is confused, weak or clear for a viewer
//    is judged on the simulated colours rounded to bytes, as the palette is
//    seen.  Each pair distinct in normal vision that some viewer sees as
//    confused or weak is first separated on its own, in passes over the
//    pairs: one colour, the other or both (in opposite directions) go along
//    lightness and the axis the viewers still see (blue-yellow for protans
//    and deutans, red-green for tritans); every such move is tried at
//    growing lengths, all of them at one length before any at the next,
//    and the cheapest allowed move that takes the pair to the target is
//    kept, failing that the allowed move that separates it most.  Then
//    up to ten sweeps of projected coordinate descent (one colour at a
//    time, in palette order) on
//    sum over such pairs and each simulation of max(0, target - dE00)^2
//    plus a small spring, lambda |moved|^2, to the original position.  The
//    simulations are every viewer asked for at the severity asked and at
//    also_severity, so that anomalous trichromats are served as well.  The
//    gradient points along what the viewer still sees (lightness and the
//    axis across the confusion lines), so moves go there of themselves.  A
//    descent step is kept only when it lowers the energy, and any move only
//    when it breaks no rule: no pair distinct in normal
//    vision comes closer than distinct, no pair clear for a simulation
//    becomes weak (one clear by less than a margin is judged on bytes, as
//    the palette is seen), the key colours' lightness order holds (but for keys
//    less than a just-noticeable step, 1 L*, apart, which have no order
//    anyone sees and may spread either way), two keys' moves
//    differ by no more than their distance (so that a smooth field can
//    carry them), the colour stays in sRGB, and it moves no further than
//    a cone around the grey axis allows: nothing at chroma kFixedChroma,
//    growing with chroma beyond.  Colours in no confused or weak pair start
//    where they are and feel no pull.  Last, each pair still confused
//    (below weak / 2) for a simulation gets the cheapest allowed pair move
//    out of that band by a margin, which the descent may pass over for the
//    weak pairs' sake; it is kept when its two keys are then in fewer
//    confused pairs.
// 2. A smooth field.  The moves are interpolated over colour space in a
//    log-compressed CIELAB (DIN99-like chroma, ln(1 + 0.045 C) / 0.045), in
//    which Euclidean distance follows CIEDE2000 closely (the grid points a
//    bump reaches are found through cubes of that space), as a normalised sum
//    of compactly supported bumps whose radius grows with the move but
//    stops short of the keys that do not move; those are zero anchors, and
//    the field is capped by the same cone, so it fades to nothing towards
//    the greys.  The bumps' moves are refined (a Jacobi iteration) until the
//    field, then the table around the keys, hits the optimised colours.
//    Wherever the table stretches colour differences by more than
//    kMaxStretch along a grid edge, or, once no edge does, carries two
//    colours CIEDE2000 1 apart inside a cell more than 3 apart, the bumps
//    are shrunk by their part in the field's change there, so that colours
//    within CIEDE2000 1 stay within 3 while bumps that cause no stretch
//    keep their moves.  Inside a cell the table is affine on each of six
//    tetrahedra, and where CIEDE2000 bends (the saturated blues most) it
//    can stretch small differences in one direction far more than along any
//    edge: that direction and its stretch are estimated from CIEDE2000's
//    local quadratic form at the tetrahedron's corners, before and after,
//    and where the estimate nears 3 a pair 1 apart along it is measured
//    through the table; after each shrink every key
//    aims at its own bump's share of its move and the bumps are refined to
//    it, so that a key whose bump was not shrunk keeps its move and the
//    anchored keys stay put.  Last, the key colours are taken through the
//    table and rounded to bytes, and for each pair that was clear and is
//    no longer, or whose lightness order the table swapped, and for each
//    key that needs no change which the table carried 0.9 or more (as a
//    neighbour's move bled into its cell), the bump reaching it whose
//    shrinking mends it most (through the table) is
//    shrunk by as much as mends it, and the bumps are refined through the
//    table again, until it is mended; a pair still
//    broken after those rounds loses the moving bumps that reach it, and
//    a key so dropped stays where it was.  The repairs' shrinks re-aim the
//    other bumps, which can stretch the table again: the stretches are then
//    shrunk and the repairs run again, up to three times, and whatever is
//    still broken after that leaves the identity.
//    When the table cut a key in a pair left weak short of its optimised
//    place, step 1 runs once more with that key allowed no further than
//    the table carried it (up to twice for a palette of up to 32 colours,
//    where a run costs little).  A palette of up to 32 colours with a pair
//    still confused gets a last run in which a key lighter than another
//    keeps an eighth of the difference (up to 2 L*) rather than half, since
//    the lightness order is what most often blocks the last pairs.  Of these
//    maps, the one with fewer confused pairs (then less shortfall below
//    weak) is kept.
// 3. A table.  The field is sampled on an N^3 grid over sRGB (N = 33 by
//    default) and applied with tetrahedral interpolation, which keeps the
//    grey axis exact and is what 3D LUT consumers do, so the same table
//    written as a .cube file gives the same result elsewhere.  A colour is
//    interpolated from the four corners of the tetrahedron (of its cell)
//    it lies in, and the corners of every tetrahedron that holds a
//    near-grey stay put, so that near-greys map to themselves however
//    coarse the table while the cell's other corners may move.
#ifndef TINTWARDEN_SIM_ADAPT_H
#define TINTWARDEN_SIM_ADAPT_H

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color.h"
#include "simulation.h"

namespace tintwarden::sim {

// Key colours of a CIELAB chroma below this never move; colours of chroma
// up to kNearGreyChroma map exactly to themselves.
inline constexpr double kFixedChroma = 8.0;
inline constexpr double kNearGreyChroma = 3.0;
// The most the table may stretch a CIEDE2000 difference between
// neighbouring grid colours.
inline constexpr double kMaxStretch = 2.8;

struct AdaptSettings {
    Model model = Model::machado;
    double severity = 1.0;
    // The pairs are also separated for viewers at this severity.
    double also_severity = 0.6;
    // The bands: a pair distinct in normal vision (CIEDE2000 at least
    // distinct) is weak for a viewer below weak.
    double distinct = 10.0;
    double weak = 10.0;
    // Grid points along each axis of the table, 2 to 129 (clamped).
    size_t table_size = 33;
    // The most threads the table is baked on, the caller's among them, up
    // to 8: 0 for one per core, 1 for the caller's alone.  The table is the
    // same however many.
    size_t threads = 0;
};

// A colour map held as an N^3 table of sRGB colours (0 to 1) over the sRGB
// cube, applied with tetrahedral interpolation.  It never changes after
// construction, so any number of threads may use one at once.
class ColorMap {
public:
    // The identity on a grid of size points along each axis (2 to 129).
    explicit ColorMap(size_t size);

    size_t size() const { return size_; }
    // size^3 entries of r, g, b, red varying fastest, then green, then blue.
    std::span<const float> table() const { return table_; }
    std::span<float> table() { return table_; }

    Rgb8 apply(Rgb8 color) const;
    // Maps width pixels in place; 16-bit samples are interpolated at 16
    // bits.  Alpha keeps its value bit for bit.
    void apply_row(uint8_t *row, size_t width, PixelLayout layout) const;

    // The table as an Adobe Cube 1.0 3D LUT: the title (if not empty, with
    // no double quote or line break in it), LUT_3D_SIZE, the 0 to 1 domain,
    // then one "R G B" line for each entry, red fastest, six decimals.
    std::string cube(std::string_view title) const;

private:
    size_t size_;
    std::vector<float> table_;
};

struct Adaptation {
    ColorMap map;
    // Each palette colour through the map, in the order given.
    std::vector<Rgb8> colors;
};

// The adaptation of palette (any number of colours; repeats are one key
// colour) for the viewers given (one, or all three for one map that serves
// each).  Deterministic: the same arguments give the same table, bit for
// bit.  A palette in which no viewer finds a distinct pair confused or weak
// gets the identity (about 0.1 ms).  About 0.15 s for 64 colours and one
// viewer (0.65 s for all three), most of it as steps 1 and 2 run twice;
// for 10 colours 1-10 ms, growing with the share of the table the moved
// colours' bumps reach.  Where the bumps reach thousands of grid points,
// the table is baked and its stretches measured on up to settings.threads
// threads, started once, which leaves the result as it is; any number of
// threads may adapt at once.
Adaptation adapt(std::span<const Rgb8> palette, std::span<const Viewer> viewers, const AdaptSettings &settings);

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_ADAPT_H
