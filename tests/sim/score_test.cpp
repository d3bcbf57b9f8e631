// Filter scores on palettes with known answers: a red and a green that
// protan viewers confuse, palettes with nothing confused, filters that
// separate, do nothing, merge or make things worse; and the recommendation.
#include <gtest/gtest.h>
#include <tintwarden/sim/score.h>

#include <map>

#include "oracle.h"

namespace {

using namespace tintwarden::sim;

// CIEDE2000 36.5 apart, but 0.2 (brettel) and 0.8 (machado) for a protan
// viewer; 9.2 for a deutan one, 38 for a tritan one.
constexpr Rgb8 kRed{167, 102, 0};
constexpr Rgb8 kGreen{51, 117, 0};
// Red with blue added: protan viewers tell it from kGreen (45.6 apart).
constexpr Rgb8 kRedWithBlue{167, 102, 150};
constexpr Rgb8 kRedWithMoreBlue{167, 102, 255};

constexpr size_t index_of(Viewer viewer) { return static_cast<size_t>(viewer); }

double oracle_delta_e(Rgb8 x, Rgb8 y) { return oracle::delta_e({x.r, x.g, x.b}, {y.r, y.g, y.b}); }

uint32_t key(Rgb8 c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// Replaces the colours it names and leaves the rest.
Filter replacing(std::string name, std::map<uint32_t, Rgb8> replacements) {
    return {std::move(name), 0, [replacements = std::move(replacements)](Rgb8 c) {
                const auto found = replacements.find(key(c));
                return found == replacements.end() ? c : found->second;
            }};
}

class Scoring : public ::testing::Test {
protected:
    static std::vector<Filter> filters() {
        return {
            {"identity", 1, [](Rgb8 c) { return c; }},
            replacing("blue", {{key(kRed), kRedWithBlue}}),
            replacing("more-blue", {{key(kRed), kRedWithMoreBlue}}),
            {"grey", 4, [](Rgb8) { return Rgb8{128, 128, 128}; }},
        };
    }
    const ColorDifference difference = *ColorDifference::create();
};

TEST_F(Scoring, ProtanViewersConfuseTheRedAndGreenAndBlueSeparatesThem) {
    const std::vector<PaletteColor> palette = palette_of(std::vector<Rgb8>{kRed, kGreen});
    const std::vector<Filter> list = filters();
    for (const Model model : {Model::brettel, Model::machado}) {
        const Score score = score_filters(difference, palette, list, {model, 1.0, 10, 5});
        EXPECT_EQ(score.distinct_pairs, 1U);
        EXPECT_EQ(score.viewers[index_of(Viewer::deutan)].before, 0);
        EXPECT_EQ(score.viewers[index_of(Viewer::tritan)].before, 0);
        EXPECT_FALSE(score.viewers[index_of(Viewer::tritan)].recommended);
        EXPECT_TRUE(score.viewers[index_of(Viewer::tritan)].confused.empty());

        const ViewerScore &protan = score.viewers[index_of(Viewer::protan)];
        EXPECT_EQ(protan.viewer, Viewer::protan);
        EXPECT_EQ(protan.before, 1.0);
        const FilterScore &identity = protan.filters[0], &blue = protan.filters[1], &more_blue = protan.filters[2],
                          &grey = protan.filters[3];
        EXPECT_EQ(identity.after, 1.0);
        EXPECT_EQ(identity.gain, 0.0);
        EXPECT_EQ(identity.cost, 0.0);
        EXPECT_EQ(identity.merged, 0U);
        EXPECT_EQ(blue.after, 0.0);
        EXPECT_EQ(blue.gain, 1.0);
        EXPECT_NEAR(blue.cost, oracle_delta_e(kRed, kRedWithBlue) / 2, 0.25);
        EXPECT_EQ(blue.merged, 0U);
        EXPECT_EQ(more_blue.gain, 1.0);
        EXPECT_GT(more_blue.cost, blue.cost);
        EXPECT_EQ(grey.after, 1.0);
        EXPECT_EQ(grey.gain, 0.0);
        EXPECT_EQ(grey.merged, 1U);
        // Both blues separate the pair; the cheaper is recommended.
        EXPECT_EQ(protan.recommended, 1U);
        // Daltonization moves the green's blue and green: it separates them.
        EXPECT_EQ(protan.daltonization.gain, 1.0);
        EXPECT_EQ(protan.daltonization.merged, 0U);
        EXPECT_GT(protan.daltonization.cost, 5.0);

        ASSERT_EQ(protan.confused.size(), 1U);
        const ConfusedPair &pair = protan.confused[0];
        EXPECT_EQ(pair.first, 0U);
        EXPECT_EQ(pair.second, 1U);
        EXPECT_EQ(pair.first_color, kRed);
        EXPECT_EQ(pair.second_color, kGreen);
        EXPECT_NEAR(pair.normal_delta_e, oracle_delta_e(kRed, kGreen), 0.25);
        EXPECT_LT(pair.simulated_delta_e, 1.0);
        EXPECT_EQ(pair.weight, 1.0);
        EXPECT_EQ(pair.separated_by, (std::vector<std::string>{"blue", "more-blue"}));
        EXPECT_TRUE(pair.separated_by_daltonization);
    }
}

// From pixels, three reds to one green: the pair weighs 3/4 * 1/4, and each
// colour's move counts by its weight.
TEST_F(Scoring, PairsWeighTheirColoursShares) {
    PaletteBuilder builder;
    const uint8_t row[] = {kRed.r, kRed.g, kRed.b, kGreen.r, kGreen.g, kGreen.b,
                           kRed.r, kRed.g, kRed.b, kRed.r,   kRed.g,   kRed.b};
    builder.add_row(row, 4, PixelLayout::rgb8);
    const std::vector<Filter> list = filters();
    const Score score = score_filters(difference, builder.palette(), list, {});
    const ViewerScore &protan = score.viewers[index_of(Viewer::protan)];
    EXPECT_DOUBLE_EQ(protan.before, 0.75 * 0.25);
    ASSERT_EQ(protan.confused.size(), 1U);
    EXPECT_DOUBLE_EQ(protan.confused[0].weight, 0.75 * 0.25);
    EXPECT_NEAR(protan.filters[1].cost, 0.75 * oracle_delta_e(kRed, kRedWithBlue), 0.25);
}

// The thresholds, the severity and the palette decide what is confused.
TEST_F(Scoring, SettingsAndPalettesWithNothingConfused) {
    const struct {
        const char *what;
        std::vector<Rgb8> colors;
        ScoreSettings settings;
        size_t distinct_pairs;
    } cases[] = {
        {"black and white", {{0, 0, 0}, {255, 255, 255}}, {}, 1},
        {"one colour", {kRed}, {}, 0},
        {"no colour", {}, {}, 0},
        {"the pair not distinct at 40", {kRed, kGreen}, {Model::brettel, 1.0, 40, 5}, 0},
        {"the pair not confused below 0.1", {kRed, kGreen}, {Model::brettel, 1.0, 10, 0.1}, 1},
        {"normal vision at severity 0", {kRed, kGreen}, {Model::machado, 0.0, 10, 5}, 1},
    };
    const std::vector<Filter> list = filters();
    for (const auto &c : cases) {
        const Score score = score_filters(difference, palette_of(c.colors), list, c.settings);
        EXPECT_EQ(score.distinct_pairs, c.distinct_pairs) << c.what;
        for (const ViewerScore &viewer : score.viewers) {
            EXPECT_EQ(viewer.before, 0.0) << c.what;
            EXPECT_TRUE(viewer.confused.empty()) << c.what;
            EXPECT_FALSE(viewer.recommended) << c.what;
            EXPECT_EQ(viewer.daltonization.gain, 0.0) << c.what;
            for (const FilterScore &filter : viewer.filters) {
                EXPECT_EQ(filter.gain, 0.0) << c.what;
            }
        }
    }
}

// Blue becomes the red and white the green: every one of the six pairs is
// then confused for protan viewers, where only one was, and two pairs
// become one colour.
TEST_F(Scoring, AFilterThatConfusesMoreHasNegativeGainAndCountsWhatItMerges) {
    const Rgb8 blue{0, 0, 255}, white{255, 255, 255};
    const std::vector<Filter> list{replacing("worse", {{key(blue), kRed}, {key(white), kGreen}})};
    const Score score = score_filters(difference, palette_of(std::vector<Rgb8>{kRed, kGreen, blue, white}), list, {});
    EXPECT_EQ(score.distinct_pairs, 6U);
    const ViewerScore &protan = score.viewers[index_of(Viewer::protan)];
    EXPECT_EQ(protan.before, 1.0);
    EXPECT_EQ(protan.filters[0].after, 6.0);
    EXPECT_EQ(protan.filters[0].gain, -5.0);
    EXPECT_EQ(protan.filters[0].merged, 2U);
    EXPECT_FALSE(protan.recommended);
    EXPECT_NEAR(protan.filters[0].cost,
                (oracle_delta_e(blue, kRed) + oracle_delta_e(white, kGreen)) / 4, 0.25);
}

// Worst first: heavier pairs, then those seen as closer.
TEST_F(Scoring, ConfusedPairsComeWorstFirst) {
    // Two greens that a protan viewer confuses with the red; they are
    // not distinct from each other (CIEDE2000 1.9).
    std::vector<PaletteColor> palette{{kRed, 0.2, 0}, {kGreen, 0.5, 0}, {{34, 117, 0}, 0.3, 0}};
    const Score weighed = score_filters(difference, palette, {}, {});
    const std::vector<ConfusedPair> &pairs = weighed.viewers[index_of(Viewer::protan)].confused;
    ASSERT_EQ(pairs.size(), 2U);
    EXPECT_DOUBLE_EQ(pairs[0].weight, 0.2 * 0.5);
    EXPECT_DOUBLE_EQ(pairs[1].weight, 0.2 * 0.3);

    for (PaletteColor &color : palette) {
        color.weight = 1;
    }
    const Score equal = score_filters(difference, palette, {}, {});
    const std::vector<ConfusedPair> &ties = equal.viewers[index_of(Viewer::protan)].confused;
    ASSERT_EQ(ties.size(), 2U);
    EXPECT_LE(ties[0].simulated_delta_e, ties[1].simulated_delta_e);
}

// after, gain, cost, merged.
FilterScore scored(double gain, double cost, size_t merged = 0) { return {0, gain, cost, merged}; }

TEST(Recommendation, HighestGainWithoutMergesThenLowerCostThenFirst) {
    const struct {
        const char *what;
        std::vector<FilterScore> filters;
        std::optional<size_t> recommended;
    } cases[] = {
        {"no filters", {}, std::nullopt},
        {"the highest gain", {scored(0.2, 1), scored(0.9, 30), scored(0.5, 2)}, 1},
        {"the best merges a pair", {scored(0.5, 2), scored(1.0, 1, 1)}, 0},
        {"equal gains, the lower cost", {scored(0.5, 9), scored(0.5, 3), scored(0.5, 4)}, 1},
        {"equal gains and costs, the first", {scored(0.5, 3), scored(0.5, 3)}, 0},
        {"no gain above 0", {scored(0, 0), scored(-0.5, 1)}, std::nullopt},
        {"only a merging filter gains", {scored(0, 0), scored(0.7, 1, 2)}, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(recommend(c.filters), c.recommended) << c.what;
    }
}

}  // namespace
