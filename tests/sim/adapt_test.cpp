// Adaptations: the map's properties over many random palettes (smooth,
// greys fixed, lightness order kept, nothing merged, no clear pair made
// weak, colours that need nothing left alone, deterministic), known cases,
// pixel rows of every layout and the .cube text.
#include <gtest/gtest.h>
#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/difference.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <thread>

#include "cube.h"
#include "oracle.h"

namespace {

using namespace tintwarden::sim;

constexpr double kDistinct = 10.0;
constexpr double kConfused = 5.0;
constexpr double kWeak = 10.0;

class Adapting : public ::testing::Test {
protected:
    ColorDifference difference = *ColorDifference::create();

    double seen(const Simulator &sim, Rgb8 x, Rgb8 y) const {
        return difference.delta_e(sim.simulate(x), sim.simulate(y));
    }
    double chroma(Rgb8 c) const {
        const Lab lab = difference.lab(c);
        return std::hypot(lab.a, lab.b);
    }
};

Rgb8 random_color(std::mt19937 &random) {
    std::uniform_int_distribution<int> byte(0, 255);
    return {static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random))};
}

struct Case {
    std::vector<Rgb8> palette;
    std::vector<Viewer> viewers;
};

// Palettes of 4 to 12 random colours for one viewer or all three, seeded.
std::vector<Case> random_cases(size_t count) {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(1414);
    std::vector<Case> cases;
    for (size_t i = 0; i < count; ++i) {
        Case c;
        const size_t n = std::uniform_int_distribution<size_t>(4, 12)(random);
        while (c.palette.size() < n) {
            c.palette.push_back(random_color(random));
        }
        if (i % 4 == 3) {
            c.viewers.assign(kViewers.begin(), kViewers.end());
        } else {
            c.viewers = {kViewers[i % 3]};
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Palettes that once broke a property: a clear pair beside a colour moved
// far, once its bump was shrunk, was left weak by the anchors set against it
// (in the third, after every repair round had shrunk the bumps near it); in
// the fourth, the table carried two keys 1 L* or more apart into swapped
// lightness order; in the fifth, a pair clear by 0.03 for tritans stayed
// broken beside dropped bumps, and the repairs never ended; in the last,
// the table carried a dark blue in no confused or weak pair 1.09 along
// with its moved neighbour.
std::vector<Case> known_cases() {
    return {
        {{{0xc7, 0x4d, 0x50}, {0xfc, 0x74, 0x17}, {0xec, 0x75, 0x64}, {0x40, 0x9e, 0x3e}}, {Viewer::tritan}},
        {{{0x00, 0xb6, 0x3c}, {0x62, 0x7f, 0x7f}, {0xdb, 0x29, 0x31}, {0x66, 0xb1, 0x42}, {0xe5, 0x79, 0x4d},
          {0x0b, 0x85, 0x46}, {0x8c, 0x4d, 0x9b}, {0xc0, 0x12, 0x1c}, {0xf9, 0x4a, 0x38}},
         {Viewer::deutan}},
        {{{0xd4, 0x15, 0x29}, {0x11, 0xbe, 0xca}, {0x37, 0x94, 0x2a}, {0x52, 0xb0, 0xcf}, {0x08, 0x10, 0x32},
          {0x06, 0xb8, 0x00}, {0x7f, 0xa9, 0x09}, {0xf7, 0x83, 0x38}, {0x7d, 0xb1, 0x0b}, {0x06, 0xbf, 0x00},
          {0xc5, 0x80, 0x0e}},
         {Viewer::deutan}},
        {{{0x79, 0xee, 0x7a}, {0x9a, 0x97, 0xc8}, {0x58, 0xf5, 0x74}, {0xd6, 0x5f, 0x84}, {0x9e, 0x33, 0xc1},
          {0xb7, 0xe6, 0x57}, {0x23, 0xf1, 0x1c}},
         {Viewer::protan}},
        {{{0xdc, 0x55, 0x4b}, {0xf1, 0x1f, 0x7f}, {0x1c, 0xb2, 0xd9}, {0x06, 0xc3, 0x31}, {0x2e, 0x9e, 0x4a},
          {0xef, 0x6f, 0x71}, {0x2a, 0x9d, 0x20}, {0xbb, 0x56, 0x46}, {0x29, 0x83, 0xe9}, {0x11, 0x93, 0x80},
          {0x00, 0xc2, 0x2e}},
         {kViewers.begin(), kViewers.end()}},
        {{{0x0e, 0x3f, 0x69}, {0x12, 0x34, 0x24}, {0x51, 0x07, 0xb4}, {0x06, 0x1b, 0x29}, {0x0b, 0x15, 0x29},
          {0x0c, 0x3c, 0x14}},
         {Viewer::tritan}},
    };
}

TEST_F(Adapting, PropertiesHoldOverRandomPalettes) {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(7);
    const AdaptSettings settings;
    std::vector<Case> cases = random_cases(24);
    std::vector<Case> known = known_cases();
    cases.insert(cases.end(), std::make_move_iterator(known.begin()), std::make_move_iterator(known.end()));
    for (const Case &c : cases) {
        const Adaptation adaptation = adapt(c.palette, c.viewers, settings);
        const ColorMap &map = adaptation.map;
        ASSERT_EQ(adaptation.colors.size(), c.palette.size());
        const std::vector<Rgb8> &after = adaptation.colors;

        // Deterministic, bit for bit, and the colours are the map's.
        const Adaptation again = adapt(c.palette, c.viewers, settings);
        ASSERT_TRUE(std::equal(map.table().begin(), map.table().end(), again.map.table().begin()));
        for (size_t i = 0; i < c.palette.size(); ++i) {
            ASSERT_EQ(after[i], map.apply(c.palette[i]));
        }

        // Colours within 1 of each other stay within 3.
        for (int trial = 0; trial < 3000; ++trial) {
            const Rgb8 x = random_color(random);
            std::uniform_int_distribution<int> nudge(-3, 3);
            const auto near = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + nudge(random), 0, 255)); };
            const Rgb8 y{near(x.r), near(x.g), near(x.b)};
            if (difference.delta_e(x, y) <= 1.0) {
                ASSERT_LE(difference.delta_e(map.apply(x), map.apply(y)), 3.0);
            }
        }
        // Near-greys map to themselves.
        for (int trial = 0; trial < 2000; ++trial) {
            const int v = std::uniform_int_distribution<int>(0, 255)(random);
            std::uniform_int_distribution<int> nudge(-4, 4);
            const auto near = [&](int) { return static_cast<uint8_t>(std::clamp(v + nudge(random), 0, 255)); };
            const Rgb8 x{near(v), near(v), near(v)};
            if (chroma(x) <= kNearGreyChroma) {
                ASSERT_EQ(map.apply(x), x);
            }
        }

        // Among the key colours: lightness order, nothing merged, no clear
        // pair made weak, colours in no confused or weak pair left alone.
        std::vector<bool> needs_change(c.palette.size(), false);
        for (size_t i = 0; i < c.palette.size(); ++i) {
            for (size_t j = i + 1; j < c.palette.size(); ++j) {
                const double was_l = difference.lab(c.palette[i]).L - difference.lab(c.palette[j]).L;
                const double now_l = difference.lab(after[i]).L - difference.lab(after[j]).L;
                if (std::abs(was_l) >= 1.0) {
                    ASSERT_GT(was_l * now_l, 0.0) << i << " " << j;
                }
                if (difference.delta_e(c.palette[i], c.palette[j]) < kDistinct) {
                    continue;
                }
                ASSERT_GE(difference.delta_e(after[i], after[j]), kConfused);
                for (Viewer viewer : c.viewers) {
                    for (double severity : {settings.severity, settings.also_severity}) {
                        const Simulator sim(viewer, settings.model, severity);
                        if (seen(sim, c.palette[i], c.palette[j]) >= kWeak) {
                            ASSERT_GE(seen(sim, after[i], after[j]), kWeak);
                        } else {
                            needs_change[i] = needs_change[j] = true;
                        }
                    }
                }
            }
        }
        for (size_t i = 0; i < c.palette.size(); ++i) {
            if (!needs_change[i]) {
                ASSERT_LT(difference.delta_e(c.palette[i], after[i]), 1.0);
            }
        }
    }
}

// The direction in which a table stretches small CIEDE2000 differences most
// at a point, found independently of sim/: the oracle's CIEDE2000 by finite
// differences at the point and where the table takes it, and the table's
// slope on one tetrahedron.
class Stretching {
public:
    using Vector = std::array<double, 3>;
    using Matrix = std::array<Vector, 3>;

    // ciede2000(s, s + d)^2 is about d' form(s) d for small d.
    static Matrix form(const Vector &s) {
        constexpr double kStep = 0.5 / 255.0;
        const oracle::Lab here = oracle::lab(s);
        Vector sign{};
        Vector along{};
        Matrix g{};
        for (size_t i = 0; i < 3; ++i) {
            sign[i] = s[i] + kStep <= 1.0 ? 1.0 : -1.0;
            Vector t = s;
            t[i] += sign[i] * kStep;
            along[i] = oracle::ciede2000(here, oracle::lab(t));
            g[i][i] = along[i] * along[i] / (kStep * kStep);
        }
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = i + 1; j < 3; ++j) {
                Vector t = s;
                t[i] += sign[i] * kStep;
                t[j] += sign[j] * kStep;
                const double both = oracle::ciede2000(here, oracle::lab(t));
                g[i][j] = g[j][i] =
                    sign[i] * sign[j] * (both * both - along[i] * along[i] - along[j] * along[j]) / (2.0 * kStep * kStep);
            }
        }
        return g;
    }

    // The largest ratio of d' slope' after slope d to d' before d, and its d.
    static std::pair<double, Vector> most(const Matrix &slope, const Matrix &before, const Matrix &after) {
        Matrix pulled{};
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j) {
                for (size_t u = 0; u < 3; ++u) {
                    for (size_t v = 0; v < 3; ++v) {
                        pulled[i][j] += slope[u][i] * after[u][v] * slope[v][j];
                    }
                }
            }
        }
        const Matrix inverse = invert(before);
        Vector d{1.0, 0.7, 0.3};
        for (int round = 0; round < 60; ++round) {
            const Vector next = times(inverse, times(pulled, d));
            const double length = std::sqrt(dot(next, next));
            for (size_t i = 0; i < 3; ++i) {
                d[i] = next[i] / length;
            }
        }
        return {dot(d, times(pulled, d)) / dot(d, times(before, d)), d};
    }

private:
    static double dot(const Vector &x, const Vector &y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }
    static Vector times(const Matrix &m, const Vector &v) { return {dot(m[0], v), dot(m[1], v), dot(m[2], v)}; }
    static Matrix invert(const Matrix &m) {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Matrix out{};
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j) {
                const size_t i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
                out[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
            }
        }
        return out;
    }
};

TEST_F(Adapting, PairsWithinOneStayWithinThreeAlongTheDirectionsStretchedMost) {
    // Random pairs rarely lie along the one direction a tetrahedron of the
    // table stretches most, where CIEDE2000 bends (the saturated blues).
    // These palettes once had byte pairs within 1 carried 3.01 to 3.56
    // apart there, with every grid edge within the limit.
    std::vector<Case> cases{
        {{{0xb9, 0x67, 0x0b}, {0x8d, 0xa1, 0xf5}, {0x6d, 0x62, 0xe2}, {0x7f, 0x7e, 0xd5}, {0x6c, 0x46, 0xee},
          {0xe0, 0xd8, 0x55}, {0xfc, 0xc6, 0x2d}, {0x6a, 0x15, 0x2d}, {0xcc, 0x15, 0xf9}, {0xfc, 0xbd, 0x5f}},
         {Viewer::protan}},
        {{{0x7a, 0xbd, 0x7f}, {0x01, 0x65, 0xfd}, {0x6a, 0xf7, 0xbc}, {0xfa, 0x81, 0xba}, {0x9c, 0x95, 0x5d},
          {0xa6, 0xc2, 0xa7}, {0xde, 0xac, 0xf3}, {0x0f, 0x4a, 0x08}, {0xf9, 0x60, 0xa1}, {0x89, 0x16, 0xbb},
          {0x8e, 0x41, 0xe8}},
         {Viewer::deutan}},
        {{{0xf5, 0x99, 0x85}, {0xed, 0x3b, 0x1d}, {0xae, 0xb4, 0x2f}, {0x19, 0x7e, 0x6e}, {0x16, 0x52, 0x21},
          {0xe1, 0x34, 0x58}, {0xb8, 0x8d, 0x37}, {0x95, 0x18, 0x87}, {0xae, 0x21, 0x39}, {0x14, 0x9d, 0x86},
          {0x93, 0xfa, 0xb6}, {0x31, 0x9d, 0xcd}},
         {Viewer::tritan}},
        {{{0x3a, 0xd2, 0xe8}, {0xfa, 0xa2, 0x1e}, {0xb9, 0x60, 0xb1}, {0xfc, 0x2e, 0x53}, {0x29, 0x14, 0xf8},
          {0x28, 0x78, 0xfe}, {0x6e, 0xb2, 0xf8}, {0xf6, 0x84, 0x09}, {0x7c, 0x80, 0xda}, {0x95, 0xfb, 0x4a},
          {0x95, 0xf6, 0xa1}},
         {kViewers.begin(), kViewers.end()}},
        {{{0xf8, 0x62, 0xd7}, {0xe2, 0x98, 0x06}, {0xff, 0x9c, 0x85}, {0x42, 0x93, 0xe3}, {0x4b, 0x0b, 0xae},
          {0xdc, 0xc8, 0xb7}, {0xd9, 0x8e, 0xa7}, {0x8f, 0x93, 0x3a}, {0x68, 0x70, 0x7d}},
         {kViewers.begin(), kViewers.end()}},
    };
    std::vector<Case> random = random_cases(8);
    cases.insert(cases.end(), std::make_move_iterator(random.begin()), std::make_move_iterator(random.end()));
    std::vector<std::pair<Case, size_t>> runs;
    std::transform(std::make_move_iterator(cases.begin()), std::make_move_iterator(cases.end()), std::back_inserter(runs),
                   [](Case c) { return std::pair<Case, size_t>{std::move(c), AdaptSettings{}.table_size}; });
    // On a table of 9 points a side, where the forms differ much across a
    // cell's corners (3.30 once).
    runs.push_back({{{{0xbf, 0xba, 0xe8}, {0x1c, 0xf1, 0x6f}, {0x29, 0x01, 0x60}, {0xab, 0xb6, 0x1b}, {0x70, 0x30, 0x92},
                      {0x38, 0x4f, 0x8c}},
                     {Viewer::deutan}},
                    9});
    for (const auto &[c, table_size] : runs) {
        AdaptSettings settings;
        settings.table_size = table_size;
        const ColorMap map = adapt(c.palette, c.viewers, settings).map;
        const std::span<const float> table = map.table();
        const size_t n = map.size();
        const double steps = static_cast<double>(n - 1);
        const auto entry = [&](size_t r, size_t g, size_t b) {
            const size_t at = 3 * (r + n * (g + n * b));
            return Stretching::Vector{table[at], table[at + 1], table[at + 2]};
        };
        const auto moved = [&](size_t r, size_t g, size_t b) {
            const Stretching::Vector e = entry(r, g, b);
            return e[0] != static_cast<float>(static_cast<double>(r) / steps) ||
                   e[1] != static_cast<float>(static_cast<double>(g) / steps) ||
                   e[2] != static_cast<float>(static_cast<double>(b) / steps);
        };
        double worst = 0.0;
        for (size_t cell = 0; cell < (n - 1) * (n - 1) * (n - 1); cell += cube::kStride) {
            const std::array<size_t, 3> at{cell % (n - 1), (cell / (n - 1)) % (n - 1), cell / ((n - 1) * (n - 1))};
            bool any = false;
            for (size_t d = 0; d < 8; ++d) {
                any = any || moved(at[0] + (d & 1), at[1] + ((d >> 1) & 1), at[2] + (d >> 2));
            }
            if (!any) {
                continue;
            }
            std::array<size_t, 3> order{0, 1, 2};
            do {
                // The tetrahedron from the cell's lowest corner along the axes
                // in order, its slope and its centre.
                Stretching::Matrix slope{};
                std::array<size_t, 3> from = at;
                Stretching::Vector centre{};
                for (size_t k = 0; k < 3; ++k) {
                    std::array<size_t, 3> to = from;
                    ++to[order[k]];
                    const Stretching::Vector a = entry(from[0], from[1], from[2]);
                    const Stretching::Vector b = entry(to[0], to[1], to[2]);
                    for (size_t ch = 0; ch < 3; ++ch) {
                        slope[ch][order[k]] = steps * (b[ch] - a[ch]);
                    }
                    centre[order[k]] = (static_cast<double>(at[order[k]]) + 0.75 - 0.25 * static_cast<double>(k)) / steps;
                    from = to;
                }
                Stretching::Vector mapped = entry(at[0], at[1], at[2]);
                for (size_t ch = 0; ch < 3; ++ch) {
                    for (size_t k = 0; k < 3; ++k) {
                        mapped[ch] += slope[ch][k] * (centre[k] - static_cast<double>(at[k]) / steps);
                    }
                    mapped[ch] = std::clamp(mapped[ch], 0.0, 1.0);
                }
                const auto [ratio, d] = Stretching::most(slope, Stretching::form(centre), Stretching::form(mapped));
                if (ratio < 2.5 * 2.5) {
                    continue;
                }
                // Byte pairs about the centre along d, as near 1 apart as bytes
                // allow.
                for (const double half : {0.004, 0.006, 0.008, 0.011, 0.015, 0.02}) {
                    const auto byte = [](double v) {
                        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
                    };
                    const Rgb8 x{byte(centre[0] - half * d[0]), byte(centre[1] - half * d[1]), byte(centre[2] - half * d[2])};
                    const Rgb8 y{byte(centre[0] + half * d[0]), byte(centre[1] + half * d[1]), byte(centre[2] + half * d[2])};
                    if (difference.delta_e(x, y) <= 1.0) {
                        worst = std::max(worst, difference.delta_e(map.apply(x), map.apply(y)));
                    }
                }
            } while (std::next_permutation(order.begin(), order.end()));
        }
        EXPECT_LE(worst, 3.0) << c.palette.size() << " colours, first " << int{c.palette[0].r} << " "
                              << int{c.palette[0].g} << " " << int{c.palette[0].b};
    }
}

TEST_F(Adapting, GreyAxisIsExact) {
    const Viewer deutan = Viewer::deutan;
    const std::vector<Rgb8> palette{{0xef, 0x44, 0x44}, {0x22, 0xc5, 0x5e}, {0x80, 0x80, 0x80}};
    const ColorMap map = adapt(palette, {&deutan, 1}, AdaptSettings{}).map;
    for (int v = 0; v < 256; ++v) {
        const Rgb8 grey{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
        ASSERT_EQ(map.apply(grey), grey);
    }
}

double hue_degrees(const Lab &lab) { return std::atan2(lab.b, lab.a) * 180.0 / M_PI; }

// Every byte colour of chroma up to kNearGreyChroma (all have channels
// within 12 of each other), or every cube::kStride-th for slow checkers.
std::vector<Rgb8> near_greys(const ColorDifference &difference) {
    std::vector<Rgb8> found;
    for (int r = 0; r < 256; ++r) {
        for (int g = std::max(0, r - 12); g <= std::min(255, r + 12); ++g) {
            for (int b = std::max(0, r - 12); b <= std::min(255, r + 12); ++b) {
                const Rgb8 color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                const Lab lab = difference.lab(color);
                if (std::hypot(lab.a, lab.b) <= kNearGreyChroma) {
                    found.push_back(color);
                }
            }
        }
    }
    std::vector<Rgb8> sampled;
    for (size_t i = 0; i < found.size(); i += cube::kStride) {
        sampled.push_back(found[i]);
    }
    return sampled;
}

// The least chroma, by the oracle, over the tetrahedron with corners at
// (in bytes), or a value over floor once that is sure: branch and bound,
// halving the longest edge, on chroma changing by at most kChromaPerByte
// over a byte (1.29 near the greys, measured).
double least_chroma(std::array<std::array<double, 3>, 4> at, double floor) {
    static constexpr double kChromaPerByte = 1.6;
    std::array<double, 4> corner{};
    const auto chroma_at = [](const std::array<double, 3> &v) {
        const oracle::Lab lab = oracle::lab({v[0] / 255.0, v[1] / 255.0, v[2] / 255.0});
        return std::hypot(lab.a, lab.b);
    };
    std::transform(at.begin(), at.end(), corner.begin(), chroma_at);
    double least = *std::min_element(corner.begin(), corner.end());
    std::vector<std::pair<std::array<std::array<double, 3>, 4>, std::array<double, 4>>> left{{at, corner}};
    while (!left.empty() && least > floor) {
        auto [t, c] = left.back();
        left.pop_back();
        size_t from = 0;
        size_t to = 1;
        double longest = 0.0;
        for (size_t i = 0; i < 4; ++i) {
            for (size_t j = i + 1; j < 4; ++j) {
                const double length = std::hypot(t[i][0] - t[j][0], t[i][1] - t[j][1], t[i][2] - t[j][2]);
                if (length > longest) {
                    longest = length;
                    from = i;
                    to = j;
                }
            }
        }
        if (*std::min_element(c.begin(), c.end()) - kChromaPerByte * longest > floor) {
            continue;
        }
        std::array<double, 3> middle{};
        for (size_t k = 0; k < 3; ++k) {
            middle[k] = (t[from][k] + t[to][k]) / 2.0;
        }
        const double c_middle = chroma_at(middle);
        least = std::min(least, c_middle);
        for (const size_t replaced : {from, to}) {
            auto half = t;
            auto half_c = c;
            half[replaced] = middle;
            half_c[replaced] = c_middle;
            left.emplace_back(half, half_c);
        }
    }
    return least;
}

// Every colour in a tetrahedron of the table with a moved corner, at any
// depth (16 bits or more), has chroma over kNearGreyChroma (less 0.05:
// the oracle's CIELAB differs from Little CMS's by hundredths), so every
// near-grey is interpolated from corners that stay put.  Every
// cube::kStride-th cell for slow checkers.
void expect_near_greys_untouched(const ColorMap &map) {
    const size_t n = map.size();
    const ColorMap identity(n);
    const std::span<const float> table = map.table();
    const auto moved = [&](size_t point) {
        return !std::equal(table.begin() + static_cast<std::ptrdiff_t>(3 * point),
                           table.begin() + static_cast<std::ptrdiff_t>(3 * point + 3),
                           identity.table().begin() + static_cast<std::ptrdiff_t>(3 * point));
    };
    constexpr std::array<std::array<size_t, 3>, 6> kPaths{{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    const std::array<size_t, 3> stride{1, n, n * n};
    const double spacing = 255.0 / static_cast<double>(n - 1);
    for (size_t cell = 0; cell < (n - 1) * (n - 1) * (n - 1); cell += cube::kStride) {
        const std::array<size_t, 3> at{cell % (n - 1), cell / (n - 1) % (n - 1), cell / ((n - 1) * (n - 1))};
        for (const std::array<size_t, 3> &path : kPaths) {
            std::array<size_t, 3> q = at;
            size_t point = at[0] + n * (at[1] + n * at[2]);
            std::array<std::array<double, 3>, 4> corners{};
            bool any_moved = false;
            for (size_t k = 0; k < 4; ++k) {
                if (k > 0) {
                    q[path[k - 1]] += 1;
                    point += stride[path[k - 1]];
                }
                any_moved = any_moved || moved(point);
                std::transform(q.begin(), q.end(), corners[k].begin(),
                               [&](size_t v) { return static_cast<double>(v) * spacing; });
            }
            if (!any_moved) {
                continue;
            }
            ASSERT_GT(least_chroma(corners, kNearGreyChroma + 0.05), kNearGreyChroma + 0.05)
                << "size " << n << ", cell " << at[0] << " " << at[1] << " " << at[2];
        }
    }
}

TEST_F(Adapting, NearGreysHoldOnTablesOfEverySize) {
    // Palettes whose moves reached near-greys through the coarse cells of
    // tables of 17 (protan) and 26 (deutan) points.
    const std::vector<Case> cases{
        {{{0x12, 0xb5, 0xd7}, {0x4a, 0x1f, 0x82}, {0x91, 0xe4, 0x6f}, {0xe5, 0x04, 0x20}, {0x0a, 0x35, 0x3f},
          {0x0d, 0x17, 0x70}, {0xb1, 0x07, 0x25}, {0x74, 0x74, 0xa6}, {0x37, 0x47, 0x5a}, {0xad, 0x7e, 0x97}},
         {Viewer::protan}},
        {{{0xc6, 0x57, 0xea}, {0x77, 0xd6, 0x6c}, {0x45, 0x91, 0x56}, {0xe1, 0x83, 0x08}, {0x74, 0x02, 0xaf},
          {0x33, 0x10, 0x2a}, {0xb9, 0xf8, 0xc1}, {0x0e, 0x05, 0x16}, {0x25, 0x47, 0xf8}, {0x9b, 0x44, 0x12},
          {0xe7, 0x92, 0x01}, {0x55, 0x4a, 0x42}, {0xfa, 0x17, 0x7d}},
         {Viewer::deutan}},
    };
    const std::vector<Rgb8> greys = near_greys(difference);
    for (const size_t size : std::array<size_t, 8>{2, 3, 5, 9, 17, 26, 33, 65}) {
        AdaptSettings settings;
        settings.table_size = size;
        for (const Case &c : cases) {
            const ColorMap map = adapt(c.palette, c.viewers, settings).map;
            for (Rgb8 grey : greys) {
                ASSERT_EQ(map.apply(grey), grey) << size;
            }
            expect_near_greys_untouched(map);
        }
    }
}

TEST_F(Adapting, StatusRedAndGreenBecomeClearForDeutansAndStayRedAndGreen) {
    const Viewer deutan = Viewer::deutan;
    const std::vector<Rgb8> palette{{0xef, 0x44, 0x44}, {0x22, 0xc5, 0x5e}};
    const AdaptSettings settings;
    const std::vector<Rgb8> after = adapt(palette, {&deutan, 1}, settings).colors;
    for (double severity : {1.0, 0.6}) {
        const Simulator sim(deutan, settings.model, severity);
        EXPECT_GE(seen(sim, after[0], after[1]), kWeak) << severity;
    }
    for (size_t i = 0; i < 2; ++i) {
        const double turned = std::remainder(hue_degrees(difference.lab(after[i])) - hue_degrees(difference.lab(palette[i])), 360.0);
        EXPECT_LE(std::abs(turned), 30.0) << i;
    }
}

TEST_F(Adapting, PaletteWithNothingConfusedOrWeakGetsTheIdentity) {
    // Black, white, a blue and a yellow: every pair clear for every viewer.
    const std::vector<Rgb8> palette{{0, 0, 0}, {255, 255, 255}, {0x1d, 0x4e, 0xd8}, {0xfa, 0xcc, 0x15}};
    const Adaptation adaptation = adapt(palette, kViewers, AdaptSettings{});
    const ColorMap identity(33);
    EXPECT_TRUE(std::equal(identity.table().begin(), identity.table().end(), adaptation.map.table().begin()));
    EXPECT_EQ(adaptation.colors, palette);
}

TEST_F(Adapting, RowsOfEveryLayoutFollowTheTableAndKeepAlpha) {
    const Viewer protan = Viewer::protan;
    const std::vector<Rgb8> palette{{0xd6, 0x27, 0x28}, {0x2c, 0xa0, 0x2c}, {0xff, 0x7f, 0x0e}, {0x1f, 0x77, 0xb4}};
    const ColorMap map = adapt(palette, {&protan, 1}, AdaptSettings{}).map;
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(3);
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> rgb16;
    std::vector<Rgb8> colors;
    for (int i = 0; i < 4096; ++i) {
        const Rgb8 c = random_color(random);
        colors.push_back(c);
        rgba.insert(rgba.end(), {c.r, c.g, c.b, static_cast<uint8_t>(i)});
        for (uint8_t v : {c.r, c.g, c.b}) {
            const uint16_t wide = static_cast<uint16_t>(v * 257);
            rgb16.insert(rgb16.end(), reinterpret_cast<const uint8_t *>(&wide), reinterpret_cast<const uint8_t *>(&wide) + 2);
        }
    }
    map.apply_row(rgba.data(), colors.size(), PixelLayout::rgba8);
    map.apply_row(rgb16.data(), colors.size(), PixelLayout::rgb16);
    for (size_t i = 0; i < colors.size(); ++i) {
        const Rgb8 expected = map.apply(colors[i]);
        ASSERT_EQ((Rgb8{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]}), expected);
        ASSERT_EQ(rgba[4 * i + 3], static_cast<uint8_t>(i));
        const uint8_t *wide = &rgb16[6 * i];
        const uint8_t expected_bytes[3] = {expected.r, expected.g, expected.b};
        for (size_t ch = 0; ch < 3; ++ch) {
            uint16_t v;
            std::memcpy(&v, wide + 2 * ch, 2);
            ASSERT_NEAR(v / 257.0, expected_bytes[ch], 0.51);
        }
    }
}

// The three numbers of a .cube table line ("R G B", one space apart), or
// nothing when the line holds anything else.
std::optional<std::array<double, 3>> cube_entry(const std::string &line) {
    std::array<double, 3> entry{};
    const char *at = line.c_str();
    for (size_t c = 0; c < 3; ++c) {
        if (c > 0 && *at++ != ' ') {
            return std::nullopt;
        }
        char *end = nullptr;
        entry[c] = std::strtod(at, &end);
        if (end == at || *at == ' ') {
            return std::nullopt;
        }
        at = end;
    }
    return *at == '\0' ? std::optional(entry) : std::nullopt;
}

TEST_F(Adapting, CubeTextHoldsTheTableRedFastest) {
    const Viewer tritan = Viewer::tritan;
    AdaptSettings settings;
    settings.table_size = 9;
    const std::vector<Rgb8> palette{{0x3b, 0x82, 0xf6}, {0x22, 0xc5, 0x5e}, {0x8b, 0x5c, 0xf6}, {0x06, 0xb6, 0xd4}};
    const ColorMap map = adapt(palette, {&tritan, 1}, settings).map;
    std::istringstream text(map.cube("adapted for tritan"));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "TITLE \"adapted for tritan\"");
    std::getline(text, line);
    EXPECT_EQ(line, "LUT_3D_SIZE 9");
    std::getline(text, line);
    EXPECT_EQ(line, "DOMAIN_MIN 0.0 0.0 0.0");
    std::getline(text, line);
    EXPECT_EQ(line, "DOMAIN_MAX 1.0 1.0 1.0");
    size_t entries = 0;
    while (std::getline(text, line)) {
        const std::optional<std::array<double, 3>> entry = cube_entry(line);
        ASSERT_TRUE(entry) << line;
        const auto [r, g, b] = *entry;
        ASSERT_LT(entries, size_t{9} * 9 * 9);
        for (double v : {r, g, b}) {
            ASSERT_GE(v, 0.0);
            ASSERT_LE(v, 1.0);
        }
        ASSERT_NEAR(r, map.table()[3 * entries], 5e-7);
        ASSERT_NEAR(g, map.table()[3 * entries + 1], 5e-7);
        ASSERT_NEAR(b, map.table()[3 * entries + 2], 5e-7);
        ++entries;
    }
    EXPECT_EQ(entries, size_t{9} * 9 * 9);
    // The identity's second entry is one step of red: red varies fastest.
    std::istringstream identity(ColorMap(9).cube(""));
    for (int i = 0; i < 5; ++i) {
        std::getline(identity, line);
    }
    EXPECT_EQ(line, "0.125000 0.000000 0.000000");
}

// Adaptations on several threads at once, each baking its table on threads
// of its own and sharing the default grid, give the table one alone gives.
TEST(AdaptThreads, AdaptationsAtOnceGiveTheTableOfOneAlone) {
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(2718);
    std::vector<Rgb8> palette;
    while (palette.size() < 24) {
        palette.push_back(random_color(random));
    }
    const Viewer deutan = Viewer::deutan;
    const Adaptation alone = adapt(palette, {&deutan, 1}, AdaptSettings{});
    ASSERT_NE(alone.colors, palette);
    std::array<std::vector<float>, 3> tables;
    std::array<std::thread, 3> threads;
    std::transform(tables.begin(), tables.end(), threads.begin(), [&](std::vector<float> &table) {
        return std::thread([&palette, &deutan, out = &table] {
            const Adaptation adaptation = adapt(palette, {&deutan, 1}, AdaptSettings{});
            out->assign(adaptation.map.table().begin(), adaptation.map.table().end());
        });
    });
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const std::vector<float> &table : tables) {
        EXPECT_TRUE(std::equal(table.begin(), table.end(), alone.map.table().begin(), alone.map.table().end()));
    }
}

}  // namespace
