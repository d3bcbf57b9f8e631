// The handle's settings and the dispatching call.
#include <gtest/gtest.h>

#include "context.h"  // the private record, to see the stored settings
#include "records.h"

namespace {

// Gives each test a handle of its own: gtest builds a new fixture object per test, the member
// initialiser creates the handle before SetUp runs, and TearDown destroys it even when the body
// stopped at a failed ASSERT.
class Handle : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can read the handle's
    // fields without a null check.
    void SetUp() override { ASSERT_NE(handle, nullptr); }
    void TearDown() override { EXPECT_EQ(tintwarden_destroy(handle), 0); }
    tintwarden_context *handle = tintwarden_create();
};

TEST_F(Handle, StartsEmptyAndFiltersNothing) {
    EXPECT_EQ(handle->filter_type, 0u);
    EXPECT_EQ(handle->base_colors, nullptr);
    EXPECT_EQ(handle->num_base_colors, 0);
    tintwarden_color c = make_record(255, 128, 0);
    // Copied before the call, so the check below covers the whole record and not just the returned
    // 0.
    const tintwarden_color before = c;
    EXPECT_EQ(tintwarden_filter(handle, &c), 0);
    EXPECT_TRUE(same_bytes(c, before));
}

TEST(Destroy, AcceptsNull) { EXPECT_EQ(tintwarden_destroy(nullptr), 0); }

// Each row: base colours to set (or remove), then a code, and what follows.
enum class Base { none, one_null, one, array_count_zero, array_then_removed };

// result is the return value expected for code, and stored is filter_type afterwards. In a refused
// row stored is 0, the code a new handle starts with, so a refusal that still wrote the code would
// show.
struct SetFilterCase {
    const char *what;
    Base base;
    uint32_t code;
    int result;
    uint32_t stored;
};

// gtest finds this overload by argument type and prints the row's words in place of its raw bytes.
void PrintTo(const SetFilterCase &c, std::ostream *out) { *out << c.what; }

class SetFilterType : public Handle, public ::testing::WithParamInterface<SetFilterCase> {};

TEST_P(SetFilterType, AcceptsOrRefuses) {
    const SetFilterCase &row = GetParam();
    const tintwarden_color bases[2] = {make_record(1, 2, 3), make_record(4, 5, 6)};
    // The base colours go in before the code, because whether a code above 8 is accepted depends
    // on them at the moment it is set.
    switch (row.base) {
        case Base::none: break;
        case Base::one_null: EXPECT_EQ(tintwarden_set_base_color(handle, nullptr), 0); break;
        case Base::one: EXPECT_EQ(tintwarden_set_base_color(handle, &bases[0]), 0); break;
        case Base::array_count_zero: EXPECT_EQ(tintwarden_set_base_colors(handle, bases, 0), 0); break;
        case Base::array_then_removed:
            EXPECT_EQ(tintwarden_set_base_colors(handle, bases, 2), 0);
            EXPECT_EQ(tintwarden_remove_base_color(handle), 0);
            break;
    }
    EXPECT_EQ(tintwarden_set_filter_type(handle, row.code), row.result);
    EXPECT_EQ(handle->filter_type, row.stored);
}

// Codes 8 and 9 are the two sides of the limit: 8 is accepted with no base colour, 9 needs a
// non-null base address. The row with count 0 shows that the address alone decides.
INSTANTIATE_TEST_SUITE_P(
    Codes, SetFilterType,
    ::testing::Values(SetFilterCase{"every table code is always stored", Base::none, 8, 0, 8},
                      SetFilterCase{"code 0 is stored", Base::none, 0, 0, 0},
                      SetFilterCase{"beyond the table without base colours", Base::none, 9, 1, 0},
                      SetFilterCase{"largest code without base colours", Base::none, UINT32_MAX, 1, 0},
                      SetFilterCase{"a null base address counts as none", Base::one_null, 9, 1, 0},
                      SetFilterCase{"the address decides, not the count", Base::array_count_zero, 9, 0, 9},
                      SetFilterCase{"largest code with a base colour", Base::one, UINT32_MAX, 0, UINT32_MAX},
                      SetFilterCase{"removed base colours refuse again", Base::array_then_removed, 10, 1, 0}));

TEST_F(Handle, BaseColoursAreStoredAsGivenAndNeverRead) {
    // An address that must never be read through: reading it would fault.
    const auto *unreadable = reinterpret_cast<const tintwarden_color *>(uintptr_t{16});
    // Both the address and the negative count must come back unchanged from the record. Filtering
    // (255, 128, 0) with the red saturate code then returns 1 without touching address 16.
    EXPECT_EQ(tintwarden_set_base_colors(handle, unreadable, -5), 0);
    EXPECT_EQ(handle->base_colors, unreadable);
    EXPECT_EQ(handle->num_base_colors, -5);
    ASSERT_EQ(tintwarden_set_filter_type(handle, TINTWARDEN_FILTER_SELECTIVE_SATURATE_RED), 0);
    tintwarden_color c = make_record(255, 128, 0);
    EXPECT_EQ(tintwarden_filter(handle, &c), 1);

    // The single-colour setter stores a count of 1 even for a null address, and leaves the filter
    // code set above in place.
    EXPECT_EQ(tintwarden_set_base_color(handle, nullptr), 0);
    EXPECT_EQ(handle->base_colors, nullptr);
    EXPECT_EQ(handle->num_base_colors, 1);
    EXPECT_EQ(handle->filter_type, TINTWARDEN_FILTER_SELECTIVE_SATURATE_RED);
}

// The base colours are consulted when a code is set, not afterwards: 9 survives their removal,
// while a new 10 is refused and leaves 9 stored.
TEST_F(Handle, RemovingBaseColoursKeepsAnAcceptedCode) {
    const tintwarden_color base = make_record(9, 9, 9);
    ASSERT_EQ(tintwarden_set_base_color(handle, &base), 0);
    ASSERT_EQ(tintwarden_set_filter_type(handle, 9), 0);
    EXPECT_EQ(tintwarden_remove_base_color(handle), 0);
    EXPECT_EQ(handle->base_colors, nullptr);
    EXPECT_EQ(handle->num_base_colors, 0);
    EXPECT_EQ(handle->filter_type, 9u);
    EXPECT_EQ(tintwarden_set_filter_type(handle, 10), 1);
    EXPECT_EQ(handle->filter_type, 9u);
    // A stored code above 8 filters nothing; either hue shift would have changed this colour.
    tintwarden_color c = make_record(255, 0, 0);
    const tintwarden_color before = c;
    EXPECT_EQ(tintwarden_filter(handle, &c), 0);
    EXPECT_TRUE(same_bytes(c, before));
}

struct DispatchCase {
    uint32_t code;
    tintwarden_color before;
    int result;
    tintwarden_color after;  // host fields as in before
};

// gtest names each case by printing it; this keeps the padding bytes out.
void PrintTo(const DispatchCase &c, std::ostream *out) { *out << "code " << c.code << " on " << describe(c.before); }

class Dispatch : public Handle, public ::testing::WithParamInterface<DispatchCase> {};

// A base colour is set for every row so that codes 9 and UINT32_MAX are accepted too. They must
// then reach the filter call and come back with 0.
TEST_P(Dispatch, AppliesTheSelectedFilter) {
    const DispatchCase &row = GetParam();
    const tintwarden_color base = make_record(0, 0, 0);
    tintwarden_set_base_color(handle, &base);
    ASSERT_EQ(tintwarden_set_filter_type(handle, row.code), 0);
    tintwarden_color c = row.before;
    EXPECT_EQ(tintwarden_filter(handle, &c), row.result);
    EXPECT_EQ(describe(c), describe(row.after));
    EXPECT_TRUE(host_fields_equal(c, row.before));
}

tintwarden_color rgb(uint16_t r, uint16_t g, uint16_t b) { return make_record(r, g, b, 0x5eed); }

// Several rows sit on a rule's edge. In (255, 215, 0) green is exactly 40 below red, so it still
// counts as a main channel and code 2 raises it to 255. Code 4 acts on (255, 128, 0) but not on
// (255, 0, 0), whose two equal low channels rule it out.
INSTANTIATE_TEST_SUITE_P(
    Codes, Dispatch,
    ::testing::Values(DispatchCase{0, rgb(255, 128, 0), 0, rgb(255, 128, 0)},
                      DispatchCase{1, rgb(255, 128, 0), 1, rgb(255, 128, 0)},
                      DispatchCase{2, rgb(255, 215, 0), 1, rgb(255, 255, 0)},
                      DispatchCase{3, rgb(100, 150, 200), 1, rgb(100, 150, 255)},
                      DispatchCase{4, rgb(255, 128, 0), 1, rgb(0, 128, 0)},
                      DispatchCase{4, rgb(255, 0, 0), 0, rgb(255, 0, 0)},
                      DispatchCase{5, rgb(255, 215, 0), 1, rgb(255, 0, 0)},
                      DispatchCase{6, rgb(200, 200, 180), 1, rgb(200, 200, 0)},
                      DispatchCase{7, rgb(255, 0, 0), 1, rgb(0, 255, 0)},
                      DispatchCase{8, rgb(255, 0, 0), 1, rgb(0, 0, 255)},
                      DispatchCase{9, rgb(255, 128, 0), 0, rgb(255, 128, 0)},
                      DispatchCase{UINT32_MAX, rgb(255, 0, 0), 0, rgb(255, 0, 0)}));

}  // namespace
