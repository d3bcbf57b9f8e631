// The documented examples, one row each, including values above 255 where
// the colour-shape tables do not reach.
#include <gtest/gtest.h>

#include "records.h"

namespace {

struct StatsCase {
    uint16_t r, g, b;
    // num_max and num_min count the channels equal to max and min. Since min is capped at 255,
    // num_min can be 0: 300, 300, 300 has min 255, which no channel holds. A mid of -1 stands for
    // no middle value.
    int32_t max, mid, min, num_max, num_min;
};

// gtest names each case by printing it; these print the colour (and keep
// the structs' padding bytes out of the output).
void PrintTo(const StatsCase &c, std::ostream *out) { *out << c.r << "," << c.g << "," << c.b; }

class Statistics : public ::testing::TestWithParam<StatsCase> {};

TEST_P(Statistics, MatchTheRules) {
    const StatsCase &row = GetParam();
    const tintwarden_color before = make_record(row.r, row.g, row.b);
    tintwarden_color c = before;
    // No row expects -7, so an output that the function leaves unwritten shows up as a mismatch.
    int32_t out[5] = {-7, -7, -7, -7, -7};
    _tintwarden_calc_all_values(&c, &out[0], &out[1], &out[2], &out[3], &out[4]);
    EXPECT_EQ(out[0], row.max);
    EXPECT_EQ(out[1], row.mid);
    EXPECT_EQ(out[2], row.min);
    EXPECT_EQ(out[3], row.num_max);
    EXPECT_EQ(out[4], row.num_min);
    // The function takes a pointer it could write through; comparing all the bytes, host fields
    // included, shows that it only read the colour.
    EXPECT_TRUE(same_bytes(c, before));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Statistics,
    ::testing::Values(StatsCase{0, 0, 0, 0, 0, 0, 3, 3},               // black: one channel counts at both ends
                      StatsCase{100, 150, 200, 200, 150, 100, 1, 1},   // channel order does not matter
                      StatsCase{200, 100, 150, 200, 150, 100, 1, 1},
                      StatsCase{200, 200, 180, 200, 200, 180, 2, 1},   // top two equal: mid is max
                      StatsCase{200, 180, 180, 200, 180, 180, 1, 2},   // bottom two equal: mid is min
                      StatsCase{300, 300, 300, 300, 300, 255, 3, 0},   // min never above 255
                      StatsCase{256, 300, 400, 400, -1, 255, 1, 0},    // no middle value
                      StatsCase{255, 300, 400, 400, 300, 255, 1, 1},
                      StatsCase{256, 400, 400, 400, 400, 255, 2, 0},
                      StatsCase{65535, 0, 1, 65535, 1, 0, 1, 1}));

struct ClassCase {
    uint16_t r, g, b;
    // In each row main equals the number of the three flags below that are set, so a new row has
    // to keep them in step.
    int equalized, main;
    int red_main, green_main, blue_main;
};

void PrintTo(const ClassCase &c, std::ostream *out) { *out << c.r << "," << c.g << "," << c.b; }

class Classification : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classification, MatchesTheRules) {
    const ClassCase &row = GetParam();
    const tintwarden_color before = make_record(row.r, row.g, row.b);
    tintwarden_color c = before;
    EXPECT_EQ(tintwarden_get_num_equalized(nullptr, &c), row.equalized);
    EXPECT_EQ(tintwarden_get_num_main(nullptr, &c), row.main);
    EXPECT_EQ(tintwarden_red_is_main(nullptr, &c), row.red_main);
    EXPECT_EQ(tintwarden_green_is_main(nullptr, &c), row.green_main);
    EXPECT_EQ(tintwarden_blue_is_main(nullptr, &c), row.blue_main);
    EXPECT_TRUE(same_bytes(c, before));
}

// The rows come in pairs around the limit of 40. In 200, 100, 60 the lower gap is 40, so equalized
// is 2, but the close pair lies at the bottom and main stays 1; with 59 the gap is 41 and
// equalized drops to 1. In 40, 0, 0 the whole span is 40 and all three channels are main; at 41
// red alone is.
INSTANTIATE_TEST_SUITE_P(
    Examples, Classification,
    ::testing::Values(ClassCase{128, 128, 128, 3, 3, 1, 1, 1},   // grey
                      ClassCase{200, 199, 180, 3, 3, 1, 1, 1},   // all close, all different
                      ClassCase{200, 200, 180, 2, 3, 1, 1, 1},   // exact pair beats closeness
                      ClassCase{255, 0, 0, 2, 1, 1, 0, 0},
                      ClassCase{255, 215, 0, 2, 2, 1, 1, 0},     // 40 is close
                      ClassCase{255, 214, 0, 1, 1, 1, 0, 0},     // 41 is not
                      ClassCase{200, 100, 60, 2, 1, 1, 0, 0},
                      ClassCase{200, 100, 59, 1, 1, 1, 0, 0},
                      ClassCase{40, 0, 0, 2, 3, 1, 1, 1},
                      ClassCase{41, 0, 0, 2, 1, 1, 0, 0},
                      ClassCase{100, 150, 200, 1, 1, 0, 0, 1},   // all gaps above 40
                      // Above the scale: min stays at 255, mid may be missing.
                      ClassCase{300, 300, 300, 3, 3, 1, 1, 1},
                      ClassCase{256, 300, 400, 2, 1, 0, 0, 1},
                      ClassCase{296, 296, 296, 3, 3, 1, 1, 1}));

TEST(XIsMain, TestsTheValueNotThePosition) {
    const tintwarden_color c = make_record(100, 150, 200);
    // The last argument is a channel value, not an index: 200 is the top of this colour, while 150
    // lies 50 below it, past the limit of 40.
    EXPECT_EQ(_tintwarden_x_is_main(nullptr, &c, 200), 1);
    EXPECT_EQ(_tintwarden_x_is_main(nullptr, &c, 150), 0);
    const tintwarden_color pair = make_record(255, 215, 0);
    EXPECT_EQ(_tintwarden_x_is_main(nullptr, &pair, 215), 1);  // within 40 of the top
    EXPECT_EQ(_tintwarden_x_is_main(nullptr, &pair, 0), 0);
    const tintwarden_color lone = make_record(255, 100, 0);
    // 100 lies 155 below the top, so it is not main, although it is the middle value as 215 was in
    // the pair above.
    EXPECT_EQ(_tintwarden_x_is_main(nullptr, &lone, 100), 0);
    EXPECT_EQ(_tintwarden_x_is_main(nullptr, &lone, 255), 1);
    const tintwarden_color close = make_record(10, 20, 30);
    // The span is 20, so the answer is 1 before the value matters, even for one that no channel
    // holds.
    EXPECT_EQ(_tintwarden_x_is_main(nullptr, &close, -12345), 1);  // every channel is main
}

// Selective filters: the colour, then the expected (result, red, green,
// blue) of saturate and dessaturate for each channel.
struct SelectiveCase {
    uint16_t r, g, b;
    // One flag each for red, green and blue, shared by saturate, dessaturate and the check
    // function. It is the expected return value and says whether the channel is set to 255 or 0.
    std::array<bool, 3> acts;
};

void PrintTo(const SelectiveCase &c, std::ostream *out) { *out << c.r << "," << c.g << "," << c.b; }

class Selective : public ::testing::TestWithParam<SelectiveCase> {};

TEST_P(Selective, ActsOnTheListedChannelsOnly) {
    const SelectiveCase &row = GetParam();
    const tintwarden_color before = make_record(row.r, row.g, row.b);
    using Filter = int (*)(const tintwarden_context *, tintwarden_color *);
    // Both arrays must keep the order red, green, blue, because the loop index also selects the
    // flag in acts and the channel passed to the check function.
    const Filter saturate[3] = {tintwarden_filter_selective_saturate_red, tintwarden_filter_selective_saturate_green,
                                tintwarden_filter_selective_saturate_blue};
    const Filter dessaturate[3] = {tintwarden_filter_selective_dessaturate_red,
                                   tintwarden_filter_selective_dessaturate_green,
                                   tintwarden_filter_selective_dessaturate_blue};
    for (size_t channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        // 255 stands for saturate and 0 for dessaturate: the target is the value to be written
        // and, as a condition, picks the array of filters below. Each call starts from a fresh
        // copy, so no filter sees another's result.
        for (uint16_t target : {uint16_t{255}, uint16_t{0}}) {
            tintwarden_color want = before;
            if (row.acts[channel]) {
                (channel == 0 ? want.red : channel == 1 ? want.green : want.blue) = target;
            }
            tintwarden_color c = before;
            // The result tells whether the filter applies, not whether a byte changed: saturating
            // red in 255, 128, 0 returns 1 and leaves the colour as it was.
            EXPECT_EQ((target ? saturate : dessaturate)[channel](nullptr, &c), row.acts[channel]);
            EXPECT_TRUE(same_bytes(c, want)) << describe(c) << " want " << describe(want);
        }
        tintwarden_color c = before;
        EXPECT_EQ(_tintwarden_filter_selective_saturate_x_check(nullptr, &c, static_cast<int>(channel)),
                  row.acts[channel]);
    }
}

// Two equal channels within a span of 40 let all three filters act, as in 200, 200, 180, but three
// different ones do not, as in 200, 199, 180. With wider spans, 200, 100, 60 has a lower gap of 40
// and nothing acts; with 59 the gap is 41 and red acts.
INSTANTIATE_TEST_SUITE_P(
    Examples, Selective,
    ::testing::Values(SelectiveCase{255, 128, 0, {true, false, false}},   // orange: red, already at 255
                      SelectiveCase{255, 0, 0, {false, false, false}},    // pure primary left alone
                      SelectiveCase{200, 150, 150, {false, false, false}},
                      SelectiveCase{200, 100, 60, {false, false, false}},
                      SelectiveCase{200, 100, 59, {true, false, false}},
                      SelectiveCase{255, 215, 0, {true, true, false}},
                      SelectiveCase{255, 214, 0, {true, false, false}},
                      SelectiveCase{200, 200, 180, {true, true, true}},
                      SelectiveCase{200, 199, 180, {false, false, false}},
                      SelectiveCase{40, 0, 0, {true, true, true}},
                      SelectiveCase{41, 0, 0, {false, false, false}},
                      SelectiveCase{100, 150, 200, {false, false, true}},
                      SelectiveCase{0, 0, 0, {false, false, false}},
                      SelectiveCase{255, 255, 255, {false, false, false}},
                      SelectiveCase{256, 300, 400, {false, false, false}},
                      SelectiveCase{255, 300, 400, {false, false, true}}));

TEST(SelectiveGeneric, RefusesChannelIndicesOutsideRgb) {
    // All three channels of this colour can be acted on, as its row in the table above shows, so a
    // refusal here can come only from the index.
    const tintwarden_color before = make_record(200, 200, 180);
    for (int channel : {-1, 3, 1000}) {
        tintwarden_color c = before;
        EXPECT_EQ(_tintwarden_filter_selective_saturate_x_check(nullptr, &c, channel), 0);
        EXPECT_EQ(_tintwarden_filter_selective_saturate_x(nullptr, &c, channel), 0);
        EXPECT_EQ(_tintwarden_filter_selective_dessaturate_x(nullptr, &c, channel), 0);
        EXPECT_TRUE(same_bytes(c, before));
    }
    tintwarden_color c = before;
    // The same colour with a valid index does change: blue goes from 180 to 255, which shows that
    // the colour was not the reason for the refusals.
    EXPECT_EQ(_tintwarden_filter_selective_saturate_x(nullptr, &c, 2), 1);
    EXPECT_EQ(describe(c), "(200, 200, 255)");
}

struct HueCase {
    uint16_t r, g, b;
    int result;
    // The positive shift moves red to green, green to blue and blue to red, and the negative shift
    // goes the other way: 65535, 0, 1 becomes 1, 65535, 0 or 0, 1, 65535. Greys stay as they are
    // and give a result of 0.
    uint16_t positive[3], negative[3];
};

void PrintTo(const HueCase &c, std::ostream *out) { *out << c.r << "," << c.g << "," << c.b; }

class HueShift : public ::testing::TestWithParam<HueCase> {};

TEST_P(HueShift, RotatesNonGreyColours) {
    const HueCase &row = GetParam();
    const tintwarden_color before = make_record(row.r, row.g, row.b);
    tintwarden_color pos = before, neg = before;
    EXPECT_EQ(tintwarden_filter_hue_shift_positive(nullptr, &pos), row.result);
    EXPECT_EQ(tintwarden_filter_hue_shift_negative(nullptr, &neg), row.result);
    // The record built from the expected values gets host fields of its own, so the colours are
    // compared as text and the host fields separately, against the original.
    EXPECT_EQ(describe(pos), describe(make_record(row.positive[0], row.positive[1], row.positive[2])));
    EXPECT_TRUE(host_fields_equal(pos, before));
    EXPECT_EQ(describe(neg), describe(make_record(row.negative[0], row.negative[1], row.negative[2])));
    EXPECT_TRUE(host_fields_equal(neg, before));
    // Each undoes the other, and three of either come back to the start.
    tintwarden_color round_trip = pos;
    tintwarden_filter_hue_shift_negative(nullptr, &round_trip);
    EXPECT_TRUE(same_bytes(round_trip, before));
    tintwarden_color thrice = before;
    for (int i = 0; i < 3; ++i) {
        tintwarden_filter_hue_shift_positive(nullptr, &thrice);
    }
    EXPECT_TRUE(same_bytes(thrice, before));
}

// The rows above 255 show that values are moved whole, neither clamped nor cut to eight bits.
INSTANTIATE_TEST_SUITE_P(
    Examples, HueShift,
    ::testing::Values(HueCase{255, 0, 0, 1, {0, 255, 0}, {0, 0, 255}},
                      HueCase{10, 10, 10, 0, {10, 10, 10}, {10, 10, 10}},
                      HueCase{0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
                      HueCase{200, 200, 180, 1, {180, 200, 200}, {200, 180, 200}},
                      HueCase{65535, 0, 1, 1, {1, 65535, 0}, {0, 1, 65535}},
                      HueCase{300, 300, 300, 0, {300, 300, 300}, {300, 300, 300}}));

}  // namespace
