/*
 * Tallies an image's pixels in coarse colour bins and reduces the bins to a short palette. Rows
 * pass through a three-row window, where a pixel whose colour lies between those of two opposite
 * neighbours is marked as a transition, as the pixels of a smoothed edge do. Adjacency is taken
 * from the order of the calls, so rows must come from top to bottom. Once the rows are in,
 * significant_colors merges near bins, drops rare colours, and drops mostly-transition colours
 * that look like a blend of two others.
 */
#include <tintwarden/sim/palette.h>

#include <tintwarden/sim/srgb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tintwarden::sim {

namespace {

// Five bits leave 32 steps a channel, so 32 * 32 * 32 = 32768 bins. The bins also keep sums, so a
// colour read back from one is its mean and not a multiple of 8.
constexpr unsigned kBitsPerChannel = 5;
constexpr size_t kBins = size_t{1} << (3 * kBitsPerChannel);

// Set for a pixel that is not fully transparent, even in a neighbour's row that adds nothing to
// the bins. Without it the cell's r, g and b are stale and must not be read.
constexpr uint8_t kCounted = 1;
// Set once a pixel is tallied as a transition, so that the test down the column does not tally it
// again after the test across the row.
constexpr uint8_t kTransition = 2;

// The 8-bit value of a 16-bit sample: v / 257 rounded to the nearest.
constexpr uint8_t to_8_bit(unsigned v16) { return static_cast<uint8_t>((v16 + 128) / 257); }

// Keeps the top five bits of each channel, red highest. For (255, 128, 7) that is 31, 16 and 0, so
// the bin is 31 * 1024 + 16 * 32 + 0 = 32256.
constexpr size_t bin_of(uint8_t r, uint8_t g, uint8_t b) {
    constexpr unsigned shift = 8 - kBitsPerChannel;
    return (size_t{r} >> shift) << (2 * kBitsPerChannel) | (size_t{g} >> shift) << kBitsPerChannel | (b >> shift);
}

uint16_t load16(const uint8_t *at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// sum / (257 count) rounded to the nearest byte, halves up.
uint8_t mean_byte(uint64_t sum16, uint64_t count) {
    // Samples 2570 and 2827 (bytes 10 and 11) sum to 5397, giving (10794 + 514) / 1028 = 11: the
    // mean 10.5 goes up. The count must not be zero.
    return static_cast<uint8_t>((2 * sum16 + 257 * count) / (514 * count));
}

// A colour of the image while it is being reduced.
struct Candidate {
    Rgb8 color;
    // Stays that of the bin that started the colour: merging adds to the two counts below but
    // moves neither color nor lab.
    Lab lab;
    uint64_t pixels = 0;
    uint64_t transitions = 0;
};

// The nearest point to c of the segment from a to b, when it lies strictly
// inside the segment.
template <class Vector>
std::optional<Vector> nearest_inside(const Vector &a, const Vector &b, const Vector &c) {
    const double dr = b.r - a.r, dg = b.g - a.g, db = b.b - a.b;
    const double length2 = dr * dr + dg * dg + db * db;
    if (length2 == 0) {
        return std::nullopt;
    }
    // The projection of c on the line, as a fraction of the way from a to b. With a = 0, b = 200
    // and c = 50 in every channel, t is 0.25.
    const double t = ((c.r - a.r) * dr + (c.g - a.g) * dg + (c.b - a.b) * db) / length2;
    // At t <= 0 or t >= 1 an end is the nearest point, so c is no mixture of the two. Written as a
    // negation, the test turns away a NaN as well.
    if (!(t > 0 && t < 1)) {
        return std::nullopt;
    }
    return Vector{a.r + t * dr, a.g + t * dg, a.b + t * db};
}

// sRGB bytes as doubles, with the member names nearest_inside needs, so that one template serves
// both these and LinearRgb.
struct SrgbValues {
    double r, g, b;
};

Rgb8 rounded(const SrgbValues &v) {
    return {static_cast<uint8_t>(std::lround(v.r)), static_cast<uint8_t>(std::lround(v.g)),
            static_cast<uint8_t>(std::lround(v.b))};
}

SrgbValues values(Rgb8 c) { return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)}; }

// CIELAB lightness from linear light: L* of the sRGB luminance.
double lightness(const LinearRgb &c) {
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    // The cube root and the straight line meet at y = 216 / 24389, where both give 8; y = 1 gives
    // 100.
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

// CIEDE2000 divides a lightness difference by at most 1.75, and its chroma
// and hue terms cannot cancel it.
constexpr double kMostLightnessScale = 1.75;

// Decides whether a colour could be a mixture of two others: it finds the nearest point of the
// segment between them and compares c with that point by CIEDE2000.
class BlendTest {
public:
    BlendTest(const ColorDifference &difference, double tolerance)
        : difference_(difference),
          tolerance_(tolerance),
          // Little CMS's lightness and lightness() differ by far less.
          lightness_reach_(kMostLightnessScale * tolerance + 0.5) {}

    // Whether c lies within the tolerance of the segment from a to b.
    bool between(const Candidate &c, const Candidate &a, const Candidate &b) const {
        // A blend may have been computed on sRGB values or in linear light, and the two differ
        // widely: halfway from black to white is 128 by values but about 188 by light. Either one
        // is enough.
        if (const auto in_values = nearest_inside(values(a.color), values(b.color), values(c.color))) {
            const Rgb8 point = rounded(*in_values);
            if (near(c, point, lightness(decode(point)))) {
                return true;
            }
        }
        const auto in_light = nearest_inside(decode(a.color), decode(b.color), decode(c.color));
        return in_light && near(c, encode(*in_light), lightness(*in_light));
    }

    // Tries each unordered pair once, so the cost grows with the square of the ends. Fewer than
    // two ends make no pair and give false.
    bool between_any(const Candidate &c, const std::vector<Candidate> &ends) const {
        for (size_t i = 0; i < ends.size(); ++i) {
            for (size_t j = i + 1; j < ends.size(); ++j) {
                if (between(c, ends[i], ends[j])) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    // Little CMS only where the lightness alone leaves it possible.
    bool near(const Candidate &c, Rgb8 point, double point_lightness) const {
        // The order matters for speed: the lightness test is cheap and && skips the Lab conversion
        // when it fails. A tolerance of 2 lets through lightness differences up to 1.75 * 2 + 0.5
        // = 4.
        return std::fabs(c.lab.L - point_lightness) <= lightness_reach_ &&
               delta_e2000(c.lab, difference_.lab(point)) <= tolerance_;
    }

    const ColorDifference &difference_;
    double tolerance_;
    double lightness_reach_;
};

// Strictly greater, so equal counts compare as equivalent and a stable sort leaves them in their
// order.
bool more_pixels(const Candidate &x, const Candidate &y) { return x.pixels > y.pixels; }

}  // namespace

PaletteBuilder::PaletteBuilder() : bins_(kBins) {}

// A transition needs two neighbours that are not transparent, must differ from both, and must have
// each channel within their range, ends included. Between (0, 0, 0) and (200, 0, 0), the pixel
// (90, 0, 0) passes and (90, 1, 0) fails.
bool PaletteBuilder::between(Cell pixel, Cell first, Cell second) {
    if ((first.flags & second.flags & kCounted) == 0) {
        return false;
    }
    const auto same = [](Cell x, Cell y) { return x.r == y.r && x.g == y.g && x.b == y.b; };
    // The product is zero or negative exactly when v is between x and y, whichever is larger: for
    // 90 between 200 and 0 it is -110 * 90.
    const auto inside = [](int v, int x, int y) { return (v - x) * (v - y) <= 0; };
    return !same(pixel, first) && !same(pixel, second) && inside(pixel.r, first.r, second.r) &&
           inside(pixel.g, first.g, second.g) && inside(pixel.b, first.b, second.b);
}

// Fills current_ with the row's 8-bit colours and, when counted, adds the row to the bins. A fully
// transparent pixel only has its flags cleared and is left out of every total; partial alpha
// counts as a whole pixel.
void PaletteBuilder::load_row(const uint8_t *row, size_t width, PixelLayout layout, bool counted) {
    const size_t bytes = pixel_bytes(layout);
    const bool alpha = has_alpha(layout);
    current_.resize(width);
    for (size_t x = 0; x < width; ++x) {
        const uint8_t *pixel = row + x * bytes;
        Cell &cell = current_[x];
        unsigned r16, g16, b16;
        if (is_16_bit(layout)) {
            if (alpha && load16(pixel + 6) == 0) {
                cell.flags = 0;
                continue;
            }
            r16 = load16(pixel);
            g16 = load16(pixel + 2);
            b16 = load16(pixel + 4);
            cell = {to_8_bit(r16), to_8_bit(g16), to_8_bit(b16), kCounted};
        } else {
            if (alpha && pixel[3] == 0) {
                cell.flags = 0;
                continue;
            }
            cell = {pixel[0], pixel[1], pixel[2], kCounted};
            // Scales a byte to 16 bits (255 * 257 = 65535), so the sums have one unit for both
            // depths and mean_byte can divide them alike.
            r16 = pixel[0] * 257U;
            g16 = pixel[1] * 257U;
            b16 = pixel[2] * 257U;
        }
        if (!counted) {
            continue;
        }
        Bin &bin = bins_[bin_of(cell.r, cell.g, cell.b)];
        ++bin.pixels;
        bin.sum[0] += r16;
        bin.sum[1] += g16;
        bin.sum[2] += b16;
        ++counted_;
    }
}

void PaletteBuilder::add_row(const uint8_t *row, size_t width, PixelLayout layout) {
    take_row(row, width, layout, true);
}

void PaletteBuilder::add_band(const uint8_t *above, std::span<const uint8_t *const> rows, const uint8_t *below,
                              size_t width, PixelLayout layout) {
    // Forgets rows from earlier calls, which need not touch this band. The reset at the end does
    // the same for whatever is added next.
    rows_of_width_ = 0;
    if (!rows.empty()) {
        if (above != nullptr) {
            take_row(above, width, layout, false);
        }
        for (const uint8_t *row : rows) {
            take_row(row, width, layout, true);
        }
        if (below != nullptr) {
            take_row(below, width, layout, false);
        }
    }
    rows_of_width_ = 0;
}

// Adds totals only; the row windows stay apart. Rows on a seam between two builders are therefore
// tested down the column only if add_band was given the rows above and below.
void PaletteBuilder::merge(const PaletteBuilder &other) {
    for (size_t index = 0; index < kBins; ++index) {
        Bin &bin = bins_[index];
        const Bin &more = other.bins_[index];
        bin.pixels += more.pixels;
        for (size_t c = 0; c < 3; ++c) {
            bin.sum[c] += more.sum[c];
        }
        bin.transitions += more.transitions;
    }
    counted_ += other.counted_;
}

void PaletteBuilder::take_row(const uint8_t *row, size_t width, PixelLayout layout, bool counted) {
    // After the swaps below, current_ has the width of the last row. A new width restarts the
    // window, so above_ and above_that_ are not indexed until both have the new width.
    if (width != current_.size()) {
        rows_of_width_ = 0;
    }
    load_row(row, width, layout, counted);
    const auto mark = [this](Cell &cell) {
        cell.flags |= kTransition;
        ++bins_[bin_of(cell.r, cell.g, cell.b)].transitions;
    };
    // Across the row; the row above is settled once this row is known.  A
    // neighbour's row is never the row above: it comes first or last.
    for (size_t x = 1; counted && x + 1 < width; ++x) {
        Cell &cell = current_[x];
        if ((cell.flags & kCounted) != 0 && between(cell, current_[x - 1], current_[x + 1])) {
            mark(cell);
        }
    }
    if (rows_of_width_ >= 2) {
        for (size_t x = 0; x < width; ++x) {
            Cell &cell = above_[x];
            // Equality with kCounted leaves out both transparent pixels and those already marked
            // across their row, so a bin's transitions cannot exceed its pixels.
            if (cell.flags == kCounted && between(cell, above_that_[x], current_[x])) {
                mark(cell);
            }
        }
    }
    ++rows_of_width_;
    // The buffers keep their capacity: rows of one width allocate nothing.
    std::swap(above_that_, above_);
    // The window moves down one row: above_that_ takes the old above_, above_ takes the row just
    // loaded, and current_ gets the oldest buffer to overwrite.
    std::swap(above_, current_);
    current_.resize(width);
}

std::vector<PaletteColor> PaletteBuilder::significant_colors(const ColorDifference &difference,
                                                             const PaletteSettings &settings) const {
    std::vector<Candidate> bins;
    for (size_t index = 0; index < kBins; ++index) {
        const Bin &bin = bins_[index];
        if (bin.pixels != 0) {
            const Rgb8 mean{mean_byte(bin.sum[0], bin.pixels), mean_byte(bin.sum[1], bin.pixels),
                            mean_byte(bin.sum[2], bin.pixels)};
            bins.push_back({mean, difference.lab(mean), bin.pixels, bin.transitions});
        }
    }
    // Stable: equal counts stay in bin order.
    std::stable_sort(bins.begin(), bins.end(), more_pixels);

    // Merging.  A colour within the radius lies within 1.75 radii of
    // lightness: colours are looked up by lightness, in bands of one unit.
    const int reach = static_cast<int>(std::ceil(kMostLightnessScale * settings.merge_radius));
    constexpr int kBands = 101;
    std::array<std::vector<size_t>, kBands> by_lightness;
    const auto band_of = [](const Lab &lab) { return std::clamp(static_cast<int>(lab.L), 0, kBands - 1); };
    std::vector<Candidate> merged;
    for (const Candidate &bin : bins) {
        const int band = band_of(bin.lab);
        std::optional<size_t> nearest;
        double nearest_distance = settings.merge_radius;
        for (int b = std::max(0, band - reach); b <= std::min(kBands - 1, band + reach); ++b) {
            for (const size_t m : by_lightness[static_cast<size_t>(b)]) {
                const double distance = delta_e2000(bin.lab, merged[m].lab);
                // Bands are not visited in the order of merged, so a tie goes to the lower index,
                // the colour started by the bin with at least as many pixels. A distance equal to
                // the radius still merges.
                if (distance <= nearest_distance && (!nearest || distance < nearest_distance || m < *nearest)) {
                    nearest = m;
                    nearest_distance = distance;
                }
            }
        }
        if (nearest) {
            merged[*nearest].pixels += bin.pixels;
            merged[*nearest].transitions += bin.transitions;
        } else {
            by_lightness[static_cast<size_t>(band)].push_back(merged.size());
            merged.push_back(bin);
        }
    }
    // Merging changed the totals, so the order by pixels has to be restored before the steps below
    // rely on it.
    std::stable_sort(merged.begin(), merged.end(), more_pixels);

    const double all_pixels = static_cast<double>(counted_);
    // Shares are of all counted pixels and are tested after merging, so small bins can pass
    // together. With nothing counted, merged is empty and the division is not reached.
    std::erase_if(merged, [&](const Candidate &c) { return static_cast<double>(c.pixels) / all_pixels < settings.min_share; });

    // Blends.  Colours mostly of transitions are judged the most pixels
    // first, until max_colors are certain, against the most frequent of the
    // others and those kept before them.
    const auto mostly_transitions = [](const Candidate &c) { return 2 * c.transitions >= c.pixels; };
    std::vector<bool> keep(merged.size());
    std::vector<Candidate> ends;
    for (size_t i = 0; i < merged.size(); ++i) {
        if (!mostly_transitions(merged[i])) {
            keep[i] = true;
            // Every colour that is not mostly transitions is kept, but only the first max_colors
            // serve as ends, which bounds the pairs to test.
            if (ends.size() < settings.max_colors) {
                ends.push_back(merged[i]);
            }
        }
    }
    const BlendTest blends(difference, settings.blend_tolerance);
    size_t kept_so_far = 0;
    // Once max_colors are certain, nothing later in the order can reach the palette, so the
    // remaining blend tests are skipped.
    for (size_t i = 0; i < merged.size() && kept_so_far < settings.max_colors; ++i) {
        if (!mostly_transitions(merged[i])) {
            ++kept_so_far;
        } else if (!blends.between_any(merged[i], ends)) {
            keep[i] = true;
            ends.push_back(merged[i]);
            ++kept_so_far;
        }
    }

    std::vector<PaletteColor> palette;
    for (size_t i = 0; i < merged.size() && palette.size() < settings.max_colors; ++i) {
        if (keep[i]) {
            palette.push_back({merged[i].color, static_cast<double>(merged[i].pixels) / all_pixels, merged[i].pixels});
        }
    }
    return palette;
}

// Lists the distinct colours in order of first appearance, with no share; pixels counts how often
// each one was given.
std::vector<PaletteColor> palette_of(std::span<const Rgb8> colors) {
    std::vector<PaletteColor> palette;
    std::unordered_map<uint32_t, size_t> index_of;
    for (const Rgb8 color : colors) {
        const uint32_t key = (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
        // palette.size() is the index the colour gets if it is new; for a repeat, try_emplace
        // leaves the stored index as it was.
        const auto [at, added] = index_of.try_emplace(key, palette.size());
        if (added) {
            palette.push_back({color, std::nullopt, 1});
        } else {
            ++palette[at->second].pixels;
        }
    }
    return palette;
}

}  // namespace tintwarden::sim
