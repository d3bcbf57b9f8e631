// The whole-array call against per-record calls, and its two paths against
// each other.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernels.h"
#include "records.h"

namespace {

// The per-record call serves as the model for the array call: one copy of the input goes through
// each, and both the records and the number of changed records must agree. Further tests vary
// where the array starts, how long it is and how it is aligned, and let another thread write to
// the records during filtering. The last test skips the handles and compares the kernels directly,
// with the first as the reference. Results are tied to codes by position, since Handles keeps one
// handle for each entry of this list in the same order.
const uint32_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, UINT32_MAX};

std::vector<tintwarden_color> all_colors() {
    std::vector<tintwarden_color> colors;
    // The extra one covers the rounding: 10 colours with a stride of 3 give indexes 0, 3, 6 and 9,
    // which is 10 / 3 + 1 = 4 records.
    colors.reserve(kAllColors / kColorStride + 1);
    for (uint32_t i = 0; i < kAllColors; i += kColorStride) {
        colors.push_back(record_for_index(i));
    }
    return colors;
}

// Colours above the scale, where the vector path's unsigned lanes and the
// clamped smallest value meet.
std::vector<tintwarden_color> colors_above_scale() {
    std::vector<tintwarden_color> colors;
    for (uint64_t i = 0; i < 3'000'000 / kColorStride; ++i) {
        const uint64_t bits = mix64(i);
        auto channel = [&](int shift) {
            const auto raw = static_cast<uint16_t>(bits >> shift);
            // The index picks one of three ranges in turn: all 16 bits, 200 to 335, or 65400 to
            // 65535. The largest remainder is 135, and 65400 + 135 = 65535, so the sum just fits
            // in a channel.
            return i % 3 == 0 ? raw : static_cast<uint16_t>((i % 3 == 1 ? 200 : 65400) + raw % 136);
        };
        colors.push_back(make_record(channel(0), channel(16), channel(32), i));
    }
    return colors;
}

// Owns one handle for each entry of kCodes and destroys them when it goes out of scope, including
// when a failed ASSERT returns early from a test. The index is a position in kCodes, not a code:
// position 10 holds UINT32_MAX.
class Handles {
public:
    Handles() {
        for (uint32_t code : kCodes) {
            tintwarden_context *h = tintwarden_create();
            // This must come before the filter type is set, or the codes from 9 up would be
            // refused.
            tintwarden_set_base_color(h, &base_);
            EXPECT_EQ(tintwarden_set_filter_type(h, code), 0);
            handles_.push_back(h);
        }
    }
    ~Handles() {
        for (tintwarden_context *h : handles_) {
            tintwarden_destroy(h);
        }
    }
    const tintwarden_context *operator[](size_t k) const { return handles_[k]; }

private:
    tintwarden_color base_ = make_record(0, 0, 0);
    std::vector<tintwarden_context *> handles_;
};

void expect_same_records(const std::vector<tintwarden_color> &got, const std::vector<tintwarden_color> &want,
                         const std::string &what) {
    // The loop indexes both arrays by the length of got, so differing sizes have to stop the
    // comparison here.
    ASSERT_EQ(got.size(), want.size());
    Mismatches mismatches;
    for (size_t i = 0; i < got.size(); ++i) {
        if (!same_bytes(got[i], want[i])) {
            mismatches.add(what + ": record " + std::to_string(i) + " is " + describe(got[i]) + ", want " +
                           describe(want[i]));
        }
    }
    EXPECT_NO_MISMATCHES(mismatches);
}

void expect_array_equals_per_record(const std::vector<tintwarden_color> &input) {
    const Handles handles;
    for (size_t k = 0; k < std::size(kCodes); ++k) {
        SCOPED_TRACE("code " + std::to_string(kCodes[k]));
        std::vector<tintwarden_color> per_record = input, array = input;
        size_t want = 0;
        for (tintwarden_color &c : per_record) {
            // A per-record call returns 1 when its filter acts and 0 when it does not, so the sum
            // is the count that the array call should return.
            want += static_cast<size_t>(tintwarden_filter(handles[k], &c));
        }
        EXPECT_EQ(tintwarden_filter_colors(handles[k], array.data(), array.size()), want);
        expect_same_records(array, per_record, "code " + std::to_string(kCodes[k]));
    }
}

TEST(FilterColors, EqualsPerRecordCallsOnEveryColour) { expect_array_equals_per_record(all_colors()); }

TEST(FilterColors, EqualsPerRecordCallsAboveTheScale) { expect_array_equals_per_record(colors_above_scale()); }

TEST(FilterColors, EveryLengthAndStartTouchesOnlyItsRecords) {
    const Handles handles;
    // Colours that every selective filter acts on, so that every record
    // changes under every code from 1 to 8.
    std::vector<tintwarden_color> pool;
    for (uint64_t i = 0; i < 96; ++i) {
        pool.push_back(i % 2 ? make_record(200, 200, 180, i) : make_record(180, 200, 200, i));
    }
    for (size_t k = 0; k < std::size(kCodes); ++k) {
        for (size_t start = 0; start <= 9; ++start) {
            // The furthest end is 9 + 70 = 79 of 96 records, so at least 17 untouched records
            // always follow the range and would show a write past its end.
            for (size_t length = 0; length <= 70; ++length) {
                std::vector<tintwarden_color> array = pool, per_record = pool;
                size_t want = 0;
                for (size_t i = start; i < start + length; ++i) {
                    want += static_cast<size_t>(tintwarden_filter(handles[k], &per_record[i]));
                }
                ASSERT_EQ(tintwarden_filter_colors(handles[k], array.data() + start, length), want)
                    << "code " << kCodes[k] << ", start " << start << ", length " << length;
                // Compares the whole pool rather than the filtered range, which also catches
                // writes before start and after the last record.
                ASSERT_EQ(memcmp(array.data(), per_record.data(), array.size() * sizeof array[0]), 0)
                    << "code " << kCodes[k] << ", start " << start << ", length " << length;
            }
        }
    }
}

TEST(FilterColors, RecordsOffTheVectorAlignment) {
    // Records that start 8 bytes past a 16-byte boundary.
    const Handles handles;
    // The 8 spare bytes make room for the shifted start: 39 records from offset 8 end at byte 632
    // of 648.
    alignas(16) unsigned char storage[sizeof(tintwarden_color) * 40 + 8];
    auto *colors = reinterpret_cast<tintwarden_color *>(storage + 8);
    for (size_t k = 0; k < std::size(kCodes); ++k) {
        std::vector<tintwarden_color> want;
        for (uint16_t i = 0; i < 39; ++i) {
            // The records are rebuilt for each code because the array call changes them in place.
            // Red falls from 255 to 217 while green climbs from 0 to 228, so the two cross within
            // the array.
            colors[i] = make_record(static_cast<uint16_t>(255 - i), static_cast<uint16_t>(i * 6), 0, i);
            want.push_back(colors[i]);
            tintwarden_filter(handles[k], &want.back());
        }
        tintwarden_filter_colors(handles[k], colors, 39);
        EXPECT_EQ(memcmp(colors, want.data(), 39 * sizeof(tintwarden_color)), 0) << "code " << kCodes[k];
    }
}

TEST(FilterColors, NoRecordsMeansNoAccess) {
    const Handles handles;
    for (size_t k = 0; k < std::size(kCodes); ++k) {
        // A null pointer is acceptable with a length of 0, and the count must then be 0 for each
        // code.
        EXPECT_EQ(tintwarden_filter_colors(handles[k], nullptr, 0), 0u);
    }
}

TEST(FilterColors, HostWordWrittenMeanwhileSurvives) {
    // The host keeps writing its own word while the library filters the same
    // records: the library must neither read it (a race) nor store it back
    // (a whole-record store would put back stale bytes).
    const Handles handles;
    std::vector<tintwarden_color> colors(4096);
    for (size_t i = 0; i < colors.size(); ++i) {
        colors[i] = make_record(static_cast<uint16_t>(i % 256), 40, 0);
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> last_round{0};
    std::thread host([&] {
        uint64_t round = 0;
        // The body runs at least once even if stop is already set, so the records always carry a
        // finished round to compare with.
        do {
            ++round;
            for (tintwarden_color &c : colors) {
                // The atomic store is relaxed because only the value matters here. A plain read or
                // write of the same word by the library would be a data race with it.
                std::atomic_ref<uint64_t>(c.host_data).store(round, std::memory_order_relaxed);
            }
            // Stored only after the whole array has been written, so last_round names a round that
            // reached each record.
            last_round.store(round, std::memory_order_release);
        } while (!stop.load(std::memory_order_relaxed));
    });
    // Position 7 holds code 7, the positive hue shift. None of these colours is grey, so each pass
    // rewrites the channels beside the host word in each record.
    for (int pass = 0; pass < 2000; ++pass) {
        tintwarden_filter_colors(handles[7], colors.data(), colors.size());
    }
    stop = true;
    // The thread has to finish before the plain reads below, which would otherwise race with its
    // stores.
    host.join();
    const uint64_t round = last_round.load(std::memory_order_acquire);
    for (size_t i = 0; i < colors.size(); ++i) {
        // Since stop is tested only between rounds, each record must hold the last round's number.
        // An older number would mean that the library had put back a value it read earlier.
        ASSERT_EQ(colors[i].host_data, round);
        ASSERT_EQ(colors[i].host_extra, make_record(static_cast<uint16_t>(i % 256), 40, 0).host_extra);
    }
}

// Every instruction-set variant this processor runs against the portable one.
TEST(FilterColors, EveryVariantAgreesWithPortable) {
    std::vector<tintwarden_color> input = all_colors();
    const std::vector<tintwarden_color> above = colors_above_scale();
    input.insert(input.end(), above.begin(), above.end());
    const tintwarden::Kernels *variants[8] = {};
    const size_t count = tintwarden::supported_kernels(variants, std::size(variants));
    // Starts at 1 because entry 0 is the portable kernel that the others are compared with. With
    // only that one supported, the loop does nothing.
    for (size_t v = 1; v < count; ++v) {
        SCOPED_TRACE(variants[v]->name);
        for (uint32_t code : kCodes) {
            // Both copies are made afresh for each code, since the kernels filter in place and the
            // next code needs the original colours.
            std::vector<tintwarden_color> vector_path = input, portable_path = input;
            const size_t a = variants[v]->filter_colors(code, vector_path.data(), vector_path.size());
            const size_t b = variants[0]->filter_colors(code, portable_path.data(), portable_path.size());
            EXPECT_EQ(a, b) << "code " << code;
            expect_same_records(vector_path, portable_path, "code " + std::to_string(code));
        }
    }
}

}  // namespace
