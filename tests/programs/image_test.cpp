// tintwarden image in-process: every colour type and bit depth against the
// library's record call, the strength, and the chunks kept and dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "formats.h"
#include "png_fixture.h"
#include "reference.h"
#include "runner.h"

namespace {

using namespace std::string_literals;

using fixture::Chunk;
using fixture::Place;

// The parameter pairs a kind of image with a filter code: 20 kinds times 9 codes make 180 cases.
class ImageFormats : public ::testing::TestWithParam<std::tuple<Format, uint32_t>> {};

TEST_P(ImageFormats, MatchTheLibraryPixelForPixel) {
    const auto &[format, code] = GetParam();
    const TempDir dir;
    const fixture::Image input = make_input(format);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    // The command runs on real files but inside the test's process, and its status and error text
    // come back in the Outcome.
    const Outcome run = run_in_process({"image", std::to_string(code), dir.path("in.png"), dir.path("out.png")});
    EXPECT_EQ(run.status, 0);
    // A run that succeeds must also print nothing to standard error, so a stray warning fails the
    // test.
    EXPECT_EQ(run.err, "");
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // The expected image is computed from the input in memory, not from the file, and decoded
    // pixels are compared, so how the output was compressed does not matter.
    expect_same_image(*output, expected_output(input, code));
}

// Range leaves out its end, so the codes run from 0 to 8.
INSTANTIATE_TEST_SUITE_P(EveryFilter, ImageFormats, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Range(0U, 9U)),
                         [](const auto &test) {
                             // gtest needs test names that are unique and made of letters, digits
                             // and underscores; the code is appended because the format name
                             // repeats nine times. An example is rgb8_trns_filter4.
                             return std::string(std::get<0>(test.param).name) + "_filter" +
                                    std::to_string(std::get<1>(test.param));
                         });

// The strength is kept as text because the command line takes it that way; the test turns the same
// text into a number for the reference, so both start from the same digits.
struct StrengthCase {
    const char *format;
    uint32_t code;
    const char *strength;
};

void PrintTo(const StrengthCase &c, std::ostream *out) { *out << c.format << " " << c.code << " " << c.strength; }

class Strength : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(Strength, MixesWithTheOriginal) {
    const StrengthCase &row = GetParam();
    const TempDir dir;
    const fixture::Image input = make_input(format_named(row.format));
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    const Outcome run = run_in_process(
        {"image", std::to_string(row.code), dir.path("in.png"), dir.path("out.png"), "--strength", row.strength});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // The third argument is the share of the filtered colour in the mix, which the reference
    // computes by itself from the input.
    expect_same_image(*output, expected_output(input, row.code, std::stod(row.strength)));
}

// The strengths 0 and 1 are the two ends of the mix. The rows between them cover both depths, a
// tRNS colour and palette alphas, where the mix must still match the reference.
INSTANTIATE_TEST_SUITE_P(Table, Strength,
                         ::testing::Values(StrengthCase{"rgb8", 4, "0"}, StrengthCase{"rgb8", 4, "0.5"},
                                           StrengthCase{"rgb8_trns", 7, "0.25"}, StrengthCase{"rgba16", 1, "0.5"},
                                           StrengthCase{"rgb16", 8, "0.3"}, StrengthCase{"palette8_trns", 5, "0.5"},
                                           StrengthCase{"rgba8", 2, "1"}));

TEST(Strength, HalfwayRoundsHalvesUp) {
    // (255, 128, 0) loses its red to desaturate-red: halfway is 127.5.
    const TempDir dir;
    const fixture::Image input = make_input(format_named("rgb8"));
    // Guards the arithmetic below: if the fixture's first colour changed, the expected 128 would
    // no longer be the halfway value.
    ASSERT_EQ(input.samples[0], 255);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    ASSERT_EQ(run_in_process({"image", "desaturate-red", dir.path("in.png"), dir.path("out.png"), "--strength=0.5"}).status, 0);
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // Red goes from 255 to 0, and 127.5 must become 128; cutting off the fraction would give 127.
    // Green and blue are expected as they were.
    EXPECT_EQ(std::vector<uint16_t>(output->samples.begin(), output->samples.begin() + 3),
              (std::vector<uint16_t>{128, 128, 0}));
}

// Works on its own copy and keeps the order of what remains. IDAT is left out because recoloured
// pixels compress to other bytes and may be split differently.
std::vector<Chunk> without_image_data(std::vector<Chunk> chunks) {
    std::erase_if(chunks, [](const Chunk &chunk) { return chunk.name == "IDAT"; });
    return chunks;
}

// A palette image carrying a chunk of every kind, on every side of PLTE
// and IDAT: the colour chunks, chunks safe to copy (known and private),
// chunks unsafe to copy (known and private), and text after the pixels.
fixture::Image image_with_chunks() {
    // A palette image is used so that the file has a PLTE chunk to be before or after, and the two
    // alphas add a tRNS chunk.
    fixture::Image image = fixture::make_image(fixture::kPalette, 4, 9, 4);
    image.palette_alpha = {0, 200};
    // In PNG a small last letter in a chunk name marks it safe to copy, so prVt and prVT differ in
    // just that. Data with zero bytes inside is written with the s suffix, since a plain literal
    // would end at the first zero.
    image.chunks = {
        {"gAMA", "\0\0\xb1\x8f"s, Place::before_palette},
        {"cHRM", std::string(32, '\x11'), Place::before_palette},
        {"sRGB", std::string(1, '\0'), Place::before_palette},
        {"iCCP", "profile\0\0\x78\x9c\x03\0\0\0\0\x01"s, Place::before_palette},
        {"sBIT", "\x05\x06\x05", Place::before_palette},
        {"cICP", "\x01\x0d\0\x01"s, Place::before_palette},
        {"prVt", "private, safe to copy", Place::before_palette},
        {"bKGD", std::string(1, '\x03'), Place::before_data},
        {"pHYs", "\0\0\x0b\x13\0\0\x0b\x13\x01"s, Place::before_data},
        {"tEXt", "Title\0Swatches"s, Place::before_data},
        {"zTXt", "Comment\0\0\x78\x9c\x03\0\0\0\0\x01"s, Place::before_data},
        {"iTXt", "Author\0\0\0en\0\0Someone"s, Place::before_data},
        {"oFFs", "\0\0\0\x01\0\0\0\x02\0"s, Place::before_data},
        {"eXIf", "MM\0*\0\0\0\x08\0\0"s, Place::before_data},
        {"hIST", std::string(32, '\x01'), Place::before_data},
        {"tIME", "\x07\xe8\x01\x02\x03\x04\x05"s, Place::before_data},
        {"prVT", "private, unsafe to copy", Place::before_data},
        {"tEXt", "Note\0after the pixels"s, Place::after_data},
        {"tIME", "\x07\xe8\x01\x02\x03\x04\x05"s, Place::after_data},
        {"prVt", "private, after the pixels", Place::after_data},
    };
    return image;
}

TEST(Chunks, SafeToCopyAndColourChunksKeptInPlace) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), image_with_chunks()));
    ASSERT_EQ(run_in_process({"image", "none", dir.path("in.png"), dir.path("out.png")}).status, 0);
    // The expected list is read back from the input file, so it also holds IHDR, PLTE, tRNS and
    // IEND, and comparing vectors checks the order as well as the contents.
    std::vector<Chunk> expected = without_image_data(fixture::file_chunks(dir.path("in.png")));
    // These end in a capital letter and may no longer be true of changed pixels. Other chunks with
    // a capital at the end, such as gAMA, sBIT and bKGD, are expected to stay. Both tIME chunks
    // go, before and after the pixels.
    std::erase_if(expected, [](const Chunk &chunk) {
        return chunk.name == "hIST" || chunk.name == "tIME" || chunk.name == "prVT";
    });
    EXPECT_EQ(without_image_data(fixture::file_chunks(dir.path("out.png"))), expected);
}

TEST(Chunks, StripKeepsOnlyHowToReadTheColours) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), image_with_chunks()));
    ASSERT_EQ(run_in_process({"image", "none", "--strip", dir.path("in.png"), dir.path("out.png")}).status, 0);
    std::vector<Chunk> expected = without_image_data(fixture::file_chunks(dir.path("in.png")));
    // The first four make up the image itself; the rest say how its numbers map to colours. Text,
    // pHYs, eXIf, bKGD and the private chunks must all go, even those safe to copy.
    constexpr std::array<std::string_view, 10> kKept = {"IHDR", "PLTE", "tRNS", "IEND", "gAMA",
                                                         "cHRM", "sRGB", "iCCP", "sBIT", "cICP"};
    std::erase_if(expected,
                  [&kKept](const Chunk &chunk) { return std::ranges::find(kKept, chunk.name) == kKept.end(); });
    EXPECT_EQ(without_image_data(fixture::file_chunks(dir.path("out.png"))), expected);
}

// PNG stores 16-bit numbers with the high byte first, so 255 becomes 00 ff and 32896 becomes 80
// 80. The bKGD chunk of an RGB image uses two bytes a channel at depth 8 too.
std::string big_endian_16(std::initializer_list<uint16_t> values) {
    std::string bytes;
    for (uint16_t value : values) {
        bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 0xff);
    }
    return bytes;
}

// An RGB image with a transparent colour becomes RGBA: its sBIT gains the
// alpha's bits, and its background colour is recoloured like its pixels.
class ColourChunks : public ::testing::TestWithParam<int> {};

TEST_P(ColourChunks, FollowTheImage) {
    const int depth = GetParam();
    const TempDir dir;
    fixture::Image input = make_input(format_named(depth == 8 ? "rgb8_trns" : "rgb16_trns_interlaced"));
    // 65535 / 255 = 257, so the same colour at depth 16 has a green of 128 * 257 = 32896.
    const uint16_t scale = depth == 8 ? 1 : 257;
    const uint16_t r = 255 * scale, g = 128 * scale, b = 0;
    input.chunks = {{"sBIT", std::string(3, static_cast<char>(depth)), Place::before_palette},
                    {"bKGD", big_endian_16({r, g, b}), Place::before_data}};
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    ASSERT_EQ(run_in_process({"image", "desaturate-red", dir.path("in.png"), dir.path("out.png")}).status, 0);
    const std::vector<Chunk> chunks = fixture::file_chunks(dir.path("out.png"));
    // Filter 4 is the one the command line above calls desaturate-red.
    const std::array<uint16_t, 3> background = ReferenceFilter(4)({r, g, b}, depth);
    // Makes sure the filter really changes this colour; otherwise a background copied over
    // untouched would pass the check below.
    ASSERT_EQ(background[0], 0);
    // Chunk 0 is IHDR, so the two chunks follow it in the order they were given. The fourth sBIT
    // byte is for the alpha channel, at the full depth.
    EXPECT_EQ(chunks[1], (Chunk{"sBIT", std::string(4, static_cast<char>(depth)), Place::before_palette}));
    // It went in as before_data but is expected back as before_palette, since an RGB image needs
    // no PLTE for it to come after.
    EXPECT_EQ(chunks[2], (Chunk{"bKGD", big_endian_16({background[0], background[1], background[2]}), Place::before_palette}));
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // A filter can turn two colours into one, which a single transparent colour could not tell
    // apart; an alpha for each pixel can.
    EXPECT_EQ(output->color_type, fixture::kRgba);
}

INSTANTIATE_TEST_SUITE_P(BitDepths, ColourChunks, ::testing::Values(8, 16));

}  // namespace
