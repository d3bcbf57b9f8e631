// Channel values above 255, where the statistics clamp the smallest value
// and the middle value can be missing: every function against the literal
// rule-by-rule reference, on a grid of boundary values and millions of
// random colours.
#include <gtest/gtest.h>

#include <vector>

#include "literal_reference.h"
#include "records.h"

namespace {

// Two generators, one building each triple of a list of edge values and one drawing pseudo-random
// triples, hand their colours to a single checker. The checker runs the library and the reference
// side by side on separate copies of a colour and compares both the returned values and the bytes
// left in the record. Differences are gathered while the loop runs and reported once at the end,
// so one bad colour does not hide the others. Handles for the filter codes are made before the
// colours are visited and destroyed after the report.
std::vector<tintwarden_color> boundary_grid() {
    // The values crowd around 0, 40, 255 and 65535 and around points 40 away from the last two:
    // 255 - 40 = 215, 255 + 40 = 295, 65535 - 40 = 65495. With 23 values a channel the grid has 23
    // * 23 * 23 = 12167 colours.
    const uint16_t edges[] = {0, 1, 39, 40, 41, 214, 215, 254, 255, 256, 257, 294, 295, 296, 297, 300, 340,
                              341, 1000, 65494, 65495, 65534, 65535};
    std::vector<tintwarden_color> colors;
    for (uint16_t r : edges) {
        for (uint16_t g : edges) {
            for (uint16_t b : edges) {
                colors.push_back(make_record(r, g, b));
            }
        }
    }
    return colors;
}

// Random colours, half over the whole 16-bit range and half near the top of
// the scale, where clamping and closeness meet.
std::vector<tintwarden_color> random_colors(size_t count) {
    std::vector<tintwarden_color> colors;
    colors.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t bits = mix64(i);
        // The shifts 0, 16 and 32 take separate 16-bit pieces of one 64-bit word, so the three
        // channels share no bits.
        auto channel = [&](int shift) {
            const auto raw = static_cast<uint16_t>(bits >> shift);
            // Even indexes land in 200 to 359, on both sides of 255: a raw value of 65535 leaves
            // 95 after the division by 160 and becomes 295.
            return i % 2 ? raw : static_cast<uint16_t>(200 + raw % 160);
        };
        colors.push_back(make_record(channel(0), channel(16), channel(32), i));
    }
    return colors;
}

void check_against_reference(const std::vector<tintwarden_color> &colors) {
    // The index is also the filter code, so handles[4] filters with code 4.
    tintwarden_context *handles[9];
    for (uint32_t code = 0; code < 9; ++code) {
        handles[code] = tintwarden_create();
        ASSERT_NE(handles[code], nullptr);
        ASSERT_EQ(tintwarden_set_filter_type(handles[code], code), 0);
    }
    Mismatches mismatches;
    for (const tintwarden_color &before : colors) {
        // The library gets the copy c while before stays untouched, which lets the byte comparison
        // further down show a classification call that writes to its record.
        tintwarden_color c = before;
        int32_t got[5], want[5];
        _tintwarden_calc_all_values(&c, &got[0], &got[1], &got[2], &got[3], &got[4]);
        literal::calc_all_values(&before, &want[0], &want[1], &want[2], &want[3], &want[4]);
        if (!std::equal(got, got + 5, want)) {
            mismatches.add("statistics of " + describe(before));
        }
        // want[1] is the reference's middle value, which can be -1 when there is none. The literal
        // -1 is probed for each colour as well, though no unsigned channel can hold it.
        const int32_t probes[] = {before.red, before.green, before.blue, want[1], -1};
        bool classified = tintwarden_get_num_equalized(nullptr, &c) == literal::get_num_equalized(&before) &&
                          tintwarden_get_num_main(nullptr, &c) == literal::get_num_main(&before) &&
                          tintwarden_red_is_main(nullptr, &c) == literal::x_is_main(&before, before.red) &&
                          tintwarden_green_is_main(nullptr, &c) == literal::x_is_main(&before, before.green) &&
                          tintwarden_blue_is_main(nullptr, &c) == literal::x_is_main(&before, before.blue);
        for (int32_t value : probes) {
            classified = classified && _tintwarden_x_is_main(nullptr, &c, value) == literal::x_is_main(&before, value);
        }
        // Channels run from 0 to 2, so -1 and 3 test the refusal on either side of the range.
        for (int channel = -1; channel <= 3; ++channel) {
            classified = classified && _tintwarden_filter_selective_saturate_x_check(nullptr, &c, channel) ==
                                           literal::selective_check(&before, channel);
        }
        if (!classified || !same_bytes(c, before)) {
            mismatches.add("classification of " + describe(before));
        }
        for (uint32_t code = 0; code < 9; ++code) {
            // Each code starts from a fresh copy; otherwise one filter's output would become the
            // next one's input.
            tintwarden_color got_record = before, want_record = before;
            const int result = tintwarden_filter(handles[code], &got_record);
            if (result != literal::filter(code, &want_record) || !same_bytes(got_record, want_record)) {
                mismatches.add("code " + std::to_string(code) + " on " + describe(before) + " gave " +
                               describe(got_record));
            }
        }
        for (int channel = -1; channel <= 3; ++channel) {
            tintwarden_color sat = before, sat_want = before, des = before, des_want = before;
            if (_tintwarden_filter_selective_saturate_x(nullptr, &sat, channel) !=
                    literal::selective_saturate(&sat_want, channel) ||
                _tintwarden_filter_selective_dessaturate_x(nullptr, &des, channel) !=
                    literal::selective_dessaturate(&des_want, channel) ||
                !same_bytes(sat, sat_want) || !same_bytes(des, des_want)) {
                mismatches.add("generic filters, channel " + std::to_string(channel) + ", on " + describe(before));
            }
        }
    }
    EXPECT_NO_MISMATCHES(mismatches);
    for (tintwarden_context *h : handles) {
        tintwarden_destroy(h);
    }
}

TEST(AboveScale, BoundaryGridMatchesTheRules) { check_against_reference(boundary_grid()); }

// The stride divides the number of random colours, so a larger stride gives a shorter run.
TEST(AboveScale, RandomColoursMatchTheRules) { check_against_reference(random_colors(4'000'000 / kColorStride)); }

}  // namespace
