// Colour records for tests: every record carries host fields whose bytes
// differ from record to record, so that any write to them shows.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

#include "tintwarden.h"

inline uint64_t mix64(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

inline tintwarden_color make_record(uint16_t red, uint16_t green, uint16_t blue, uint64_t salt = 0) {
    tintwarden_color c;
    c.host_data = mix64(salt ^ (uint64_t{red} << 32 | uint64_t{green} << 16 | blue));
    c.red = red;
    c.green = green;
    c.blue = blue;
    c.host_extra = static_cast<uint16_t>(c.host_data >> 48);
    return c;
}

// The colour with index red << 16 | green << 8 | blue on the 0 to 255 scale.
inline tintwarden_color record_for_index(uint32_t index) {
    return make_record(static_cast<uint16_t>(index >> 16 & 0xff), static_cast<uint16_t>(index >> 8 & 0xff),
                       static_cast<uint16_t>(index & 0xff));
}

inline constexpr uint32_t kAllColors = 1u << 24;

// The exhaustive tests visit every kColorStride-th colour: 1, all of them,
// except under slow checkers such as valgrind.
#ifndef TINTWARDEN_TEST_STRIDE
#define TINTWARDEN_TEST_STRIDE 1
#endif
inline constexpr uint32_t kColorStride = TINTWARDEN_TEST_STRIDE;

inline bool same_bytes(const tintwarden_color &a, const tintwarden_color &b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

inline bool host_fields_equal(const tintwarden_color &a, const tintwarden_color &b) {
    return a.host_data == b.host_data && a.host_extra == b.host_extra;
}

inline std::string describe(const tintwarden_color &c) {
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

// Collects mismatches over a long loop and keeps the first few to report;
// one gtest assertion per mismatch would be far too slow over 2^24 colours.
class Mismatches {
public:
    void add(const std::string &what) {
        if (count_++ < kKept) {
            first_ += what + "\n";
        }
    }
    unsigned long count() const { return count_; }
    const std::string &first() const { return first_; }

private:
    static constexpr unsigned long kKept = 10;
    unsigned long count_ = 0;
    std::string first_;
};

#define EXPECT_NO_MISMATCHES(m) EXPECT_EQ((m).count(), 0u) << (m).first()
