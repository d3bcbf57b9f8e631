// Every failure a user can cause with tintwarden image: exit status 1, one
// message naming the file and the reason, and no output written or touched;
// and the damage libpng reads past, which must not fail the output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <filesystem>
#include <functional>
#include <tuple>

#include "png_fixture.h"
#include "reference.h"
#include "runner.h"

namespace {

using namespace std::string_literals;

// Runs the image-writing commands on inputs and outputs that are wrong in one chosen way. Most
// cases are rows of kInputFaults: a function there builds the bad file, usually from the bytes of
// good_png, and the test runs it with both commands. Damage is done on the raw bytes with
// chunk_at, chunk_length and fix_crc. The order matters: a chunk is changed first and its CRC
// recomputed last, or the CRC would be the fault reported. The separate tests after the table
// cover damage that still gives an image, and outputs that cannot be written. This text stands in
// for the old output and must survive each failed run.
const std::string kPrecious = "an output that was here before";

// The data length of the chunk at offset at.
size_t chunk_length(const std::string &png, size_t at) {
    // Goes through uint8_t because char may be signed: a byte of 0x80 or more would otherwise
    // widen to a huge number.
    const auto byte = [&](size_t i) { return size_t{static_cast<uint8_t>(png[at + i])}; };
    // PNG stores numbers with the high byte first, so the bytes 0, 0, 1, 0 mean 256.
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The offset of the first chunk named name (its length field).
size_t chunk_at(const std::string &png, const std::string &name) {
    // Starts after the 8 bytes of signature. A chunk is its data plus 12 bytes: 4 each for length,
    // name and CRC. The condition makes sure that the length and the name can be read.
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + chunk_length(png, at)) {
        if (png.compare(at + 4, 4, name) == 0) {
            return at;
        }
    }
    // Marks the test as failed but still returns the offset of the first chunk, so that callers
    // have a usable position to go on with.
    ADD_FAILURE() << "no " << name << " chunk";
    return 8;
}

// Recomputes the CRC of the chunk at at, whose data is length bytes.
void fix_crc(std::string &png, size_t at, size_t length) {
    // The CRC covers the name and the data but not the length field, hence the start at at + 4 and
    // the 4 added to the length.
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(png.data() + at + 4), static_cast<uInt>(length + 4)));
    for (int i = 0; i < 4; ++i) {
        // Overwrites the four bytes behind the data, high byte first. They must already be there,
        // which is why the chunks built by hand below end in four bytes to be replaced.
        png[at + 8 + length + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
    }
}

// 23 x 7 RGB with a text chunk, for damage to take hold of.
std::string good_png(const TempDir &dir) {
    fixture::Image image = fixture::make_image(fixture::kRgb, 8, 23, 7);
    // The zero byte divides the keyword from the text in a tEXt chunk. The s suffix keeps it in
    // the string, which would otherwise end there.
    image.chunks = {{"tEXt", "Title\0Swatches"s, fixture::Place::before_data}};
    EXPECT_TRUE(fixture::write_png(dir.path("good.png"), image));
    std::string bytes = fixture::read_file(dir.path("good.png"));
    // Removed so that the folder holds nothing but what the test itself puts there when its names
    // are listed.
    std::filesystem::remove(dir.path("good.png"));
    return bytes;
}

struct InputFault {
    const char *name;
    // Makes the input from a good PNG's bytes; returns the input's path.
    std::function<std::string(const TempDir &, std::string)> make;
    // Extra arguments, put after the two file names.
    std::vector<std::string> options;
    // The reason after "tintwarden: IN: ".
    std::string reason;
};

void PrintTo(const InputFault &fault, std::ostream *out) { *out << fault.name; }

std::string damaged(const TempDir &dir, const std::string &bytes) {
    fixture::write_file(dir.path("in.png"), bytes);
    return dir.path("in.png");
}

// Strings with zero bytes carry the s suffix, or they would be cut at the first zero. The fixed
// offsets follow from the format: the signature takes 8 bytes and IHDR 25 (12 and 13 of data), so
// the first chunk after the header starts at 33, and the IEND chunk at the end of the file takes
// 12.
const InputFault kInputFaults[] = {
    {"missing", [](const TempDir &dir, const std::string &) { return dir.path("missing.png"); }, {},
     "No such file or directory"},
    {"folder",
     [](const TempDir &dir, const std::string &) {
         std::filesystem::create_directory(dir.path("folder.png"));
         return dir.path("folder.png");
     },
     {},
     "cannot read: Is a directory"},
    {"empty", [](const TempDir &dir, const std::string &) { return damaged(dir, ""); }, {}, "empty file"},
    {"text", [](const TempDir &dir, const std::string &) { return damaged(dir, "just some text, no image\n"); },
     {}, "a text file; tintwarden reads PNG, JPEG and WebP files"},
    {"binary", [](const TempDir &dir, const std::string &) { return damaged(dir, "\x01\x02\x03\x04\0\0\0\0\0"s); },
     {}, "not a PNG, JPEG or WebP file"},
    {"jpeg_header_only",
     [](const TempDir &dir, const std::string &) { return damaged(dir, "\xff\xd8\xff\xe0\0\x10JFIF\0"s); }, {},
     "truncated file"},
    {"webp", [](const TempDir &dir, const std::string &) { return damaged(dir, "RIFF\x24\0\0\0WEBPVP8 "s); },
     {}, "truncated file"},
    {"gif", [](const TempDir &dir, const std::string &) { return damaged(dir, "GIF89a\x01\0\x01\0\0\0\0"s); },
     {}, "a GIF file; tintwarden reads PNG, JPEG and WebP files"},
    {"tiff", [](const TempDir &dir, const std::string &) { return damaged(dir, "II*\0\x08\0\0\0\0\0"s); },
     {}, "a TIFF file; tintwarden reads PNG, JPEG and WebP files"},
    {"html", [](const TempDir &dir, const std::string &) { return damaged(dir, "\n<!DOCTYPE html>\n<html>"); },
     {}, "an HTML page; tintwarden reads PNG, JPEG and WebP files"},
    // The line ends of the signature changed, as by a transfer as text.
    {"text_mode_transfer",
     [](const TempDir &dir, const std::string &png) { return damaged(dir, "\x89PNG\n\x1a\n" + png.substr(8)); }, {},
     "damaged PNG signature (changed by a transfer as text, perhaps)"},
    {"signature_only", [](const TempDir &dir, const std::string &png) { return damaged(dir, png.substr(0, 8)); },
     {}, "truncated file"},
    {"header_only", [](const TempDir &dir, const std::string &png) { return damaged(dir, png.substr(0, 33)); },
     {}, "truncated file"},
    {"cut_in_image_data",
     [](const TempDir &dir, const std::string &png) { return damaged(dir, png.substr(0, chunk_at(png, "IDAT") + 40)); },
     {}, "truncated file"},
    {"no_end",
     [](const TempDir &dir, const std::string &png) { return damaged(dir, png.substr(0, png.size() - 12)); },
     {}, "truncated file"},
    {"image_data_crc",
     [](const TempDir &dir, std::string png) {
         const size_t at = chunk_at(png, "IDAT");
         // Flips a bit in the first byte of the stored CRC, just behind the data, so the image
         // data itself is still right.
         png[at + 8 + chunk_length(png, at)] ^= 1;
         return damaged(dir, png);
     },
     {}, "damaged image data (CRC mismatch)"},
    {"image_data_damaged",
     [](const TempDir &dir, std::string png) {
         // Offset 20 is byte 12 of the data, after 8 bytes of length and name. The CRC is left as
         // it was, yet the reason expected is the checksum of the compressed data.
         png[chunk_at(png, "IDAT") + 20] ^= 1;
         return damaged(dir, png);
     },
     {}, "damaged image data (checksum mismatch)"},
    // The data's own checksum, the last four bytes of the zlib stream.
    {"image_data_checksum",
     [](const TempDir &dir, std::string png) {
         const size_t at = chunk_at(png, "IDAT");
         png[at + 8 + chunk_length(png, at) - 1] ^= 1;
         // Makes the chunk's CRC right again, so that the checksum inside the zlib stream is the
         // one thing left to fail.
         fix_crc(png, at, chunk_length(png, at));
         return damaged(dir, png);
     },
     {}, "damaged image data (checksum mismatch)"},
    {"image_data_cut_short",
     [](const TempDir &dir, std::string png) {
         const size_t at = chunk_at(png, "IDAT");
         // 207 bytes, where the image needs 7 rows of 1 + 69 = 490. The zlib stream built from
         // them is whole and correct but ends within the third row.
         const std::string half(size_t{23} * 3 * 3, '\0');
         // Room for the worst case; compress then sets size to the length it really used, and data
         // is cut to that.
         uLongf size = compressBound(static_cast<uLong>(half.size()));
         std::string data(size, '\0');
         EXPECT_EQ(compress(reinterpret_cast<Bytef *>(data.data()), &size, reinterpret_cast<const Bytef *>(half.data()),
                            static_cast<uLong>(half.size())),
                   Z_OK);
         data.resize(size);
         std::string chunk = "\0\0\0\0IDAT"s + data + "\0\0\0\0"s;
         for (int i = 0; i < 4; ++i) {
             chunk[static_cast<size_t>(i)] = static_cast<char>(data.size() >> (24 - 8 * i));
         }
         // The new chunk stands alone in its string, so it starts at offset 0.
         fix_crc(chunk, 0, data.size());
         png.replace(at, 12 + chunk_length(png, at), chunk);
         return damaged(dir, png);
     },
     {}, "truncated image data"},
    {"unknown_critical_chunk",
     [](const TempDir &dir, std::string png) {
         // The literal is split after \x01 because A, b, C and D are hexadecimal digits and would
         // be read as part of the escape. The capital first letter is what marks a chunk as
         // critical in PNG.
         std::string chunk = "\0\0\0\x01" "AbCDx\0\0\0\0"s;
         fix_crc(chunk, 0, 1);
         png.insert(chunk_at(png, "IDAT"), chunk);
         return damaged(dir, png);
     },
     {}, "unknown critical chunk AbCD (needed to read the image)"},
    {"text_crc",
     [](const TempDir &dir, std::string png) {
         // Offset 10 is the third byte of the chunk's data, within the keyword. The CRC is not
         // recomputed, so it no longer fits.
         png[chunk_at(png, "tEXt") + 10] ^= 1;
         return damaged(dir, png);
     },
     {}, "damaged tEXt chunk (CRC mismatch)"},
    {"image_data_not_zlib",
     [](const TempDir &dir, std::string png) {
         const size_t at = chunk_at(png, "IDAT");
         // Overwrites the start of the zlib stream, where its header stands. The CRC is then made
         // right, so that the data reaches the decompressor and the reason comes from there.
         png.replace(at + 8, 4, "\xff\xff\xff\xff");
         fix_crc(png, at, chunk_length(png, at));
         return damaged(dir, png);
     },
     {}, "damaged image data: bad compressed data (invalid window size)"},
    // A colour chunk is never left out: one too large to hold fails the file.
    {"colour_chunk_too_large",
     [](const TempDir &dir, std::string png) {
         // 18 MiB, one more than can be held. The string below has four bytes more, for the CRC.
         const size_t length = size_t{18} << 20;
         std::string chunk = "\0\0\0\0iCCP"s + std::string(length + 4, 'x');
         for (int i = 0; i < 4; ++i) {
             chunk[static_cast<size_t>(i)] = static_cast<char>(length >> (24 - 8 * i));
         }
         fix_crc(chunk, 0, length);
         // Right after IHDR, since a colour profile has to come before the palette and the image
         // data.
         png.insert(33, chunk);
         return damaged(dir, png);
     },
     {}, "iCCP chunk larger than the 17 MiB that can be held"},
    {"zero_width",
     [](const TempDir &dir, std::string png) {
         // The width is the first field of IHDR: 8 bytes of signature and 8 of length and name
         // come before it. The header's CRC is recomputed over its 13 bytes, so that the zero
         // width is what gets reported.
         png.replace(16, 4, std::string(4, '\0'));
         fix_crc(png, 8, 13);
         return damaged(dir, png);
     },
     {}, "damaged header: image width is zero"},
    {"above_max_pixels", [](const TempDir &dir, const std::string &png) { return damaged(dir, png); },
     {"--max-pixels", "160"}, "23 x 7 pixels is more than --max-pixels 160 allows"},
    // libpng skips a tIME before IHDR, so the size must be checked again
    // once IHDR has been read.
    {"above_max_pixels_behind_a_chunk",
     [](const TempDir &dir, std::string png) {
         // Puts the chunk between the signature and IHDR, so the header is no longer at its usual
         // offset. The image has 23 x 7 = 161 pixels, one more than the option allows.
         png.insert(8, "\0\0\0\x07tIME\x07\xe8\x01\x02\x03\x04\x05\0\0\0\0"s);
         fix_crc(png, 8, 7);
         return damaged(dir, png);
     },
     {"--max-pixels", "160"}, "23 x 7 pixels is more than --max-pixels 160 allows"},
};

// The commands that write an image, each with the argument before its files.
using ImageCommand = std::array<const char *, 2>;
constexpr std::array<ImageCommand, 2> kImageCommands = {{{"image", "saturate-red"}, {"adapt", "deutan"}}};

// The parameter pairs a fault with a command, so a new row in the table is tested with both
// commands.
class InputFaults : public ::testing::TestWithParam<std::tuple<InputFault, ImageCommand>> {};

TEST_P(InputFaults, FailWithoutTouchingTheOutput) {
    const InputFault &fault = std::get<0>(GetParam());
    const ImageCommand &command = std::get<1>(GetParam());
    const TempDir dir;
    // The good file is made and removed before the fault's function runs, so that function gets
    // bytes and a folder without good.png.
    const std::string input = fault.make(dir, good_png(dir));
    fixture::write_file(dir.path("out.png"), kPrecious);
    // Listed after the input and the old output are in place, so any difference later comes from
    // the run.
    const std::vector<std::string> names_before = dir.names();

    std::vector<std::string> args = {command[0], command[1], input, dir.path("out.png")};
    args.insert(args.end(), fault.options.begin(), fault.options.end());
    const Outcome run = run_in_process(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tintwarden: " + input + ": " + fault.reason + "\n");
    EXPECT_EQ(fixture::read_file(dir.path("out.png")), kPrecious);
    // cppcheck-suppress knownConditionTrueFalse ; names() lists the folder, which the run may have changed
    EXPECT_EQ(dir.names(), names_before) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Table, InputFaults, ::testing::Combine(::testing::ValuesIn(kInputFaults),
                                                                ::testing::ValuesIn(kImageCommands)),
                         [](const auto &test) {
                             // Joins the two names, as in gif_image and gif_adapt, since test
                             // names must be unique within the suite.
                             return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param)[0];
                         });

// Faults that libpng reads past with a warning: the image is written as
// libpng read it.

// libpng cancels a tRNS that stands before PLTE: the image stays RGB.
TEST(ReadableFaults, TransparentColourBeforeThePalette) {
    const TempDir dir;
    fixture::Image input = fixture::make_image(fixture::kRgb, 8, 23, 7);
    input.palette = {10, 20, 30, 200, 100, 0};
    // The colour of the first pixel, so at least one pixel would turn transparent if the chunk
    // were heeded.
    input.transparent = {input.samples[0], input.samples[1], input.samples[2]};
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    std::string png = fixture::read_file(dir.path("in.png"));
    const size_t palette = chunk_at(png, "PLTE");
    const size_t transparency = chunk_at(png, "tRNS");
    // The move below relies on this order: tRNS is taken out first, and as it stands behind PLTE,
    // the offset of PLTE stays right for the insertion.
    ASSERT_LT(palette, transparency);
    // The whole chunk with its length and CRC, so nothing has to be recomputed after the move.
    const std::string moved = png.substr(transparency, 12 + chunk_length(png, transparency));
    png.erase(transparency, moved.size());
    png.insert(palette, moved);
    fixture::write_file(dir.path("in.png"), png);

    const Outcome run = run_in_process({"image", "desaturate-red", dir.path("in.png"), dir.path("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // The expected image is computed as if the input had never named a transparent colour.
    input.transparent.clear();
    const fixture::Image expected = expected_output(input, 4);
    EXPECT_EQ(output->color_type, fixture::kRgb);
    EXPECT_EQ(output->transparent, std::vector<uint16_t>{});
    EXPECT_EQ(output->samples, expected.samples);
}

// Indices past the end of the palette are written as they were read.
TEST(ReadableFaults, IndicesPastThePalette) {
    const TempDir dir;
    fixture::Image input = fixture::make_image(fixture::kPalette, 8, 23, 7);
    // Some index must be above 1, or a palette of two entries would still be long enough and the
    // test would prove nothing.
    ASSERT_GT(*std::max_element(input.samples.begin(), input.samples.end()), 1);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    std::string png = fixture::read_file(dir.path("in.png"));
    // PLTE cut to its first two entries.
    const size_t palette = chunk_at(png, "PLTE");
    const size_t length = chunk_length(png, palette);
    // Keeps 6 bytes of data, two entries of 3, and removes the rest up to the old CRC. The length
    // field and the CRC are then set to match, so that the short palette is the only fault.
    png.erase(palette + 8 + 6, length - 6);
    png.replace(palette, 4, "\0\0\0\x06"s);
    fix_crc(png, palette, 6);
    fixture::write_file(dir.path("in.png"), png);

    const Outcome run = run_in_process({"image", "hue-shift-positive", dir.path("in.png"), dir.path("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // The reference gets the same short palette but the untouched indices, so the output must keep
    // both.
    input.palette.resize(6);
    expect_same_image(*output, expected_output(input, 7));
}

TEST(OutputFaults, MissingFolder) {
    const TempDir dir;
    fixture::write_file(dir.path("in.png"), good_png(dir));
    const std::string output = dir.path("missing/out.png");
    const Outcome run = run_in_process({"image", "1", dir.path("in.png"), output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tintwarden: " + output + ": cannot create: No such file or directory\n");
    // No folder was made for the output, and the input is all that is left.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.png"});
}

TEST(OutputFaults, OutputIsAFolder) {
    const TempDir dir;
    fixture::write_file(dir.path("in.png"), good_png(dir));
    std::filesystem::create_directory(dir.path("out.png"));
    // With and without a slash at the end: the message repeats the path as it was typed, in both
    // places.
    for (const std::string &output : {dir.path("out.png"), dir.path("out.png") + "/"}) {
        const Outcome run = run_in_process({"image", "1", dir.path("in.png"), output});
        EXPECT_EQ(run.status, 1);
        std::string expected = "tintwarden: ";
        expected.append(output).append(": is a folder; to write into it use -o ").append(output).append("\n");
        EXPECT_EQ(run.err, expected);
    }
    // The message for sample has no hint about -o, unlike the one for image.
    const Outcome sample = run_in_process({"sample", dir.path("out.png")});
    EXPECT_EQ(sample.status, 1);
    EXPECT_EQ(sample.err, "tintwarden: " + dir.path("out.png") + ": is a folder\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png"})) << "a temporary file was left";
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("out.png")));
}

// The folder of -o is checked once, before any file is read.
TEST(OutputFaults, UnusableOutputFolder) {
    const TempDir dir;
    fixture::write_file(dir.path("file"), kPrecious);
    // The missing folder is given with a slash at the end, which the message keeps; the other path
    // exists but is a plain file.
    for (const auto &[folder, reason] :
         {std::pair<std::string, std::string>{dir.path("missing/"), "cannot write into it: No such file or directory"},
          {dir.path("file"), "not a folder"}}) {
        std::vector<std::string> args = {"image", "1", "-o", folder};
        // None of the 40 inputs is an image, so reading even one would add a message of its own,
        // and the comparison below allows a single line.
        for (int i = 0; i < 40; ++i) {
            const std::string input = dir.path("in" + std::to_string(i) + ".png");
            fixture::write_file(input, "not even a PNG");
            args.push_back(input);
        }
        const Outcome run = run_in_process(args);
        EXPECT_EQ(run.status, 1);
        std::string expected = "tintwarden: ";
        expected.append(folder).append(": ").append(reason).append("\n");
        EXPECT_EQ(run.err, expected);
    }
    EXPECT_EQ(fixture::read_file(dir.path("file")), kPrecious);
    // A missing folder given with -o is reported, not created.
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));
}

}  // namespace
