// Every colour on the 0 to 255 scale through every exported function,
// against the colour-shape model.
#include <gtest/gtest.h>

#include "records.h"
#include "shape_model.h"

namespace {

// Walks the colours of the 0 to 255 scale by index and compares each library answer with one
// derived from the shape model. Expected pairs a return value with the whole record that should
// remain, so one comparison covers the result, the channels and the host fields. The expected_
// functions build it from the untouched colour and its model, and check_filter runs a filter on a
// copy and compares the two. The statistics and classification tests compare plain numbers instead
// and also require an unwritten record. Each test collects its mismatches and reports them after
// its loop.
struct Expected {
    int result;
    tintwarden_color record;
};

using Model = ShapeModel;

// Starts from "nothing happens" and changes a single channel only if the model says that channel's
// filter acts. The result is 1 whenever it acts, even if the channel already holds the target.
Expected expected_selective(const tintwarden_color &before, const Model &m, int channel, uint16_t target) {
    Expected e{0, before};
    // The range test must come before the lookup: a channel of -1 cast to size_t would become a
    // huge index.
    if (channel >= 0 && channel <= 2 && m.selective_acts[static_cast<size_t>(channel)]) {
        e.result = 1;
        (channel == 0 ? e.record.red : channel == 1 ? e.record.green : e.record.blue) = target;
    }
    return e;
}

// Greys are left alone with a result of 0. Any other colour is rotated by reading from before and
// writing to the copy, so no channel is overwritten before it is used.
Expected expected_hue_shift(const tintwarden_color &before, bool positive) {
    Expected e{0, before};
    if (before.red == before.green && before.green == before.blue) {
        return e;
    }
    e.result = 1;
    if (positive) {
        e.record.red = before.blue;
        e.record.green = before.red;
        e.record.blue = before.green;
    } else {
        e.record.red = before.green;
        e.record.green = before.blue;
        e.record.blue = before.red;
    }
    return e;
}

// Turns a code into a channel and a target by subtracting the first code of its group: code 5
// gives channel 5 - 4 = 1 and target 0, so green is cleared.
Expected expected_for_code(const tintwarden_color &before, const Model &m, uint32_t code) {
    if (code >= 1 && code <= 3) {
        return expected_selective(before, m, static_cast<int>(code) - 1, 255);
    }
    if (code >= 4 && code <= 6) {
        return expected_selective(before, m, static_cast<int>(code) - 4, 0);
    }
    if (code == 7 || code == 8) {
        return expected_hue_shift(before, code == 7);
    }
    // Code 0 and the codes from 9 up end here and must leave the record alone with a result of 0.
    return {0, before};
}

Model model_for(const tintwarden_color &c) { return shape_model(c.red, c.green, c.blue); }

// Takes the filter as a callable, so wrappers, generic functions and dispatch through a handle
// share one comparison. The message says separately when the host fields changed, which sets a
// stray write apart from a wrong channel.
template <typename Filter>
void check_filter(Mismatches &mismatches, const char *name, const tintwarden_color &before,
                  const Expected &expected, Filter &&filter) {
    tintwarden_color after = before;
    const int result = filter(&after);
    if (result != expected.result || !same_bytes(after, expected.record)) {
        mismatches.add(std::string(name) + " on " + describe(before) + ": got " + std::to_string(result) + " " +
                       describe(after) + ", want " + std::to_string(expected.result) + " " +
                       describe(expected.record) + (host_fields_equal(after, before) ? "" : " (host fields changed)"));
    }
}

TEST(Exhaustive, ChannelStatistics) {
    Mismatches mismatches;
    // With a kColorStride of 1 this visits each colour; a larger stride samples them evenly.
    for (uint32_t i = 0; i < kAllColors; i += kColorStride) {
        const tintwarden_color before = record_for_index(i);
        tintwarden_color c = before;
        // The value -7 is neither a possible channel value nor the -1 that stands for a missing
        // middle, so an output the library fails to write shows up as a mismatch.
        int32_t max = -7, mid = -7, min = -7, num_max = -7, num_min = -7;
        _tintwarden_calc_all_values(&c, &max, &mid, &min, &num_max, &num_min);
        const Model m = model_for(before);
        if (max != m.max || mid != m.mid || min != m.min || num_max != m.num_max || num_min != m.num_min ||
            !same_bytes(c, before)) {
            mismatches.add(describe(before) + ": got " + std::to_string(max) + " " + std::to_string(mid) + " " +
                           std::to_string(min) + " " + std::to_string(num_max) + " " + std::to_string(num_min));
        }
    }
    EXPECT_NO_MISMATCHES(mismatches);
}

TEST(Exhaustive, Classification) {
    tintwarden_context *handle = tintwarden_create();
    ASSERT_NE(handle, nullptr);
    Mismatches mismatches;
    for (uint32_t i = 0; i < kAllColors; i += kColorStride) {
        const tintwarden_color before = record_for_index(i);
        tintwarden_color c = before;
        const Model m = model_for(before);
        // Answers are matched to want by position, and a mismatch message gives only that
        // position. An entry added here needs its partner at the same place in want.
        const int got[] = {
            tintwarden_get_num_equalized(handle, &c),
            tintwarden_get_num_main(handle, &c),
            tintwarden_red_is_main(handle, &c),
            tintwarden_green_is_main(handle, &c),
            tintwarden_blue_is_main(handle, &c),
            _tintwarden_x_is_main(handle, &c, c.red),
            _tintwarden_x_is_main(handle, &c, c.green),
            _tintwarden_x_is_main(handle, &c, c.blue),
            // No channel on this scale holds these values.
            _tintwarden_x_is_main(handle, &c, 1000),
            _tintwarden_x_is_main(handle, &c, -1),
        };
        // The last two answers are for 1000 and -1, which no channel here can equal, so they are
        // expected to be 1 only where the model says that every value counts as main.
        const int want[] = {
            m.equalized, m.main_count, m.is_main[0], m.is_main[1], m.is_main[2], m.is_main[0], m.is_main[1],
            m.is_main[2], m.every_value_main, m.every_value_main,
        };
        for (size_t k = 0; k < std::size(want); ++k) {
            if (got[k] != want[k]) {
                mismatches.add(describe(before) + ": answer " + std::to_string(k) + " is " +
                               std::to_string(got[k]) + ", want " + std::to_string(want[k]));
            }
        }
        if (!same_bytes(c, before)) {
            mismatches.add(describe(before) + ": record written");
        }
    }
    EXPECT_NO_MISMATCHES(mismatches);
    tintwarden_destroy(handle);
}

TEST(Exhaustive, SelectiveFilters) {
    tintwarden_context *handle = tintwarden_create();
    ASSERT_NE(handle, nullptr);
    using Wrapper = int (*)(const tintwarden_context *, tintwarden_color *);
    struct WrapperCase {
        const char *name;
        Wrapper filter;
        int channel;
        uint16_t target;
    };
    // The channel and target beside each function drive the expectation, so a wrapper bound to the
    // wrong channel or the wrong target fails.
    const WrapperCase wrappers[] = {
        {"saturate_red", tintwarden_filter_selective_saturate_red, 0, 255},
        {"saturate_green", tintwarden_filter_selective_saturate_green, 1, 255},
        {"saturate_blue", tintwarden_filter_selective_saturate_blue, 2, 255},
        {"dessaturate_red", tintwarden_filter_selective_dessaturate_red, 0, 0},
        {"dessaturate_green", tintwarden_filter_selective_dessaturate_green, 1, 0},
        {"dessaturate_blue", tintwarden_filter_selective_dessaturate_blue, 2, 0},
    };
    Mismatches mismatches;
    for (uint32_t i = 0; i < kAllColors; i += kColorStride) {
        const tintwarden_color before = record_for_index(i);
        const Model m = model_for(before);
        // The values -1 and 3 lie just outside the valid channels. The check must answer 0 for
        // them and both generic filters must leave the record alone.
        for (int channel = -1; channel <= 3; ++channel) {
            tintwarden_color c = before;
            // The condition becomes exactly 0 or 1, so the library's check has to return 1 for
            // yes, not just any nonzero value.
            const int want = channel >= 0 && channel <= 2 && m.selective_acts[static_cast<size_t>(channel)];
            if (_tintwarden_filter_selective_saturate_x_check(handle, &c, channel) != want || !same_bytes(c, before)) {
                mismatches.add("check " + std::to_string(channel) + " on " + describe(before));
            }
            check_filter(mismatches, "saturate_x", before, expected_selective(before, m, channel, 255),
                         [&](tintwarden_color *r) { return _tintwarden_filter_selective_saturate_x(handle, r, channel); });
            check_filter(mismatches, "dessaturate_x", before, expected_selective(before, m, channel, 0),
                         [&](tintwarden_color *r) { return _tintwarden_filter_selective_dessaturate_x(handle, r, channel); });
        }
        for (const WrapperCase &w : wrappers) {
            check_filter(mismatches, w.name, before, expected_selective(before, m, w.channel, w.target),
                         [&](tintwarden_color *r) { return w.filter(handle, r); });
        }
    }
    EXPECT_NO_MISMATCHES(mismatches);
    tintwarden_destroy(handle);
}

TEST(Exhaustive, HueShifts) {
    Mismatches mismatches;
    for (uint32_t i = 0; i < kAllColors; i += kColorStride) {
        const tintwarden_color before = record_for_index(i);
        // The handle is null, so the hue shifts must work without any state from it.
        check_filter(mismatches, "hue_shift_positive", before, expected_hue_shift(before, true),
                     [](tintwarden_color *r) { return tintwarden_filter_hue_shift_positive(nullptr, r); });
        check_filter(mismatches, "hue_shift_negative", before, expected_hue_shift(before, false),
                     [](tintwarden_color *r) { return tintwarden_filter_hue_shift_negative(nullptr, r); });
    }
    EXPECT_NO_MISMATCHES(mismatches);
}

TEST(Exhaustive, DispatchEveryCode) {
    const tintwarden_color base = make_record(1, 2, 3);
    // Covers each code with a filter of its own, then 0 and three codes above 8, up to the largest
    // that fits, which must do nothing.
    const uint32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, UINT32_MAX};
    tintwarden_context *handles[std::size(codes)];
    // The names are built once up front, so the loop over the colours does not make a new string
    // for each call.
    std::string names[std::size(codes)];
    for (size_t k = 0; k < std::size(codes); ++k) {
        names[k] = "code " + std::to_string(codes[k]);
        handles[k] = tintwarden_create();
        ASSERT_NE(handles[k], nullptr);
        // The base colour is set before the code because codes from 9 up are refused on a handle
        // without one.
        tintwarden_set_base_color(handles[k], &base);
        ASSERT_EQ(tintwarden_set_filter_type(handles[k], codes[k]), 0);
    }
    Mismatches mismatches;
    for (uint32_t i = 0; i < kAllColors; i += kColorStride) {
        const tintwarden_color before = record_for_index(i);
        const Model m = model_for(before);
        for (size_t k = 0; k < std::size(codes); ++k) {
            check_filter(mismatches, names[k].c_str(), before, expected_for_code(before, m, codes[k]),
                         [&](tintwarden_color *r) { return tintwarden_filter(handles[k], r); });
        }
    }
    EXPECT_NO_MISMATCHES(mismatches);
    for (tintwarden_context *h : handles) {
        tintwarden_destroy(h);
    }
}

}  // namespace
