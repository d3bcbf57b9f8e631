// CVD simulation: the properties every correct simulation has, values
// worked out by hand from the published matrices, and every colour of the
// cube against a double-precision model of the formulas.
#include <gtest/gtest.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/simulation.h>
#include <tintwarden/sim/srgb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cube.h"
#include "oracle.h"

namespace {

using namespace tintwarden::sim;

// The loops over the models draw on this array, so a model added to the enum needs an entry here
// before the general properties are tested for it.
constexpr Model kModels[] = {Model::machado, Model::brettel};

// Labels a failed check inside the nested loops. std::to_string prints six decimals, so a severity
// of 0.25 reads 0.250000.
std::string describe(Viewer viewer, Model model, double severity) {
    return std::string(name(model)) + " " + std::string(name(viewer)) + " " + std::to_string(severity);
}

// The largest difference over the three channels, so a limit of 1 holds for each of them. The
// bytes are promoted to int before the subtraction, which may therefore go negative without
// wrapping: {200,120,60} against {192,123,59} gives 8, -3 and 1, hence 8.
int largest_gap(Rgb8 x, Rgb8 y) {
    return std::max({std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b)});
}

// Parsing has to match the whole text, case included. An unknown name comes back as nullopt and
// never as a default viewer or model.
TEST(Simulation, NamesParseAndNothingElse) {
    const struct {
        const char *text;
        Viewer viewer;
    } viewers[] = {
        {"protan", Viewer::protan},         {"deutan", Viewer::deutan},         {"tritan", Viewer::tritan},
        {"protanopia", Viewer::protan},     {"deuteranopia", Viewer::deutan}, {"tritanopia", Viewer::tritan},
    };
    for (const auto &c : viewers) {
        EXPECT_EQ(parse_viewer(c.text), c.viewer) << c.text;
    }
    // Whatever name() prints must be readable again, so that renaming one side alone fails here.
    for (const Viewer viewer : kViewers) {
        EXPECT_EQ(parse_viewer(name(viewer)), viewer);
    }
    for (const Model model : kModels) {
        EXPECT_EQ(parse_model(name(model)), model);
    }
    // In turn: nothing, a capital, the word for the weaker condition, a near miss in the ending, a
    // bare prefix, a trailing blank, and two names that belong to the model parser.
    for (const char *bad : {"", "Protan", "protanomaly", "deuteranope", "prot", "tritan ", "brettel", "machado"}) {
        EXPECT_EQ(parse_viewer(bad), std::nullopt) << bad;
    }
    for (const char *bad : {"", "Machado", "vienot", "brettel1997", "protan"}) {
        EXPECT_EQ(parse_model(bad), std::nullopt) << bad;
    }
}

// Worked out from the published matrices with the formulas of IEC
// 61966-2-1, in double precision, rounded to bytes; a channel may differ by
// one where the exact value lies near a half.
struct Published {
    Viewer viewer;
    Model model;
    // Runs from 0 to 1. Machado's matrices are published in tenths, so 0.25 lies halfway between
    // steps 2 and 3, while for Brettel it is the weight of the full simulation.
    double severity;
    Rgb8 in;
    Rgb8 out;
};

// The "dot" notes give the dot product of the linear input with the normal of the tritan plane,
// whose sign picks the matrix. Keep inputs of both signs when changing rows, or one of the two
// matrices is no longer checked here.
constexpr Published kPublished[] = {
    // Every published Machado step on one colour, and between steps.
    {Viewer::protan, Model::machado, 0.00, {200, 120, 60}, {200, 120, 60}},
    {Viewer::protan, Model::machado, 0.10, {200, 120, 60}, {192, 123, 59}},
    {Viewer::protan, Model::machado, 0.20, {200, 120, 60}, {185, 125, 58}},
    {Viewer::protan, Model::machado, 0.30, {200, 120, 60}, {178, 126, 57}},
    {Viewer::protan, Model::machado, 0.40, {200, 120, 60}, {172, 127, 56}},
    {Viewer::protan, Model::machado, 0.50, {200, 120, 60}, {167, 128, 55}},
    {Viewer::protan, Model::machado, 0.60, {200, 120, 60}, {162, 128, 55}},
    {Viewer::protan, Model::machado, 0.70, {200, 120, 60}, {157, 129, 54}},
    {Viewer::protan, Model::machado, 0.80, {200, 120, 60}, {152, 129, 54}},
    {Viewer::protan, Model::machado, 0.90, {200, 120, 60}, {148, 129, 54}},
    {Viewer::protan, Model::machado, 1.00, {200, 120, 60}, {143, 129, 54}},
    {Viewer::deutan, Model::machado, 0.00, {200, 120, 60}, {200, 120, 60}},
    {Viewer::deutan, Model::machado, 0.10, {200, 120, 60}, {193, 125, 59}},
    {Viewer::deutan, Model::machado, 0.20, {200, 120, 60}, {187, 129, 59}},
    {Viewer::deutan, Model::machado, 0.30, {200, 120, 60}, {182, 133, 59}},
    {Viewer::deutan, Model::machado, 0.40, {200, 120, 60}, {178, 135, 59}},
    {Viewer::deutan, Model::machado, 0.50, {200, 120, 60}, {174, 138, 59}},
    {Viewer::deutan, Model::machado, 0.60, {200, 120, 60}, {171, 140, 59}},
    {Viewer::deutan, Model::machado, 0.70, {200, 120, 60}, {168, 142, 59}},
    {Viewer::deutan, Model::machado, 0.80, {200, 120, 60}, {166, 144, 59}},
    {Viewer::deutan, Model::machado, 0.90, {200, 120, 60}, {164, 145, 60}},
    {Viewer::deutan, Model::machado, 1.00, {200, 120, 60}, {162, 147, 60}},
    {Viewer::tritan, Model::machado, 0.00, {200, 120, 60}, {200, 120, 60}},
    {Viewer::tritan, Model::machado, 0.10, {200, 120, 60}, {196, 122, 68}},
    {Viewer::tritan, Model::machado, 0.20, {200, 120, 60}, {194, 122, 73}},
    {Viewer::tritan, Model::machado, 0.30, {200, 120, 60}, {195, 122, 77}},
    {Viewer::tritan, Model::machado, 0.40, {200, 120, 60}, {198, 120, 79}},
    {Viewer::tritan, Model::machado, 0.50, {200, 120, 60}, {202, 117, 82}},
    {Viewer::tritan, Model::machado, 0.60, {200, 120, 60}, {207, 113, 85}},
    {Viewer::tritan, Model::machado, 0.70, {200, 120, 60}, {213, 109, 90}},
    {Viewer::tritan, Model::machado, 0.80, {200, 120, 60}, {217, 106, 95}},
    {Viewer::tritan, Model::machado, 0.90, {200, 120, 60}, {219, 103, 101}},
    {Viewer::tritan, Model::machado, 1.00, {200, 120, 60}, {218, 103, 107}},
    {Viewer::protan, Model::machado, 0.25, {40, 160, 220}, {87, 158, 221}},
    {Viewer::protan, Model::machado, 0.55, {40, 160, 220}, {111, 158, 222}},
    {Viewer::protan, Model::machado, 0.95, {40, 160, 220}, {129, 159, 223}},
    {Viewer::deutan, Model::machado, 0.25, {40, 160, 220}, {80, 154, 220}},
    {Viewer::deutan, Model::machado, 0.55, {40, 160, 220}, {97, 149, 220}},
    {Viewer::deutan, Model::machado, 0.95, {40, 160, 220}, {106, 144, 219}},
    {Viewer::tritan, Model::machado, 0.25, {40, 160, 220}, {58, 160, 212}},
    {Viewer::tritan, Model::machado, 0.55, {40, 160, 220}, {0, 165, 205}},
    {Viewer::tritan, Model::machado, 0.95, {40, 160, 220}, {0, 175, 184}},
    // Viénot for protan and deutan; Brettel for tritan on either side of its plane.
    {Viewer::protan, Model::brettel, 1.00, {200, 120, 60}, {132, 132, 61}},
    {Viewer::protan, Model::brettel, 1.00, {40, 160, 220}, {152, 152, 220}},
    {Viewer::protan, Model::brettel, 1.00, {255, 0, 0}, {94, 94, 13}},
    {Viewer::protan, Model::brettel, 1.00, {0, 255, 0}, {242, 242, 0}},
    {Viewer::protan, Model::brettel, 1.00, {0, 0, 255}, {0, 0, 255}},
    {Viewer::protan, Model::brettel, 1.00, {90, 30, 200}, {42, 42, 200}},
    {Viewer::protan, Model::brettel, 0.50, {200, 120, 60}, {170, 126, 61}},
    {Viewer::deutan, Model::brettel, 1.00, {200, 120, 60}, {149, 149, 54}},
    {Viewer::deutan, Model::brettel, 1.00, {40, 160, 220}, {138, 138, 221}},
    {Viewer::deutan, Model::brettel, 1.00, {255, 0, 0}, {147, 147, 0}},
    {Viewer::deutan, Model::brettel, 1.00, {0, 255, 0}, {219, 219, 41}},
    {Viewer::deutan, Model::brettel, 1.00, {0, 0, 255}, {0, 0, 255}},
    {Viewer::deutan, Model::brettel, 1.00, {90, 30, 200}, {56, 56, 200}},
    {Viewer::deutan, Model::brettel, 0.50, {200, 120, 60}, {177, 136, 57}},
    {Viewer::tritan, Model::brettel, 1.00, {200, 120, 60}, {204, 112, 124}}, // dot +0.0168
    {Viewer::tritan, Model::brettel, 1.00, {40, 160, 220}, {0, 165, 198}}, // dot -0.0169
    {Viewer::tritan, Model::brettel, 1.00, {255, 0, 0}, {255, 0, 78}}, // dot +0.0390
    {Viewer::tritan, Model::brettel, 1.00, {0, 255, 0}, {121, 233, 255}}, // dot -0.0279
    {Viewer::tritan, Model::brettel, 1.00, {0, 0, 255}, {0, 98, 136}}, // dot -0.0111
    {Viewer::tritan, Model::brettel, 1.00, {90, 30, 200}, {44, 84, 97}}, // dot -0.0028
    {Viewer::tritan, Model::brettel, 0.50, {200, 120, 60}, {202, 116, 98}}, // dot +0.0168
};

TEST(Simulation, MatchesValuesWorkedOutFromThePublishedMatrices) {
    for (const Published &c : kPublished) {
        // Viewer, model and severity are fixed when a Simulator is built, so each row needs its
        // own.
        const Rgb8 out = Simulator(c.viewer, c.model, c.severity).simulate(c.in);
        // The channels are widened to int for the message because a stream would print a byte as a
        // character.
        EXPECT_LE(largest_gap(out, c.out), 1) << describe(c.viewer, c.model, c.severity) << " of " << int{c.in.r}
                                              << "," << int{c.in.g} << "," << int{c.in.b} << " gave " << int{out.r}
                                              << "," << int{out.g} << "," << int{out.b};
    }
}

// Each matrix row sums to about 1, so equal linear channels come out equal and unchanged. This
// catches a row with a mistyped coefficient even where no worked value covers it.
TEST(Simulation, GreysBlackAndWhiteStayAsTheyAre) {
    for (const Viewer viewer : kViewers) {
        for (const Model model : kModels) {
            // Steps of 0.05 land on each published Machado matrix and halfway between each pair of
            // neighbours. Dividing by 20.0 keeps the fraction; an integer 20 would give 0 for all
            // but the last step.
            for (int step = 0; step <= 20; ++step) {
                const Simulator simulator(viewer, model, step / 20.0);
                for (unsigned v = 0; v < 256; ++v) {
                    const auto grey = static_cast<uint8_t>(v);
                    // At 8 bits the match is exact: an error of 1e-5 in the row sum is far smaller
                    // than half a byte step, so rounding removes it.
                    ASSERT_EQ(simulator.simulate(Rgb8{grey, grey, grey}), (Rgb8{grey, grey, grey}))
                        << describe(viewer, model, step / 20.0);
                }
                // 16-bit greys, at every fifth severity: the published rows
                // sum to 1 within 1e-5, so a grey may move by a unit; black
                // and white stay.
                if (step % 5 != 0) {
                    // Only severities 0, 0.25, 0.5, 0.75 and 1 go on to the longer 16-bit row.
                    continue;
                }
                // One pixel for each 16-bit value, three channels apiece, so pixel v starts at
                // element 3 * v.
                std::vector<uint16_t> row(size_t{65536} * 3);
                for (unsigned v = 0; v < 65536; ++v) {
                    std::fill_n(row.begin() + std::ptrdiff_t{v} * 3, 3, static_cast<uint16_t>(v));
                }
                // The row is changed in place. The call takes a byte pointer but counts in pixels,
                // so the width is 65536 and not the number of elements or bytes.
                simulator.simulate_row(reinterpret_cast<uint8_t *>(row.data()), 65536, PixelLayout::rgb16);
                for (unsigned v = 0; v < 65536; ++v) {
                    for (unsigned c = 0; c < 3; ++c) {
                        // The cast keeps the subtraction signed. v is unsigned, and a channel one
                        // below it would otherwise wrap to a huge number instead of giving -1.
                        ASSERT_LE(std::abs(row[v * 3 + c] - static_cast<int>(v)), 1) << v;
                    }
                }
                // The ends get no tolerance: a matrix maps zero to zero whatever its row sums, and
                // white has to reach the full 65535.
                EXPECT_EQ(row[0], 0);
                EXPECT_EQ(row[size_t{65535} * 3], 65535);
            }
        }
    }
}

// Besides the identity matrix, this proves that decoding a byte to linear light and encoding it
// again returns the same byte for all 256 values.
TEST(Simulation, SeverityZeroChangesNoColour) {
    for (const Viewer viewer : kViewers) {
        for (const Model model : kModels) {
            const Simulator simulator(viewer, model, 0.0);
            cube::for_each_chunk([&](std::vector<uint8_t> &pixels) {
                // The copy has to be taken first, since simulate_row overwrites the chunk.
                const std::vector<uint8_t> original = pixels;
                simulator.simulate_row(pixels.data(), pixels.size() / 3, PixelLayout::rgb8);
                // A failed ASSERT returns from the lambda only, not from the test.
                ASSERT_EQ(pixels, original) << describe(viewer, model, 0.0);
            });
        }
    }
}

// Viénot's matrix maps onto the dichromat's plane: a simulated colour is
// simulated again exactly as it is.
TEST(Simulation, FullBrettelProtanAndDeutanAreProjections) {
    for (const Viewer viewer : {Viewer::protan, Viewer::deutan}) {
        const Simulator simulator(viewer, Model::brettel, 1.0);
        cube::for_each_chunk([&](std::vector<uint8_t> &pixels) {
            // The first pass brings red and green together, as {200,120,60} becoming {132,132,61}
            // for protan shows. The second pass starts from these rounded bytes, so the projection
            // has to hold despite the rounding.
            simulator.simulate_row(pixels.data(), pixels.size() / 3, PixelLayout::rgb8);
            const std::vector<uint8_t> once = pixels;
            simulator.simulate_row(pixels.data(), pixels.size() / 3, PixelLayout::rgb8);
            ASSERT_EQ(pixels, once) << name(viewer);
        });
    }
}

// Machado's matrices at severity 1 model anomalous cones shifted all the way,
// not a projection: M * M is not M, and simulating twice moves colours on.
TEST(Simulation, FullMachadoIsNoProjection) {
    for (const Viewer viewer : kViewers) {
        // Step 10 is severity 1. The nine elements are stored row by row, so element (i, j) is m[i
        // * 3 + j].
        const Matrix &m = machado_step(viewer, 10);
        double largest = 0;
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j) {
                // Element (i, j) of M * M: row i of the matrix times its column j. A projection
                // would give back m[i * 3 + j] up to rounding.
                const double square = m[i * 3] * m[j] + m[i * 3 + 1] * m[3 + j] + m[i * 3 + 2] * m[6 + j];
                largest = std::max(largest, std::fabs(square - m[i * 3 + j]));
            }
        }
        // The limit is far above any rounding error, so it would fail if a projection matrix were
        // put in the table's last step.
        EXPECT_GT(largest, 0.03) << name(viewer);
        const Simulator simulator(viewer, Model::machado, 1.0);
        int moved = 0;
        // Steps of 15 include both 0 and 255, giving 18 levels per channel and 5832 colours,
        // enough to find one that moves by more than 20.
        for (unsigned r = 0; r < 256; r += 15) {
            for (unsigned g = 0; g < 256; g += 15) {
                for (unsigned b = 0; b < 256; b += 15) {
                    const Rgb8 once = simulator.simulate(Rgb8{uint8_t(r), uint8_t(g), uint8_t(b)});
                    moved = std::max(moved, largest_gap(simulator.simulate(once), once));
                }
            }
        }
        EXPECT_GT(moved, 20) << name(viewer);
    }
}

// A tolerance of 1e-12 leaves room for double rounding and nothing else. The LinearRgb overload
// must therefore neither round to bytes nor clamp, or the comparisons that use this helper fail.
void expect_near(LinearRgb x, LinearRgb y, const std::string &what) {
    EXPECT_NEAR(x.r, y.r, 1e-12) << what;
    EXPECT_NEAR(x.g, y.g, 1e-12) << what;
    EXPECT_NEAR(x.b, y.b, 1e-12) << what;
}

// Gives x at t = 0 and y at t = 1. The mix is taken on linear values; the same weights on encoded
// bytes would give another colour.
LinearRgb mix(LinearRgb x, LinearRgb y, double t) {
    return {x.r + t * (y.r - x.r), x.g + t * (y.g - x.g), x.b + t * (y.b - x.b)};
}

// Linear colours on both sides of the Brettel tritan plane, and out of gamut.
constexpr LinearRgb kLinearColors[] = {{0.6, 0.2, 0.05}, {0.05, 0.35, 0.7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, 0.3, 0.3}};

TEST(Simulation, MachadoInterpolatesElementByElement) {
    for (const Viewer viewer : kViewers) {
        for (int step = 0; step <= 10; ++step) {
            // Compared exactly: on a published step the interpolation has to return the table's
            // own numbers, with no trace of the neighbouring step.
            EXPECT_EQ(machado_matrix(viewer, step / 10.0), machado_step(viewer, step)) << step;
        }
        // Severities outside 0 to 1 use the end matrices and must not index past the table.
        EXPECT_EQ(machado_matrix(viewer, -1.0), machado_step(viewer, 0));
        EXPECT_EQ(machado_matrix(viewer, 2.0), machado_step(viewer, 10));
        // 0.25 is 2.5 steps, so each element is the plain mean of steps 2 and 3.
        const Matrix quarter = machado_matrix(viewer, 0.25);
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_NEAR(quarter[i], (machado_step(viewer, 2)[i] + machado_step(viewer, 3)[i]) / 2, 1e-12);
        }
        // The simulation at 0.25 is the mean of those at 0.2 and 0.3.
        const Simulator at_02(viewer, Model::machado, 0.2), at_025(viewer, Model::machado, 0.25),
            at_03(viewer, Model::machado, 0.3);
        // Averaging two matrices averages their products with a colour, so the means agree as long
        // as nothing is clamped. This is why the check uses linear colours, some of which leave
        // the gamut once simulated.
        for (const LinearRgb c : kLinearColors) {
            expect_near(at_025.simulate(c), mix(at_02.simulate(c), at_03.simulate(c), 0.5), describe(viewer, Model::machado, 0.25));
        }
    }
}

// Severity weighs the full result against the input before encoding. For protan, 200 goes to 132
// in red at full severity; at one half the table expects 170, the mean in linear light, where
// averaging the bytes would give 166.
TEST(Simulation, BrettelSeverityMixesInLinearLight) {
    for (const Viewer viewer : kViewers) {
        const Simulator full(viewer, Model::brettel, 1.0);
        for (const double severity : {0.0, 0.3, 0.75}) {
            const Simulator partial(viewer, Model::brettel, severity);
            for (const LinearRgb c : kLinearColors) {
                expect_near(partial.simulate(c), mix(c, full.simulate(c), severity), describe(viewer, Model::brettel, severity));
            }
        }
    }
}

TEST(Simulation, SeverityIsClampedAndNotANumberIsFull) {
    for (const Model model : kModels) {
        EXPECT_EQ(Simulator(Viewer::deutan, model, -0.5).severity(), 0.0);
        EXPECT_EQ(Simulator(Viewer::deutan, model, 7.0).severity(), 1.0);
        // Comparisons with NaN are false, so an ordinary clamp would let it through and spoil each
        // channel. It needs a case of its own, which chooses full severity.
        EXPECT_EQ(Simulator(Viewer::deutan, model, std::nan("")).severity(), 1.0);
        const Rgb8 orange{200, 120, 60};
        // Shows that the clamped severity is the one used for the colours and not just the one
        // reported.
        EXPECT_EQ(Simulator(Viewer::deutan, model, 7.0).simulate(orange), Simulator(Viewer::deutan, model, 1.0).simulate(orange));
    }
}

// What the document of the models says of red and a green of its lightness
// (CIELAB L 53.2 and 53.8, CIEDE2000 74 apart).
TEST(Simulation, RedAndGreenOfOneLightnessMeetForProtanAndDeutanOnly) {
    const std::optional<ColorDifference> difference = ColorDifference::create();
    // create() returns an optional, so the test has to stop here before the pointer syntax below
    // dereferences an empty one.
    ASSERT_TRUE(difference);
    const Rgb8 red{255, 0, 0}, green{0, 150, 0};
    for (const Model model : kModels) {
        for (const Viewer viewer : kViewers) {
            const Simulator simulator(viewer, model, 1.0);
            // Both colours are simulated first and then compared, so this is the difference left
            // for that viewer out of the original 74.
            const double seen = difference->delta_e(simulator.simulate(red), simulator.simulate(green));
            // Tritan viewers still tell red from green, so most of the difference must survive.
            // The wide gap between 55 and 25 keeps the test independent of small changes in the
            // models while still catching swapped viewers.
            if (viewer == Viewer::tritan) {
                EXPECT_GT(seen, 55) << describe(viewer, model, 1.0);
            } else {
                EXPECT_LT(seen, 25) << describe(viewer, model, 1.0);
            }
        }
    }
}

// The row calls on every layout: 8-bit rows exactly as simulate(Rgb8),
// 16-bit ones within a unit of the formulas at 16 bits, alpha and the bytes
// around the row untouched, at an odd address.
TEST(Simulation, RowsOfEveryLayoutKeepAlphaAndTheirSurroundings) {
    constexpr size_t kWidth = 300;
    for (const Viewer viewer : kViewers) {
        for (const Model model : kModels) {
            const Simulator simulator(viewer, model, 0.8);
            for (const PixelLayout layout : {PixelLayout::rgb8, PixelLayout::rgba8, PixelLayout::rgb16, PixelLayout::rgba16}) {
                const size_t bytes = pixel_bytes(layout);
                // One guard byte before the row and one after it. The row itself starts at offset
                // 1.
                std::vector<uint8_t> buffer(kWidth * bytes + 2);
                for (size_t i = 0; i < buffer.size(); ++i) {
                    // 37 is odd, so any 256 consecutive bytes within a block take all 256 values.
                    // The second term shifts each following block by 11, so the pattern does not
                    // simply repeat every 256 bytes.
                    buffer[i] = static_cast<uint8_t>(i * 37 + i / 256 * 11);
                }
                const std::vector<uint8_t> original = buffer;
                simulator.simulate_row(buffer.data() + 1, kWidth, layout);
                EXPECT_EQ(buffer.front(), original.front());
                EXPECT_EQ(buffer.back(), original.back());
                for (size_t x = 0; x < kWidth; ++x) {
                    // The offset of 1 skips the leading guard byte, as in the call above.
                    const uint8_t *before = original.data() + 1 + x * bytes;
                    const uint8_t *after = buffer.data() + 1 + x * bytes;
                    if (!is_16_bit(layout)) {
                        const Rgb8 expected = simulator.simulate(Rgb8{before[0], before[1], before[2]});
                        ASSERT_EQ((Rgb8{after[0], after[1], after[2]}), expected) << x;
                        if (has_alpha(layout)) {
                            ASSERT_EQ(after[3], before[3]);
                        }
                        continue;
                    }
                    uint16_t in[4], out[4];
                    // Copied out because the odd offset can leave the samples misaligned for
                    // uint16_t. An rgb16 pixel fills three of the four elements; the fourth stays
                    // unset and is read only when the layout has alpha.
                    std::memcpy(in, before, bytes);
                    std::memcpy(out, after, bytes);
                    const LinearRgb simulated = simulator.simulate(
                        LinearRgb{oracle::decode(in[0] / 65535.0), oracle::decode(in[1] / 65535.0), oracle::decode(in[2] / 65535.0)});
                    const double expected[3] = {simulated.r, simulated.g, simulated.b};
                    for (size_t c = 0; c < 3; ++c) {
                        // The expected value is not rounded, so rounding alone may cost half a
                        // unit. The rest of the tolerance is for the row call's own conversions at
                        // 16 bits.
                        ASSERT_LE(std::fabs(out[c] - 65535 * oracle::encode(expected[c])), 1.0) << x;
                    }
                    if (has_alpha(layout)) {
                        ASSERT_EQ(out[3], in[3]);
                    }
                }
            }
        }
    }
    // An empty row may come with a null pointer, and the call has to return without touching it.
    Simulator(Viewer::protan, Model::brettel).simulate_row(nullptr, 0, PixelLayout::rgba16);
}

// In each worked case red stays as it was and the correction appears in green and blue.
TEST(Simulation, DaltonizationMatchesWorkedValuesAndLeavesGreys) {
    const struct {
        Viewer viewer;
        Model model;
        Rgb8 in;
        Rgb8 out;
    } cases[] = {
        {Viewer::protan, Model::brettel, {167, 102, 0}, {167, 140, 110}},
        {Viewer::protan, Model::machado, {40, 160, 220}, {40, 126, 196}},
        {Viewer::deutan, Model::brettel, {167, 102, 0}, {167, 119, 101}},
        {Viewer::deutan, Model::machado, {40, 160, 220}, {40, 157, 209}},
        {Viewer::tritan, Model::brettel, {40, 160, 220}, {40, 159, 241}},
        {Viewer::tritan, Model::machado, {40, 160, 220}, {40, 165, 255}},
    };
    for (const auto &c : cases) {
        // The severity is left to the constructor's default, which the message takes to be 1.
        EXPECT_LE(largest_gap(Simulator(c.viewer, c.model).daltonize(c.in), c.out), 1) << describe(c.viewer, c.model, 1.0);
    }
    for (const Viewer viewer : kViewers) {
        for (const Model model : kModels) {
            const Simulator simulator(viewer, model, 1.0);
            for (unsigned v = 0; v < 256; v += 5) {
                const Rgb8 grey{uint8_t(v), uint8_t(v), uint8_t(v)};
                // A grey is simulated as itself, so there is no lost difference to put back and
                // the match has to be exact.
                EXPECT_EQ(simulator.daltonize(grey), grey) << describe(viewer, model, 1.0);
            }
            const Rgb8 orange{200, 120, 60};
            // With severity 0 the viewer sees the input itself, so nothing is to be corrected even
            // for a strong colour.
            EXPECT_EQ(Simulator(viewer, model, 0.0).daltonize(orange), orange);
        }
    }
}

// Every colour of the cube through the row call, against the formulas in
// double precision: the published matrices taken as they are, the severity
// applied as the models define it, decoding and encoding by the formula.
struct Exhaustive {
    Viewer viewer;
    Model model;
    double severity;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Exhaustive. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const Exhaustive &c, std::ostream *out) { *out << describe(c.viewer, c.model, c.severity); }

class SimulationCube : public ::testing::TestWithParam<Exhaustive> {};

// Recomputes one colour from the matrices without using Simulator, so a fault in its
// interpolation, choice of side or mixing cannot hide in both results. The result is linear and
// may lie outside 0 to 1.
LinearRgb oracle_simulation(const Exhaustive &c, LinearRgb in) {
    const auto times = [](const Matrix &m, LinearRgb v) {
        return LinearRgb{m[0] * v.r + m[1] * v.g + m[2] * v.b, m[3] * v.r + m[4] * v.g + m[5] * v.b,
                         m[6] * v.r + m[7] * v.g + m[8] * v.b};
    };
    if (c.model == Model::machado) {
        const double tenths = c.severity * 10;
        // Held to 9 so that low + 1 stays within the table. Severity 0.35 gives 3.5 tenths, low 3
        // and t 0.5; severity 1 gives 10 tenths, low 9 and t 1, which selects step 10 entirely.
        const int low = std::min(static_cast<int>(tenths), 9);
        const double t = tenths - low;
        const Matrix &a = machado_step(c.viewer, low), &b = machado_step(c.viewer, low + 1);
        Matrix m{};
        for (size_t i = 0; i < 9; ++i) {
            m[i] = (1 - t) * a[i] + t * b[i];
        }
        return times(m, in);
    }
    const HalfPlanes &planes = brettel_model(c.viewer);
    const double side = in.r * planes.normal[0] + in.g * planes.normal[1] + in.b * planes.normal[2];
    // The side is judged on the unmixed input, and a colour exactly on the plane takes the
    // nonnegative matrix.
    const LinearRgb d = times(side >= 0 ? planes.nonnegative : planes.negative, in);
    const double s = c.severity;
    // Mixing comes after the projection. Applying the severity earlier could change which side of
    // the plane a colour falls on.
    return {s * d.r + (1 - s) * in.r, s * d.g + (1 - s) * in.g, s * d.b + (1 - s) * in.b};
}

TEST_P(SimulationCube, EveryColourMatchesTheFormulas) {
    const Exhaustive &c = GetParam();
    const Simulator simulator(c.viewer, c.model, c.severity);
    // Only 256 inputs are possible per channel, so the decoding formula runs once for each instead
    // of once for every channel of the cube.
    double decoded[256];
    for (unsigned v = 0; v < 256; ++v) {
        decoded[v] = oracle::decode(v / 255.0);
    }
    // Declared outside the lambda and captured by reference, so it adds up over all chunks.
    size_t near_halves = 0;
    cube::for_each_chunk([&](std::vector<uint8_t> &pixels) {
        const std::vector<uint8_t> original = pixels;
        simulator.simulate_row(pixels.data(), pixels.size() / 3, PixelLayout::rgb8);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            const LinearRgb out = oracle_simulation(c, {decoded[original[i]], decoded[original[i + 1]], decoded[original[i + 2]]});
            const double channels[3] = {out.r, out.g, out.b};
            for (size_t k = 0; k < 3; ++k) {
                const double unrounded = oracle::encode8_unrounded(channels[k]);
                // Either byte is right where rounding errors of the two
                // ways of computing could decide.
                if (std::fabs(unrounded - std::floor(unrounded) - 0.5) < 1e-9) {
                    ++near_halves;
                    ASSERT_LE(std::fabs(pixels[i + k] - unrounded), 0.5 + 1e-9);
                    continue;
                }
                ASSERT_EQ(pixels[i + k], oracle::encode8(channels[k]))
                    << "channel " << k << " of " << int{original[i]} << "," << int{original[i + 1]} << ","
                    << int{original[i + 2]};
            }
        }
    });
    // The cube has 256 * 256 * 256 * 3, about 50 million channels. Limiting the ties to fewer than
    // 100 keeps the exception from covering for a wider disagreement.
    EXPECT_LT(near_halves, 100U);
}

// Test names may hold only letters, digits and underscores, so the severity is written in whole
// percent: 0.35 becomes 35. Rounding matters because a product such as 0.29 * 100 falls just below
// 29. Names must be unique, so two cases that differ by less than a percent could clash.
std::string cube_name(const ::testing::TestParamInfo<Exhaustive> &info) {
    const Exhaustive &c = info.param;
    return std::string(name(c.model)) + "_" + std::string(name(c.viewer)) + "_" +
           std::to_string(static_cast<int>(std::lround(c.severity * 100)));
}

// Each case walks the whole cube, so the list is short. Brettel tritan also runs at 0.6 to combine
// the choice of side with mixing. The Machado cases cover a point midway between steps, the upper
// end of the table, and uneven weights: 0.72 takes 0.8 of step 7 and 0.2 of step 8.
INSTANTIATE_TEST_SUITE_P(Models, SimulationCube,
                         ::testing::Values(Exhaustive{Viewer::protan, Model::brettel, 1.0},
                                           Exhaustive{Viewer::deutan, Model::brettel, 1.0},
                                           Exhaustive{Viewer::tritan, Model::brettel, 1.0},
                                           Exhaustive{Viewer::tritan, Model::brettel, 0.6},
                                           Exhaustive{Viewer::protan, Model::machado, 0.35},
                                           Exhaustive{Viewer::deutan, Model::machado, 1.0},
                                           Exhaustive{Viewer::tritan, Model::machado, 0.72}),
                         cube_name);

}  // namespace
