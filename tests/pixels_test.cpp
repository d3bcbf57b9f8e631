// The packed-pixel call, and every instruction-set variant behind it, against
// the pixel model; the long-run counters of the pixel and array paths; the
// refusals of every call that takes a handle.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "kernels.h"
#include "pixel_model.h"
#include "records.h"
#include "shape_model.h"

namespace {

// Codes 0, 9 and UINT32_MAX filter nothing, so with them the model's image equals its input and
// any write by a path shows.
const uint32_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, UINT32_MAX};
constexpr uint32_t kFilteringCodes[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kLayouts[] = {1, 2, 3, 4, 5, 6, 7};
// Split by sample size: the 8-bit layouts are run through every colour, the 16-bit ones through
// the edges of rounding.
constexpr uint32_t kLayouts8[] = {1, 2, 3, 4, 5};
constexpr uint32_t kLayouts16[] = {6, 7};
// What the public call must leave in *applied when it refuses.
constexpr size_t kUntouched = 0xa5a5a5a5a5a5a5a5;

// A handle set to code, with a base colour so that codes above 8 are stored.
class Handle {
public:
    // The base colour must be set first, since a code above 8 is refused without one.
    explicit Handle(uint32_t code) {
        tintwarden_set_base_color(handle_, &base_);
        EXPECT_EQ(tintwarden_set_filter_type(handle_, code), 0) << "code " << code;
    }
    ~Handle() { tintwarden_destroy(handle_); }
    // A copy would destroy the same handle twice, and its handle would still point at the base
    // colour inside the original object.
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    const tintwarden_context *get() const { return handle_; }

private:
    // The handle keeps this member's address, so the colour has to live as long as the handle. It
    // does: the destructor's body destroys the handle before the members go.
    tintwarden_color base_ = make_record(0, 0, 0);
    tintwarden_context *handle_ = tintwarden_create();
};

// The public call (kernels == nullptr) or one variant's kernels.
struct Path {
    std::string name;
    const tintwarden::Kernels *kernels;
};

// The public call comes first, then one entry per kernel set reported as supported on this
// machine. The min keeps the loop inside the eight-element array whatever count is returned.
std::vector<Path> all_paths() {
    std::vector<Path> paths{{"public", nullptr}};
    const tintwarden::Kernels *variants[8] = {};
    const size_t count = std::min(tintwarden::supported_kernels(variants, std::size(variants)), std::size(variants));
    for (size_t v = 0; v < count; ++v) {
        paths.push_back({variants[v]->name, variants[v]});
    }
    return paths;
}

// Filters pixels in place and returns the number of pixels the filter applied to. A variant's
// kernel is called directly, with no handle and none of the public call's argument checks, so the
// caller must pass a valid, non-empty image.
size_t run(const Path &path, uint32_t code, const PixelFormat &format, unsigned char *pixels, size_t width,
           size_t height, size_t stride) {
    if (path.kernels != nullptr) {
        return path.kernels->filter_pixels(code, *tintwarden::packed_format(format.code), pixels, width, height,
                                           stride);
    }
    const Handle handle(code);
    // If the public call succeeded without writing the count, this marker would come back and fail
    // the caller's comparison.
    size_t applied = kUntouched;
    EXPECT_EQ(tintwarden_filter_pixels(handle.get(), format.code, pixels, width, height, stride, &applied), 0);
    return applied;
}

struct Geometry {
    size_t offset;  // of the first pixel in the buffer
    size_t width, height, stride;

    // The last row counts without its padding: 5 x 3 pixels of 3 bytes at stride 64 span 2 * 64 +
    // 15 = 143 bytes. The height must be at least 1, or the unsigned height - 1 wraps.
    size_t extent(const PixelFormat &f) const { return (height - 1) * stride + width * f.pixel_bytes; }
    // The image and a margin after it, where no byte may change either.
    size_t buffer_bytes(const PixelFormat &f) const { return offset + extent(f) + 40; }
    std::string describe() const {
        return std::to_string(width) + " x " + std::to_string(height) + ", stride " + std::to_string(stride) +
               ", offset " + std::to_string(offset);
    }
};

// Hashes a counter, so a seed gives the same sequence on every run and a failing image can be made
// again.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() { return mix64(state_++); }
    // n must be positive; the result runs from 0 to n - 1.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

private:
    uint64_t state_;
};

// A colour on the 0 to 255 scale from every row of the shape tables: greys,
// exact pairs, close colours, gaps either side of 40, and random ones.
void random_colour(Rng &rng, int c[3]) {
    const int base = rng.below(256);
    auto clamped = [](int v) { return std::clamp(v, 0, 255); };
    switch (rng.below(5)) {
        case 0:
            for (int i = 0; i < 3; ++i) {
                c[i] = rng.below(256);
            }
            break;
        // Each channel lies within 45 of base, so two of them differ by up to 90 and the gaps fall
        // on both sides of 40.
        case 1:
            for (int i = 0; i < 3; ++i) {
                c[i] = clamped(base + rng.below(91) - 45);
            }
            break;
        case 2: c[0] = c[1] = c[2] = base; break;
        // An exact pair with the third channel up to 80 above or below it, which makes the pair
        // the high one or the low one.
        case 3:
            c[0] = c[1] = base;
            c[2] = clamped(base + rng.below(161) - 80);
            break;
        // Steps down by exactly 40 or 41, the last distance that counts as close and the first
        // that does not. Near 0 the clamp shortens the step.
        default:
            c[0] = base;
            c[1] = clamped(base - 40 - rng.below(2));
            c[2] = rng.below(2) ? clamped(c[1] - 40 - rng.below(2)) : rng.below(256);
            break;
    }
    // Shuffles the channels, so that a pattern built in a fixed order above can land on any of
    // red, green and blue.
    for (int i = 2; i > 0; --i) {
        std::swap(c[i], c[rng.below(i + 1)]);
    }
}

// A 16-bit sample that rounds to v, often at the edge of its rounding range.
uint16_t sample_16(Rng &rng, int v) {
    // The samples from 257 * v - 128 to 257 * v + 128 round to v. For 200 that is 51272 to 51528.
    const int centre = 257 * v;
    int s = centre;
    switch (rng.below(5)) {
        case 0: s = centre; break;
        case 1: s = centre + 128; break;
        case 2: s = centre - 128; break;
        case 3: s = centre + rng.below(257) - 128; break;
        // One draw in five ignores v and takes any 16 bits.
        default: return static_cast<uint16_t>(rng.next());
    }
    // The ends of the scale have half a range: 0 - 128 is brought back to 0, and 65535 + 128 to
    // 65535.
    return static_cast<uint16_t>(std::clamp(s, 0, 65535));
}

// Random bytes everywhere (padding, alpha, margin), then varied colours.
std::vector<unsigned char> random_image(const PixelFormat &f, const Geometry &g, uint64_t seed) {
    Rng rng(seed);
    std::vector<unsigned char> bytes(g.buffer_bytes(f));
    // Filling everything first gives padding, alpha and margin values of their own; the loop below
    // then overwrites just the three colour samples of each pixel.
    for (unsigned char &b : bytes) {
        b = static_cast<unsigned char>(rng.next());
    }
    const unsigned index[3] = {f.red, f.green, f.blue};
    for (size_t y = 0; y < g.height; ++y) {
        for (size_t x = 0; x < g.width; ++x) {
            unsigned char *pixel = bytes.data() + g.offset + y * g.stride + x * f.pixel_bytes;
            int c[3];
            random_colour(rng, c);
            // Sometimes one 16-bit value in all three: a grey the hue shifts skip.
            const bool same_16 = c[0] == c[1] && c[1] == c[2] && rng.below(2);
            // Without a shared value, a grey such as (200, 200, 200) would mostly become three
            // different samples that all round to 200. The selective filters see a grey there, but
            // the hue shifts do not.
            const uint16_t shared = sample_16(rng, c[0]);
            for (int k = 0; k < 3; ++k) {
                set_sample(f, pixel, index[k],
                           f.sample_bytes == 1 ? static_cast<uint16_t>(c[k]) : same_16 ? shared : sample_16(rng, c[k]));
            }
        }
    }
    return bytes;
}

// Compares whole buffers; reports differing pixels, or bytes outside them.
void expect_same_image(const PixelFormat &f, const Geometry &g, const unsigned char *got, const unsigned char *want,
                       const unsigned char *input, size_t bytes, const std::string &what) {
    // Nearly every comparison ends here; the slow walk below serves only to word a failure.
    if (memcmp(got, want, bytes) == 0) {
        return;
    }
    Mismatches mismatches;
    // Remembers the pixel reported last, so that one with several wrong bytes is listed once.
    // SIZE_MAX stands for none yet.
    size_t last_pixel = SIZE_MAX;
    for (size_t i = 0; i < bytes; ++i) {
        if (got[i] == want[i]) {
            continue;
        }
        // For a byte before the image the subtraction wraps, so y and in_row mean something only
        // once i >= g.offset holds, which the condition tests first.
        const size_t at = i - g.offset, y = at / g.stride, in_row = at % g.stride;
        if (i >= g.offset && y < g.height && in_row < g.width * f.pixel_bytes) {
            const size_t x = in_row / f.pixel_bytes, start = g.offset + y * g.stride + x * f.pixel_bytes;
            if (start != last_pixel) {
                last_pixel = start;
                mismatches.add(what + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                               describe_pixel(f, input + start) + " became " + describe_pixel(f, got + start) +
                               ", want " + describe_pixel(f, want + start));
            }
        } else {
            mismatches.add(what + ": byte " + std::to_string(i) + " outside the pixels changed from " +
                           std::to_string(want[i]) + " to " + std::to_string(got[i]));
        }
    }
    EXPECT_NO_MISMATCHES(mismatches);
}

// Filters a copy of input through every path and checks it against the
// model; the model's image is worked out once.
void expect_every_path_matches_model(const PixelFormat &f, const Geometry &g, const std::vector<unsigned char> &input,
                                     const std::vector<Path> &paths, uint32_t code, const std::string &what,
                                     const uint8_t *table = nullptr) {
    // The model filters the whole buffer's copy at the image's offset, leaving the margin as it
    // was in input. Comparing whole buffers therefore also catches writes outside the image.
    std::vector<unsigned char> want = input, got;
    const size_t want_applied = model_filter_image(code, f, want.data() + g.offset, g.width, g.height, g.stride, table);
    for (const Path &path : paths) {
        // Filtering is in place, so each path needs a fresh copy of the input.
        got = input;
        const std::string where = what + ", " + path.name + ", code " + std::to_string(code);
        EXPECT_EQ(run(path, code, f, got.data() + g.offset, g.width, g.height, g.stride), want_applied) << where;
        expect_same_image(f, g, got.data(), want.data(), input.data(), got.size(), where);
    }
}

std::string format_name(const ::testing::TestParamInfo<uint32_t> &info) { return pixel_format(info.param).name; }

// selective_table(), except under a sampling stride, where the few colours
// are cheaper judged one by one (nullptr).
class Table {
public:
    Table() : table_(kColorStride == 1 ? selective_table() : std::vector<uint8_t>{}) {}
    // A null result makes the model judge each colour by itself, so callers can pass it on without
    // checking.
    const uint8_t *get() const { return table_.empty() ? nullptr : table_.data(); }

private:
    std::vector<uint8_t> table_;
};

TEST(FilterPixels, RandomPaddedImagesInEveryLayoutAndCode) {
    const std::vector<Path> paths = all_paths();
    // Lengths on, just below and just above 16, 32 and 64, where a loop that takes pixels in
    // blocks changes from whole blocks to leftovers, plus some longer rows.
    const size_t widths[] = {1, 2, 3, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 129, 257, 1001};
    uint64_t seed = 1;
    for (uint32_t layout : kLayouts) {
        const PixelFormat &f = pixel_format(layout);
        // 8-bit images may start and be padded at any byte; 16-bit ones at
        // even bytes.
        const size_t paddings[] = {0, f.sample_bytes * 1u, f.sample_bytes * 3u, 64};
        // Paired with paddings by position: the third geometry of an 8-bit layout starts at byte 3
        // and pads its rows by 3 bytes. The last pair has wide padding and no offset.
        const size_t offsets[] = {0, f.sample_bytes * 1u, f.sample_bytes * 3u, 0};
        for (size_t width : widths) {
            for (size_t height : {size_t{1}, size_t{3}}) {
                for (size_t p = 0; p < std::size(paddings); ++p) {
                    const Geometry g{offsets[p], width, height, width * f.pixel_bytes + paddings[p]};
                    // A new seed for every geometry, shared by all codes and paths, so their
                    // results can be compared on one image.
                    const std::vector<unsigned char> input = random_image(f, g, seed++);
                    for (uint32_t code : kCodes) {
                        expect_every_path_matches_model(f, g, input, paths, code,
                                                        std::string(f.name) + " " + g.describe());
                    }
                    // Stops after the first geometry that fails, once all its codes have run, to
                    // keep the output readable.
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Every colour of the 0 to 255 scale once (every kColorStride-th under slow
// checkers), as one 4096-wide image.
class EveryColour : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EveryColour, EveryPathMatchesTheModel) {
    const PixelFormat &f = pixel_format(GetParam());
    const Table table;
    // Rounds up, as does the height below, so that a stride that does not divide evenly still has
    // room for the last colour.
    const size_t colours = (kAllColors + kColorStride - 1) / kColorStride;
    const size_t width = std::min<size_t>(4096, colours);
    const Geometry g{0, width, (colours + width - 1) / width, width * f.pixel_bytes};
    std::vector<unsigned char> input(g.buffer_bytes(f));
    for (size_t p = 0; p < g.width * g.height; ++p) {
        unsigned char *pixel = input.data() + p * f.pixel_bytes;
        // The image may have a few more pixels than there are colours to show; the remainder keeps
        // the index in range by starting over.
        const uint64_t index = p * kColorStride % kAllColors;
        pixel[f.red] = static_cast<unsigned char>(index >> 16);
        pixel[f.green] = static_cast<unsigned char>(index >> 8);
        pixel[f.blue] = static_cast<unsigned char>(index);
        if (f.alpha >= 0) {
            // Alpha varies from pixel to pixel, so a path that changes it or takes it from a
            // neighbour differs from the model.
            pixel[f.alpha] = static_cast<unsigned char>(mix64(p));
        }
    }
    const std::vector<Path> paths = all_paths();
    // Code 0 is included to show that the whole image passes through unchanged.
    for (uint32_t code = 0; code <= 8; ++code) {
        expect_every_path_matches_model(f, g, input, paths, code, f.name, table.get());
    }
}

// The layout's name becomes the last part of each test name, for example RGB8, instead of a
// number.
INSTANTIATE_TEST_SUITE_P(FilterPixels, EveryColour, ::testing::ValuesIn(kLayouts8), format_name);

// Each of the three channels through all 65536 values, against other two
// channels at the edges of their rounding ranges (257 k + 128 rounds down,
// 257 k + 129 up) and at the ends of the range.
class RoundingEdges : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RoundingEdges, EveryPathMatchesTheModel) {
    const PixelFormat &f = pixel_format(GetParam());
    auto down = [](int k) { return 257 * k + 128; };  // rounds to k
    auto up = [](int k) { return 257 * k + 129; };    // rounds to k + 1
    std::vector<std::pair<int, int>> others = {
        {0, 0},
        {65535, 65535},
        {0, 65535},
        {65535, 0},
        {1, 128},
        {down(200), down(200)},  // equal samples
        {down(200), up(199)},    // different samples, both 200
        {down(200), up(200)},    // 200 and 201
        {down(215), down(175)},  // 40 apart
        {up(215), down(175)},    // 41 apart
        {down(215), up(174)},    // 40 apart
        {65535, up(214)},        // 255 and 215
        {65535, down(214)},      // 255 and 214
        {down(100), up(59)},     // 100 and 60
        {down(60), down(20)},
        {up(40), 128},           // 41 and 0
        {down(40), 129},         // 40 and 1
    };
    // Four random pairs from a fixed seed join the 17 written out above, the same four on every
    // run.
    Rng rng(7);
    for (int i = 0; i < 4; ++i) {
        others.emplace_back(rng.below(65536), rng.below(65536));
    }
    // Every value, or every kColorStride-th under slow checkers.
    const size_t width = 65536 / kColorStride + (kColorStride == 1 ? 0 : 1);
    // Three rows per pair, one for each swept channel: 21 pairs make 63 rows. The 2 bytes of
    // padding are one sample, which keeps the stride even as 16-bit layouts require.
    const Geometry g{0, width, 3 * others.size(), width * f.pixel_bytes + 2};
    std::vector<unsigned char> input(g.buffer_bytes(f));
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<unsigned char>(mix64(i));
    }
    const unsigned index[3] = {f.red, f.green, f.blue};
    for (size_t y = 0; y < g.height; ++y) {
        // Row 4, for example, uses pair 1 and sweeps green; blue gets the pair's first value and
        // red its second.
        const size_t swept = y % 3;
        const auto [a, b] = others[y / 3];
        for (size_t x = 0; x < width; ++x) {
            unsigned char *pixel = input.data() + y * g.stride + x * f.pixel_bytes;
            // At full size x runs from 0 to 65535, so each sample value appears exactly once in
            // the row.
            set_sample(f, pixel, index[swept], static_cast<uint16_t>(x * kColorStride));
            set_sample(f, pixel, index[(swept + 1) % 3], static_cast<uint16_t>(a));
            set_sample(f, pixel, index[(swept + 2) % 3], static_cast<uint16_t>(b));
        }
    }
    const Table table;
    const std::vector<Path> paths = all_paths();
    for (uint32_t code = 0; code <= 8; ++code) {
        expect_every_path_matches_model(f, g, input, paths, code, f.name, table.get());
    }
}

INSTANTIATE_TEST_SUITE_P(FilterPixels, RoundingEdges, ::testing::ValuesIn(kLayouts16), format_name);

// Pages with an inaccessible page either side.
class GuardedPages {
public:
    // Reserves the pages and both guards with no access at all, then opens just the middle. A read
    // or write one byte outside it faults at once.
    explicit GuardedPages(size_t pages) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))), size_(pages * page_) {
        void *mapping = mmap(nullptr, size_ + 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            // ADD_FAILURE is used because the ASSERT macros return from the function, which a
            // constructor does not allow. mapping_ stays null, and ok() tells the test to stop.
            ADD_FAILURE() << "mmap failed";
            return;
        }
        mapping_ = static_cast<unsigned char *>(mapping);
        if (mprotect(mapping_ + page_, size_, PROT_READ | PROT_WRITE) != 0) {
            ADD_FAILURE() << "mprotect failed";
        }
    }
    ~GuardedPages() {
        if (mapping_ != nullptr) {
            // The length covers the two guard pages as well as the usable ones.
            munmap(mapping_, size_ + 2 * page_);
        }
    }
    // A copy would unmap the same pages twice.
    GuardedPages(const GuardedPages &) = delete;
    GuardedPages &operator=(const GuardedPages &) = delete;
    bool ok() const { return mapping_ != nullptr; }
    size_t size() const { return size_; }
    unsigned char *begin() const { return mapping_ + page_; }
    // The first byte of the trailing guard; an image of n bytes placed at end() - n has its last
    // byte right against it.
    unsigned char *end() const { return mapping_ + page_ + size_; }

private:
    // The order matters: members are initialised as declared, and size_ is computed from page_.
    size_t page_, size_;
    unsigned char *mapping_ = nullptr;
};

// Filters the image placed right after the leading guard page and right
// before the trailing one, through every path and filtering code.
void filter_between_guards(const GuardedPages &pages, const PixelFormat &f, const Geometry &g,
                           const std::vector<unsigned char> &input, const std::vector<Path> &paths) {
    // Leaves out the padding after the last row, so that in the second placement the last pixel
    // itself meets the guard. A path that handled that padding as part of the image would fault.
    const size_t extent = g.extent(f);
    std::vector<unsigned char> want;
    for (uint32_t code : kFilteringCodes) {
        want.assign(input.begin(), input.begin() + static_cast<ptrdiff_t>(extent));
        const size_t applied = model_filter_image(code, f, want.data(), g.width, g.height, g.stride);
        // For 16-bit layouts the extent is even, so the placement at the end keeps the even
        // address those layouts need.
        for (unsigned char *image : {pages.begin(), pages.end() - extent}) {
            for (const Path &path : paths) {
                // The previous path filtered these bytes in place, so the input is restored first.
                memcpy(image, input.data(), extent);
                const std::string where = std::string(f.name) + " " + g.describe() + ", " + path.name + ", code " +
                                          std::to_string(code) +
                                          (image == pages.begin() ? ", after a guard" : ", before a guard");
                EXPECT_EQ(run(path, code, f, image, g.width, g.height, g.stride), applied) << where;
                // Only the extent is compared. In each placement the guard page covers one side of
                // the image, and padding between rows is part of the comparison.
                expect_same_image(f, g, image, want.data(), input.data(), extent, where);
            }
        }
    }
}

TEST(FilterPixels, NothingPastTheLastPixelOrBeforeTheFirstIsTouched) {
    const GuardedPages pages(1);
    ASSERT_TRUE(pages.ok());
    const std::vector<Path> paths = all_paths();
    uint64_t seed = 1000;
    for (uint32_t layout : kLayouts) {
        const PixelFormat &f = pixel_format(layout);
        // Every width from 1 to 70 gives every number of leftover pixels after blocks of up to 64.
        for (size_t width = 1; width <= 70; ++width) {
            for (size_t height : {size_t{1}, size_t{3}}) {
                for (size_t padding : {size_t{0}, size_t{5} * f.sample_bytes}) {
                    const Geometry g{0, width, height, width * f.pixel_bytes + padding};
                    // The largest case, 70 pixels of 8 bytes with 10 bytes of padding, spans 2 *
                    // 570 + 560 = 1700 bytes. Anything beyond the page would make the copy itself
                    // fault.
                    ASSERT_LE(g.extent(f), pages.size());
                    filter_between_guards(pages, f, g, random_image(f, g, seed++), paths);
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Identical pixels that every filter applies to: 2^22 and more, beyond what
// a 16-bit counter per lane holds over 65536 steps of up to 64 pixels, so a
// counter flushed too late wraps.
class SolidFill : public ::testing::TestWithParam<uint32_t> {};

// Valgrind runs only check memory; the counts need the full size.
constexpr size_t kSolidPixels = kColorStride == 1 ? (size_t{1} << 22) + 45 : 4096 + 45;
// 2049 * 2049 is 4198401, just over the 4194304 of 2^22; the reduced 65 * 65 is 4225.
constexpr size_t kSolidSide = kColorStride == 1 ? 2049 : 65;  // its square above 2^22

TEST_P(SolidFill, EveryPixelIsCounted) {
    const PixelFormat &f = pixel_format(GetParam());
    // (200, 200, 180): a close pair, so every selective filter acts; the
    // 16-bit samples differ yet round to those values.
    std::vector<unsigned char> pixel(f.pixel_bytes, 0x5c);
    // These are 51528, 51272 and 46132: the top of the range for 200, the bottom of the same
    // range, and the bottom of the range for 180.
    const uint16_t samples_16[3] = {257 * 200 + 128, 257 * 199 + 129, 257 * 180 - 128};
    const uint16_t samples_8[3] = {200, 200, 180};
    const unsigned index[3] = {f.red, f.green, f.blue};
    for (int c = 0; c < 3; ++c) {
        set_sample(f, pixel.data(), index[c], f.sample_bytes == 1 ? samples_8[c] : samples_16[c]);
    }
    const std::vector<Path> paths = all_paths();
    // One long row, and square-ish rows that stay apart (padded) so that no
    // kernel may join them.
    const Geometry shapes[] = {{0, kSolidPixels, 1, kSolidPixels * f.pixel_bytes},
                               {0, kSolidSide, kSolidSide, kSolidSide * f.pixel_bytes + 6}};
    for (const Geometry &g : shapes) {
        // The filler for padding and margin must match the one in want below, since whole buffers
        // are compared.
        std::vector<unsigned char> input(g.buffer_bytes(f), 0x3a);
        for (size_t y = 0; y < g.height; ++y) {
            for (size_t x = 0; x < g.width; ++x) {
                memcpy(input.data() + y * g.stride + x * f.pixel_bytes, pixel.data(), f.pixel_bytes);
            }
        }
        for (uint32_t code : kFilteringCodes) {
            std::vector<unsigned char> want_pixel = pixel;
            // The expected count of width times height holds only if the model applies the filter
            // to this pixel, so that is settled before any path runs.
            ASSERT_EQ(model_filter_pixel(code, f, want_pixel.data()), 1) << "code " << code;
            std::vector<unsigned char> want(input.size(), 0x3a), got;
            // Since all pixels are alike, the expected image is one filtered pixel stamped
            // everywhere, with no model run over millions of them.
            for (size_t y = 0; y < g.height; ++y) {
                for (size_t x = 0; x < g.width; ++x) {
                    memcpy(want.data() + y * g.stride + x * f.pixel_bytes, want_pixel.data(), f.pixel_bytes);
                }
            }
            for (const Path &path : paths) {
                got = input;
                const std::string where =
                    std::string(f.name) + " " + g.describe() + ", " + path.name + ", code " + std::to_string(code);
                // A counter that wrapped would show here although the pixels themselves were
                // right, which is why the count is checked apart from the image.
                EXPECT_EQ(run(path, code, f, got.data(), g.width, g.height, g.stride), g.width * g.height) << where;
                expect_same_image(f, g, got.data(), want.data(), input.data(), got.size(), where);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FilterPixels, SolidFill, ::testing::ValuesIn(kLayouts), format_name);

// Likewise for records: 2^21 and more, beyond 65536 blocks of up to 32.
TEST(FilterColors, EveryRecordOfASolidFillIsCounted) {
    // The 5 extra records leave a remainder after whole blocks of any even size, so the count has
    // to include the leftovers too.
    const size_t count = kColorStride == 1 ? (size_t{1} << 21) + 5 : 4096 + 5;
    std::vector<tintwarden_color> input(count);
    for (size_t i = 0; i < count; ++i) {
        input[i] = make_record(200, 200, 180, i);
    }
    const tintwarden::Kernels *variants[8] = {};
    const size_t variant_count =
        std::min(tintwarden::supported_kernels(variants, std::size(variants)), std::size(variants));
    // Judged once, as every record has the same colour.
    const ShapeModel m = shape_model(200, 200, 180);
    std::vector<tintwarden_color> want, got;
    for (uint32_t code : kFilteringCodes) {
        want = input;
        for (tintwarden_color &c : want) {
            uint16_t *channel[3] = {&c.red, &c.green, &c.blue};
            if (code <= 6) {
                // The fill must be a colour the filter acts on, or the expected count below would
                // be wrong.
                ASSERT_TRUE(m.selective_acts[(code - 1) % 3]);
                *channel[(code - 1) % 3] = code <= 3 ? 255 : 0;
            } else {
                // The old values are kept because the three writes overlap: code 7 turns (200,
                // 200, 180) into (180, 200, 200), and code 8 into (200, 180, 200).
                const uint16_t r = c.red, g = c.green, b = c.blue;
                c.red = code == 7 ? b : g;
                c.green = code == 7 ? r : b;
                c.blue = code == 7 ? g : r;
            }
        }
        // Index 0 is the public call and v stands for variant v - 1, so the public call is tested
        // even if no variant is reported.
        for (size_t v = 0; v <= variant_count; ++v) {
            got = input;
            const std::string where = (v == 0 ? std::string("public") : variants[v - 1]->name) + ", code " +
                                      std::to_string(code);
            const Handle handle(code);
            const size_t applied = v == 0 ? tintwarden_filter_colors(handle.get(), got.data(), got.size())
                                          : variants[v - 1]->filter_colors(code, got.data(), got.size());
            EXPECT_EQ(applied, count) << where;
            // Compares whole records, so a change to the host fields fails as well as a wrong
            // colour.
            EXPECT_EQ(memcmp(got.data(), want.data(), count * sizeof got[0]), 0) << where;
        }
    }
}

// A buffer of non-grey pixels that hue shift positive would change, and a
// handle set to it: any write shows.
struct RefusalFixture {
    std::vector<unsigned char> storage = std::vector<unsigned char>(4096);
    Handle handle{TINTWARDEN_FILTER_HUE_SHIFT_POSITIVE};
    RefusalFixture() {
        for (size_t i = 0; i < storage.size(); ++i) {
            // Neighbouring bytes differ by 7 modulo 256, so no pixel has three equal samples and
            // the hue shift would alter any it reached.
            storage[i] = static_cast<unsigned char>(i * 7 + 1);
        }
    }
    // 16-byte aligned and inside the buffer.
    unsigned char *pixels() { return storage.data() + 16 - reinterpret_cast<uintptr_t>(storage.data()) % 16; }
};

// The arguments of one call that must be refused; null_handle passes a null pointer in place of
// the fixture's handle.
struct Refusal {
    std::string what;
    bool null_handle;
    uint32_t layout;
    unsigned char *pixels;
    size_t width, height, stride;
};

void expect_refused(RefusalFixture &fixture, const Refusal &r) {
    const std::vector<unsigned char> before = fixture.storage;
    const tintwarden_context *handle = r.null_handle ? nullptr : fixture.handle.get();
    size_t applied = kUntouched;
    EXPECT_EQ(tintwarden_filter_pixels(handle, r.layout, r.pixels, r.width, r.height, r.stride, &applied), -1)
        << r.what;
    // A refusal must leave the caller's count alone, not set it to 0.
    EXPECT_EQ(applied, kUntouched) << r.what;
    // Repeated without a count, since a refusal must also work when there is nowhere to write one.
    EXPECT_EQ(tintwarden_filter_pixels(handle, r.layout, r.pixels, r.width, r.height, r.stride, nullptr), -1)
        << r.what;
    // The whole buffer is compared, including the bytes before and after the image.
    EXPECT_TRUE(fixture.storage == before) << r.what << ": pixels written";
}

TEST(FilterPixels, RefusesBadArgumentsWritingNothing) {
    RefusalFixture fixture;
    unsigned char *const pixels = fixture.pixels();
    // An unknown layout is refused even when the image is empty, so an empty image does not excuse
    // a bad code.
    for (uint32_t layout : {0u, 8u, 9u, UINT32_MAX}) {
        const std::string what = "layout " + std::to_string(layout);
        expect_refused(fixture, {what, false, layout, pixels, 5, 3, 64});
        expect_refused(fixture, {what + ", width 0", false, layout, pixels, 0, 3, 64});
        expect_refused(fixture, {what + ", height 0", false, layout, nullptr, 5, 0, 64});
    }
    for (uint32_t layout : kLayouts) {
        const PixelFormat &f = pixel_format(layout);
        const size_t pb = f.pixel_bytes, row = 5 * pb, sample = f.sample_bytes;
        // The size cases each pass a limit by a little. With 4-byte pixels, a width of SIZE_MAX /
        // 4 + 1 makes the row's byte count wrap to 0, which would seem to fit any stride. SIZE_MAX
        // - 1 is used as a stride because it is even, so 16-bit layouts cannot refuse it merely
        // for being odd.
        const std::vector<Refusal> cases = {
            {"null handle", true, layout, pixels, 5, 3, row},
            {"null handle, width 0", true, layout, pixels, 0, 3, row},
            {"null handle, height 0", true, layout, nullptr, 5, 0, row},
            {"null pixels", false, layout, nullptr, 5, 3, row},
            {"null pixels, one pixel", false, layout, nullptr, 1, 1, pb},
            {"stride one sample short", false, layout, pixels, 5, 3, row - sample},
            {"stride one sample short, one row", false, layout, pixels, 5, 1, row - sample},
            {"stride 0", false, layout, pixels, 5, 3, 0},
            {"rows beyond size_t", false, layout, pixels, 5, SIZE_MAX / row + 2, row},
            {"last row ends one row beyond size_t", false, layout, pixels, 1, SIZE_MAX / pb + 1, pb},
            {"stride near size_t", false, layout, pixels, 5, 2, SIZE_MAX - 1},
            {"row bytes beyond size_t", false, layout, pixels, SIZE_MAX / pb + 1, 1, SIZE_MAX - 1},
        };
        for (const Refusal &r : cases) {
            expect_refused(fixture, {std::string(f.name) + " " + r.what, r.null_handle, r.layout, r.pixels, r.width,
                                     r.height, r.stride});
        }
        // Only 16-bit samples need even addresses and strides. An odd stride is refused even for a
        // single row, where it is not used to reach another.
        if (sample == 2) {
            const std::vector<Refusal> odd = {
                {"odd address", false, layout, pixels + 1, 5, 3, row},
                {"odd address, one pixel", false, layout, pixels + 1, 1, 1, pb},
                {"odd stride", false, layout, pixels, 5, 3, row + 1},
                {"odd stride, one row", false, layout, pixels, 5, 1, row + 1},
            };
            for (const Refusal &r : odd) {
                expect_refused(fixture, {std::string(f.name) + " " + r.what, r.null_handle, r.layout, r.pixels,
                                         r.width, r.height, r.stride});
            }
        }
    }
}

TEST(FilterPixels, EmptyImagesReturnZeroAndTouchNothing) {
    RefusalFixture fixture;
    const std::vector<unsigned char> before = fixture.storage;
    for (uint32_t layout : kLayouts) {
        const PixelFormat &f = pixel_format(layout);
        const size_t row = 5 * f.pixel_bytes;
        struct Empty {
            const char *what;
            unsigned char *pixels;
            size_t width, height, stride;
        };
        // With a valid handle and layout, an empty image may have null pixels, and with width 0
        // even a stride of 0.
        for (const Empty &e : {Empty{"width 0, no pixels", nullptr, 0, 3, 0},
                               Empty{"height 0, no pixels", nullptr, 5, 0, row},
                               Empty{"width 0", fixture.pixels(), 0, 3, row},
                               Empty{"height 0", fixture.pixels(), 5, 0, row}}) {
            size_t applied = kUntouched;
            EXPECT_EQ(tintwarden_filter_pixels(fixture.handle.get(), layout, e.pixels, e.width, e.height, e.stride,
                                               &applied),
                      0)
                << f.name << " " << e.what;
            // The count started as the marker, so 0 proves that the call wrote it.
            EXPECT_EQ(applied, 0u) << f.name << " " << e.what;
            EXPECT_EQ(tintwarden_filter_pixels(fixture.handle.get(), layout, e.pixels, e.width, e.height, e.stride,
                                               nullptr),
                      0)
                << f.name << " " << e.what;
        }
    }
    EXPECT_TRUE(fixture.storage == before);
}

TEST(FilterPixels, AppliedMayBeNull) {
    for (uint32_t layout : kLayouts) {
        const PixelFormat &f = pixel_format(layout);
        // Two padded rows of 33 pixels, enough for a block of 32 and one left over, with an even
        // stride for the 16-bit layouts.
        const Geometry g{0, 33, 2, 33 * f.pixel_bytes + 2};
        const std::vector<unsigned char> input = random_image(f, g, layout);
        std::vector<unsigned char> want = input, got = input;
        model_filter_image(TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE, f, want.data(), g.width, g.height, g.stride);
        const Handle handle(TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE);
        EXPECT_EQ(tintwarden_filter_pixels(handle.get(), layout, got.data(), g.width, g.height, g.stride, nullptr), 0);
        expect_same_image(f, g, got.data(), want.data(), input.data(), got.size(), f.name);
    }
}

TEST(NullHandle, SettingsRefuseAndFiltersTouchNothing) {
    const tintwarden_color base = make_record(1, 2, 3);
    EXPECT_EQ(tintwarden_set_filter_type(nullptr, 1), 1);
    // Code 0 is refused as well, though a real handle takes it with or without base colours.
    EXPECT_EQ(tintwarden_set_filter_type(nullptr, 0), 1);
    EXPECT_EQ(tintwarden_set_base_color(nullptr, &base), 1);
    EXPECT_EQ(tintwarden_set_base_color(nullptr, nullptr), 1);
    EXPECT_EQ(tintwarden_set_base_colors(nullptr, &base, 1), 1);
    EXPECT_EQ(tintwarden_remove_base_color(nullptr), 1);

    // Colours every filter code from 1 to 8 would change.
    std::vector<tintwarden_color> colors;
    for (uint64_t i = 0; i < 40; ++i) {
        // (200, 200, 180) is a colour on which every selective filter acts and which both hue
        // shifts alter, so any filtering without a handle would show.
        colors.push_back(make_record(200, 200, 180, i));
    }
    const std::vector<tintwarden_color> before = colors;
    EXPECT_EQ(tintwarden_filter(nullptr, &colors[0]), 0);
    EXPECT_EQ(tintwarden_filter_colors(nullptr, colors.data(), colors.size()), 0u);
    // A null array with a count of 0 must give 0 as well.
    EXPECT_EQ(tintwarden_filter_colors(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(memcmp(colors.data(), before.data(), colors.size() * sizeof colors[0]), 0);
}

}  // namespace
