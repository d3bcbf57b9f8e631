// Filter scores on palettes with known answers: bands, badness and gain,
// filters that separate, do nothing, merge, or make a clear pair weak; status
// colours deutans barely tell apart; the recommendation, its reasons, and a
// filter that helps at full severity only.
#include <gtest/gtest.h>
#include <tintwarden/sim/score.h>

#include <map>

#include "oracle.h"

namespace {

using namespace tintwarden::sim;

// CIEDE2000 36.5 apart, but 0.8 (machado) for a protan viewer.
constexpr Rgb8 kRed{167, 102, 0};
constexpr Rgb8 kGreen{51, 117, 0};
// Red with blue added: protan viewers tell it from kGreen.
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

std::vector<PaletteColor> listed(std::vector<Rgb8> colors) { return palette_of(colors); }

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
    const std::vector<Filter> list = filters();
    // Adding blue to red moves the palette by about 21 on average: allowed
    // here, so that the cheaper of the two blues is the pick.
    ScoreSettings costly;
    costly.max_cost = 30;
    const Score score = score_filters(difference, listed({kRed, kGreen}), list, costly);
    EXPECT_EQ(score.distinct_pairs, 1U);
    ASSERT_EQ(score.filtered.size(), 4U);
    EXPECT_EQ(score.filtered[1], (std::vector<Rgb8>{kRedWithBlue, kGreen}));
    const ViewerScore &tritan = score.viewers[index_of(Viewer::tritan)];
    EXPECT_EQ(tritan.before, 0);
    EXPECT_EQ(tritan.recommendation.verdict, Verdict::nothing_to_resolve);
    EXPECT_TRUE(tritan.pairs.empty());

    const ViewerScore &protan = score.viewers[index_of(Viewer::protan)];
    EXPECT_EQ(protan.before, 1.0);
    EXPECT_EQ(protan.confused_pairs, 1U);
    EXPECT_EQ(protan.weak_pairs, 0U);
    const FilterScore &identity = protan.filters[0], &blue = protan.filters[1], &more_blue = protan.filters[2],
                      &grey = protan.filters[3];
    EXPECT_EQ(identity.after, 1.0);
    EXPECT_EQ(identity.gain, 0.0);
    EXPECT_EQ(identity.improved + identity.worsened + identity.merged, 0U);
    EXPECT_EQ(identity.cost, 0.0);
    EXPECT_EQ(blue.after, 0.0);
    EXPECT_EQ(blue.gain, 1.0);
    EXPECT_EQ(blue.improved, 1U);
    EXPECT_NEAR(blue.cost, oracle_delta_e(kRed, kRedWithBlue) / 2, 0.25);
    EXPECT_EQ(more_blue.gain, 1.0);
    EXPECT_GT(more_blue.cost, blue.cost);
    EXPECT_EQ(grey.gain, 0.0);
    EXPECT_EQ(grey.merged, 1U);
    // Both blues resolve the pair; the cheaper is recommended.
    EXPECT_EQ(protan.recommendation.filter, 1U);
    EXPECT_EQ(protan.recommendation.verdict, Verdict::recommended);
    EXPECT_EQ(protan.recommendation.reason, "resolves 100.0%");
    // By default the same move costs too much.
    EXPECT_EQ(score_filters(difference, listed({kRed, kGreen}), list, {}).viewers[index_of(Viewer::protan)].recommendation.verdict,
              Verdict::too_costly);
    EXPECT_EQ(protan.daltonization.gain, 1.0);
    EXPECT_EQ(protan.daltonized.size(), 2U);

    ASSERT_EQ(protan.pairs.size(), 1U);
    const WeakPair &pair = protan.pairs[0];
    EXPECT_EQ(pair.first, 0U);
    EXPECT_EQ(pair.second, 1U);
    EXPECT_EQ(pair.first_color, kRed);
    EXPECT_EQ(pair.second_color, kGreen);
    EXPECT_EQ(pair.band, Band::confused);
    EXPECT_NEAR(pair.normal_delta_e, oracle_delta_e(kRed, kGreen), 0.25);
    EXPECT_LT(pair.simulated_delta_e, 1.0);
    ASSERT_EQ(pair.after.size(), 4U);
    const Band bands[] = {Band::confused, Band::clear, Band::clear, Band::confused};
    for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(pair.after[f].band, bands[f]) << f;
        EXPECT_EQ(pair.after[f].band, band_of(pair.after[f].simulated_delta_e, {})) << f;
    }
    EXPECT_EQ(pair.after[0].simulated_delta_e, pair.simulated_delta_e);
    EXPECT_EQ(pair.after_daltonization.band, Band::clear);
    EXPECT_EQ(pair.resolved_by, (std::vector<size_t>{1, 2}));
}

// Status colours 69 and 76 apart collapse for deutans to 6 and 8: weak,
// as a model of the published Machado matrix in doubles says.
TEST_F(Scoring, StatusColoursAreWeakForDeutans) {
    constexpr double kDeutan[9] = {0.367322, 0.860646, -0.227968, 0.280085, 0.672501,
                                   0.047413, -0.011820, 0.042940, 0.968881};
    const auto simulated = [&](Rgb8 c) {
        const double in[3] = {oracle::decode(c.r / 255.0), oracle::decode(c.g / 255.0), oracle::decode(c.b / 255.0)};
        uint8_t out[3];
        for (size_t row = 0; row < 3; ++row) {
            out[row] = oracle::encode8(kDeutan[3 * row] * in[0] + kDeutan[3 * row + 1] * in[1] + kDeutan[3 * row + 2] * in[2]);
        }
        return Rgb8{out[0], out[1], out[2]};
    };
    const struct {
        const char *what;
        Rgb8 red, green;
    } palettes[] = {{"tailwind", {0xef, 0x44, 0x44}, {0x22, 0xc5, 0x5e}},
                    {"material", {0xf4, 0x43, 0x36}, {0x4c, 0xaf, 0x50}}};
    for (const auto &p : palettes) {
        const double expected = oracle_delta_e(simulated(p.red), simulated(p.green));
        ASSERT_GT(expected, 5.5) << p.what;
        ASSERT_LT(expected, 9.5) << p.what;
        const Score score = score_filters(difference, listed({p.red, p.green}), {}, {});
        const ViewerScore &deutan = score.viewers[index_of(Viewer::deutan)];
        ASSERT_EQ(deutan.pairs.size(), 1U) << p.what;
        EXPECT_EQ(deutan.pairs[0].band, Band::weak) << p.what;
        EXPECT_NEAR(deutan.pairs[0].simulated_delta_e, expected, 0.5) << p.what;
        EXPECT_EQ(deutan.before, 0.5) << p.what;
        EXPECT_EQ(deutan.weak_pairs, 1U) << p.what;
        EXPECT_EQ(deutan.recommendation.verdict, Verdict::no_filter_helps) << p.what;
    }
}

// Where nothing is confused or weak, no gain is defined and nothing is
// recommended.
TEST_F(Scoring, WithNothingConfusedOrWeakNoGainIsDefined) {
    const struct {
        const char *what;
        std::vector<Rgb8> colors;
        ScoreSettings settings;
        size_t distinct_pairs;
    } cases[] = {
        {"black and white", {{0, 0, 0}, {255, 255, 255}}, {}, 1},
        {"one colour", {kRed}, {}, 0},
        {"no colour", {}, {}, 0},
        {"the pair not distinct at 40", {kRed, kGreen}, {.distinct = 40}, 0},
        {"the pair clear from 0.1 on", {kRed, kGreen}, {.confused = 0.1, .weak = 0.1}, 1},
        {"normal vision at severity 0", {kRed, kGreen}, {.severity = 0.0}, 1},
    };
    const std::vector<Filter> list = filters();
    for (const auto &c : cases) {
        const Score score = score_filters(difference, listed(c.colors), list, c.settings);
        EXPECT_EQ(score.distinct_pairs, c.distinct_pairs) << c.what;
        for (const ViewerScore &viewer : score.viewers) {
            EXPECT_EQ(viewer.before, 0.0) << c.what;
            EXPECT_TRUE(viewer.pairs.empty()) << c.what;
            EXPECT_FALSE(viewer.recommendation.filter) << c.what;
            EXPECT_EQ(viewer.recommendation.reason, "nothing is confused or weak") << c.what;
            EXPECT_FALSE(viewer.daltonization.gain) << c.what;
            for (const FilterScore &filter : viewer.filters) {
                EXPECT_FALSE(filter.gain) << c.what;
            }
        }
    }
}

// A filter that resolves the confused pair but makes the clear pair of
// white and black weak (black becoming a light grey, 8.5 from white): half
// its gain is gone, and it is not recommended.
TEST_F(Scoring, AFilterThatMakesAClearPairWeakCountsAgainstIt) {
    const Rgb8 white{255, 255, 255}, black{0, 0, 0}, light_grey{215, 215, 215};
    ASSERT_GT(oracle_delta_e(white, light_grey), 5);
    ASSERT_LT(oracle_delta_e(white, light_grey), 10);
    const Filter worsening = replacing("worsening", {{key(kRed), kRedWithBlue}, {key(black), light_grey}});
    const std::vector<PaletteColor> palette = listed({kRed, kGreen, white, black});
    const Score alone = score_filters(difference, palette, std::vector<Filter>{worsening}, {});
    const ViewerScore &protan = alone.viewers[index_of(Viewer::protan)];
    EXPECT_EQ(protan.before, 1.0);
    const FilterScore &score = protan.filters[0];
    EXPECT_EQ(score.after, 0.5);
    EXPECT_EQ(score.gain, 0.5);
    EXPECT_EQ(score.improved, 1U);
    EXPECT_EQ(score.worsened, 1U);
    EXPECT_EQ(score.merged, 0U);
    EXPECT_EQ(protan.recommendation.verdict, Verdict::every_helper_worsens);
    EXPECT_EQ(protan.recommendation.reason, "every filter that helps makes another pair worse");

    const std::vector<Filter> both{worsening, replacing("blue", {{key(kRed), kRedWithBlue}})};
    EXPECT_EQ(score_filters(difference, palette, both, {}).viewers[index_of(Viewer::protan)].recommendation.filter, 1U);
}

// For deutans a red and a green are confused at severity 1 and clear at
// 0.6; a blue and a purple are weak at both.  Darkening the green resolves
// the red and green, two thirds of the badness at severity 1, and nothing
// at 0.6, where only the blue and purple were weak.
TEST_F(Scoring, AFilterThatHelpsAtFullSeverityOnlyIsNotRecommended) {
    const Rgb8 red{255, 53, 48}, green{10, 174, 0}, blue{66, 106, 148}, purple{123, 63, 183};
    const std::vector<Filter> darker{replacing("darker-green", {{key(green), {10, 120, 0}}})};
    const Score score = score_filters(difference, listed({red, green, blue, purple}), darker, {});
    const ViewerScore &deutan = score.viewers[index_of(Viewer::deutan)];
    EXPECT_EQ(deutan.before, 1.5);
    EXPECT_EQ(deutan.anomalous_before, 0.5);
    const FilterScore &filter = deutan.filters[0];
    EXPECT_NEAR(*filter.gain, 2.0 / 3, 1e-12);
    EXPECT_EQ(filter.merged + filter.worsened, 0U);
    EXPECT_EQ(filter.anomalous_gain, 0.0);
    EXPECT_FALSE(deutan.recommendation.filter);
    EXPECT_EQ(deutan.recommendation.verdict, Verdict::fails_when_anomalous);
    EXPECT_EQ(deutan.recommendation.reason, "the best filter, darker-green, helps at severity 1 but not at 0.6");

    // Without the blue and purple nothing is weak at 0.6, and the filter
    // leaves it so: it is recommended.
    const Score alone = score_filters(difference, listed({red, green}), darker, {});
    EXPECT_EQ(alone.viewers[index_of(Viewer::deutan)].recommendation.filter, 0U);
}

// Confused before weak, each the closest as simulated first: for protans
// two confused pairs and six weak ones among red, green and status colours.
TEST_F(Scoring, PairsComeWorstFirst) {
    const Score score = score_filters(difference,
                                      listed({{0xef, 0x44, 0x44}, {0x22, 0xc5, 0x5e}, kRed, kGreen, {34, 117, 0},
                                              {0xf4, 0x43, 0x36}, {0x4c, 0xaf, 0x50}}),
                                      {}, {});
    const ViewerScore &protan = score.viewers[index_of(Viewer::protan)];
    ASSERT_EQ(protan.pairs.size(), 8U);
    EXPECT_EQ(protan.confused_pairs, 2U);
    EXPECT_EQ(protan.weak_pairs, 6U);
    EXPECT_EQ(protan.before, 2 + 6 * 0.5);
    for (size_t i = 0; i < protan.pairs.size(); ++i) {
        const WeakPair &pair = protan.pairs[i];
        EXPECT_EQ(pair.band, i < 2 ? Band::confused : Band::weak) << i;
        EXPECT_LT(pair.first, pair.second);
        if (i > 0 && pair.band == protan.pairs[i - 1].band) {
            EXPECT_LE(protan.pairs[i - 1].simulated_delta_e, pair.simulated_delta_e) << i;
        }
    }
}

// after, gain, improved, worsened, merged, cost, anomalous after and gain.
FilterScore scored(double gain, size_t improved, double cost, size_t merged = 0, size_t worsened = 0,
                   std::optional<double> anomalous_gain = 1.0) {
    return {0, gain, improved, worsened, merged, cost, 0, anomalous_gain};
}

TEST(Recommendation, OnlyWhereItReallyHelpsAndTheReasonOtherwise) {
    const std::vector<std::string> names{"a", "b", "c"};
    const struct {
        const char *what;
        double before;
        std::vector<FilterScore> filters;
        std::optional<size_t> filter;
        std::string reason;
    } cases[] = {
        {"nothing to resolve", 0, {scored(0, 0, 0)}, std::nullopt, "nothing is confused or weak"},
        {"no filters", 2, {}, std::nullopt, "no filter helps"},
        {"no gain above 0", 2, {scored(0, 0, 0), scored(-0.5, 1, 1)}, std::nullopt, "no filter helps"},
        {"every helper merges", 2, {scored(0.9, 2, 1, 1), scored(0, 0, 0)}, std::nullopt,
         "every filter that helps merges a pair"},
        {"every helper worsens", 2, {scored(0.9, 2, 1, 1), scored(0.6, 2, 1, 0, 1)}, std::nullopt,
         "every filter that helps makes another pair worse"},
        {"too little", 2, {scored(0.9, 2, 1, 1), scored(0.12, 1, 1), scored(0.499, 1, 1)}, std::nullopt,
         "the best filter, c, resolves 49.9% (50% needed)"},
        {"just short, never rounded up to the limit", 2, {scored(0.4996, 1, 1)}, std::nullopt,
         "the best filter, a, resolves 49.9% (50% needed)"},
        {"not at 0.6", 2, {scored(0.8, 2, 1, 0, 0, 0.3), scored(0.6, 2, 1, 0, 0, 0.49)}, std::nullopt,
         "the best filter, a, helps at severity 1 but not at 0.6"},
        {"nothing to resolve at 0.6, and left so", 2, {scored(0.6, 1, 2, 0, 0, std::nullopt)}, 0, "resolves 60.0%"},
        {"every helper repaints the palette", 2, {scored(1.0, 2, 68.69), scored(0.8, 2, 18.57)}, std::nullopt,
         "the least costly filter that helps, b, moves the colours by 18.6 on average, more than the 15 allowed"},
        {"the cheap one of a costly and a cheap", 2, {scored(1.0, 2, 40), scored(0.6, 1, 14)}, 1, "resolves 60.0%"},
        {"the lowest cost per improved pair", 2, {scored(0.6, 1, 2), scored(1.0, 4, 6), scored(0.5, 2, 2.8)}, 2,
         "resolves 50.0%"},
        {"ties to the first", 2, {scored(0.6, 1, 2), scored(0.6, 1, 2)}, 0, "resolves 60.0%"},
    };
    for (const auto &c : cases) {
        const Recommendation got = recommend(c.before, c.filters, names, {});
        EXPECT_EQ(got.filter, c.filter) << c.what;
        EXPECT_EQ(got.verdict == Verdict::recommended, c.filter.has_value()) << c.what;
        EXPECT_EQ(got.reason, c.reason) << c.what;
    }
}

}  // namespace
