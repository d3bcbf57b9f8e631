// WebP files in and out of the image commands, made, changed and decoded
// by Debian's cwebp, webpmux, img2webp and dwebp (webp): every filter on
// lossless and lossy input, with and without alpha, against the library
// on the decoded pixels; the chunks kept and stripped; the format of every
// pairing; animated and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "png_fixture.h"
#include "reference.h"
#include "runner.h"
#include "tools.h"

namespace {

using namespace std::string_literals;

// cppcheck takes the members of the table's rows as unused: GetParam reads them.
struct WebpKind {
    const char *name;
    // cppcheck-suppress unusedStructMember
    int color_type;
    // cppcheck-suppress unusedStructMember
    std::vector<std::string> cwebp_options;
    // cppcheck-suppress unusedStructMember
    bool lossless;
};

void PrintTo(const WebpKind &kind, std::ostream *out) { *out << kind.name; }

// color_type and lossless must agree with the options beside them: the first picks the layout for
// decoding, the second the expected chunk and tolerance. The alpha rows pass -exact because cwebp
// may otherwise rewrite the colours under fully transparent pixels.
const WebpKind kWebpKinds[] = {
    {"lossless", fixture::kRgb, {"-lossless"}, true},
    {"lossless_alpha", fixture::kRgba, {"-lossless", "-exact"}, true},
    {"lossy", fixture::kRgb, {"-q", "80"}, false},
    {"lossy_alpha", fixture::kRgba, {"-q", "80", "-exact"}, false},
};

// cwebp's WebP file of a PNG image with these options.
std::string make_webp(const TempDir &dir, const fixture::Image &image, std::vector<std::string> options,
                      const std::string &name = "in.webp") {
    // source.png is overwritten on each call, while the WebP files of earlier calls stay if their
    // names differ. A failed step is reported without stopping the test, and the path is returned
    // either way.
    EXPECT_TRUE(fixture::write_png(dir.path("source.png"), image));
    // For {"-q", "80"} the command becomes cwebp -quiet -q 80 source.png -o in.webp, with both
    // files under dir.
    options.insert(options.begin(), {"cwebp", "-quiet"});
    options.insert(options.end(), {dir.path("source.png"), "-o", dir.path(name)});
    EXPECT_EQ(run_tool(options, "", ""), 0) << "cwebp (apt-get install webp)";
    return dir.path(name);
}

// Decodes with dwebp rather than the program under test, so that a mistake in the program's own
// WebP reader cannot appear on both sides of a comparison.
fixture::Image decoded(const TempDir &dir, const std::string &webp) {
    EXPECT_EQ(run_tool({"dwebp", "-quiet", "-pam", webp, "-o", dir.path("decoded.pam")}, "", ""), 0) << webp;
    fixture::Image image = read_pnm(dir.path("decoded.pam"));
    return image;
}

// dwebp writes RGBA always; as RGB when the image has no alpha.
fixture::Image without_alpha(const fixture::Image &rgba) {
    fixture::Image rgb = rgba;
    rgb.color_type = fixture::kRgb;
    rgb.samples.clear();
    // Samples run red, green, blue, alpha, so indices 3, 7, 11 and so on are dropped: the eight
    // samples of two pixels leave six.
    for (size_t i = 0; i < rgba.samples.size(); ++i) {
        if (i % 4 != 3) {
            rgb.samples.push_back(rgba.samples[i]);
        }
    }
    return rgb;
}

fixture::Image decoded_as(const TempDir &dir, const std::string &webp, int color_type) {
    const fixture::Image image = decoded(dir, webp);
    return color_type == fixture::kRgb ? without_alpha(image) : image;
}

// Lists the chunks in file order, each name followed by a space, so "VP8 " comes out with two. The
// walk starts after the 12 bytes of "RIFF", the file size and "WEBP", and goes on while a whole
// 8-byte chunk header is left; a shorter string gives "".
std::string chunk_names(const std::string &webp) {
    std::string names;
    for (size_t at = 12; at + 8 <= webp.size();) {
        names += webp.substr(at, 4) + " ";
        // Sizes are little-endian: bytes 2c 01 00 give 44 + 256 = 300. The three low bytes are
        // read, enough for chunks below 16 MiB. Without the casts to uint8_t, a byte of 0x80 or
        // more would turn negative where char is signed.
        const size_t size = static_cast<uint8_t>(webp[at + 4]) | static_cast<size_t>(static_cast<uint8_t>(webp[at + 5])) << 8 |
                            static_cast<size_t>(static_cast<uint8_t>(webp[at + 6])) << 16;
        // RIFF pads an odd payload with one byte that the size leaves out: a size of 301 moves on
        // by 8 + 301 + 1 = 310.
        at += 8 + size + size % 2;
    }
    return names;
}

// The mean absolute difference per sample. Unequal lengths fail the test, but the loop stops at
// the shorter one; two empty images give 0 instead of a division by zero.
double mean_error(const fixture::Image &a, const fixture::Image &b) {
    EXPECT_EQ(a.samples.size(), b.samples.size());
    double total = 0;
    for (size_t i = 0; i < std::min(a.samples.size(), b.samples.size()); ++i) {
        total += std::abs(a.samples[i] - b.samples[i]);
    }
    return total / static_cast<double>(std::max<size_t>(a.samples.size(), 1));
}

class WebpFilters : public ::testing::TestWithParam<std::tuple<WebpKind, uint32_t>> {};

// The pixels dwebp decodes, recoloured as the library does: exactly in a
// PNG output and in the lossless WebP output of a lossless input; in the
// lossy output of a lossy input within the codec's error.
TEST_P(WebpFilters, MatchTheLibraryOnTheDecodedPixels) {
    const auto &[kind, code] = GetParam();
    const TempDir dir;
    const std::string in = make_webp(dir, fixture::make_image(kind.color_type, 8, 37, 19), kind.cwebp_options);
    // The reference starts from dwebp's pixels, not from the source image, because lossy encoding
    // has already changed those before the program sees the file.
    const fixture::Image expected = expected_output(decoded_as(dir, in, kind.color_type), code);

    const Outcome to_png = run_in_process({"image", std::to_string(code), in, dir.path("out.png")});
    ASSERT_EQ(to_png.status, 0) << to_png.err;
    // PNG is lossless, so the match is exact even for a lossy input.
    expect_same_image(*fixture::read_png(dir.path("out.png")), expected);

    const Outcome to_webp = run_in_process({"image", std::to_string(code), in, dir.path("out.webp")});
    ASSERT_EQ(to_webp.status, 0) << to_webp.err;
    const std::string names = chunk_names(fixture::read_file(dir.path("out.webp")));
    // The space in "VP8 " keeps it from matching "VP8L" or "VP8X". The whole list is searched,
    // since a lossy file with alpha has other chunks first.
    EXPECT_NE(names.find(kind.lossless ? "VP8L" : "VP8 "), std::string::npos) << names;
    const fixture::Image written = decoded_as(dir, dir.path("out.webp"), kind.color_type);
    if (kind.lossless) {
        expect_same_image(written, expected);
    } else {
        // This image is mostly noise, hard for a lossy codec.
        EXPECT_LE(mean_error(written, expected), 24);
    }
}

// Range leaves out its end, so codes 0 to 8 run on each of the four kinds: 36 cases, with names
// such as lossy_alpha_filter3.
INSTANTIATE_TEST_SUITE_P(EveryKind, WebpFilters, ::testing::Combine(::testing::ValuesIn(kWebpKinds), ::testing::Range(0U, 9U)),
                         [](const auto &test) {
                             return std::string(std::get<0>(test.param).name) + "_filter" +
                                    std::to_string(std::get<1>(test.param));
                         });

// What webpmux says a chunk of the file holds; "" when it has none.
std::string webpmux_get(const TempDir &dir, const std::string &what, const std::string &webp) {
    std::filesystem::remove(dir.path("got"));
    // A non-zero status counts as a missing chunk, and so does the -1 of a tool that cannot run. A
    // test that expects "" therefore also needs a lookup that finds something.
    if (run_tool({"webpmux", "-get", what, webp, "-o", dir.path("got")}, "", "") != 0) {
        return "";
    }
    return fixture::read_file(dir.path("got"));
}

TEST(WebpMetadata, KeptUnlessStrippedAndCarriedIntoPng) {
    const TempDir dir;
    // Not a profile Little CMS would take, but image only copies it.
    const std::string profile = "profile bytes "s + std::string(300, 'p');
    // The s suffix keeps the whole length: built from a plain literal, the string would end at the
    // first NUL, after "II*".
    const std::string exif = "II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0"s;
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    fixture::write_file(dir.path("icc"), profile);
    fixture::write_file(dir.path("exif"), exif);
    fixture::write_file(dir.path("xmp"), xmp);
    std::string in = make_webp(dir, fixture::make_image(fixture::kRgb, 8, 20, 10), {"-lossless"}, "plain.webp");
    // Each pass adds one chunk to the file the last pass wrote, so in ends as with_xmp.webp, which
    // holds all three. The webpmux keyword doubles as the name of the file with the chunk's bytes.
    for (const char *what : {"icc", "exif", "xmp"}) {
        const std::string next = dir.path(std::string("with_") + what + ".webp");
        ASSERT_EQ(run_tool({"webpmux", "-set", what, dir.path(what), in, "-o", next}, "", ""), 0);
        in = next;
    }
    ASSERT_EQ(run_in_process({"image", "2", in, dir.path("kept.webp")}).status, 0);
    EXPECT_EQ(webpmux_get(dir, "icc", dir.path("kept.webp")), profile);
    EXPECT_EQ(webpmux_get(dir, "exif", dir.path("kept.webp")), exif);
    EXPECT_EQ(webpmux_get(dir, "xmp", dir.path("kept.webp")), xmp);

    ASSERT_EQ(run_in_process({"image", "2", in, dir.path("stripped.webp"), "--strip"}).status, 0);
    // The profile has to survive --strip, because it says how the samples are to be read as
    // colours. Finding it also shows that webpmux runs, which gives the two empty answers below
    // their meaning.
    EXPECT_EQ(webpmux_get(dir, "icc", dir.path("stripped.webp")), profile);
    EXPECT_EQ(webpmux_get(dir, "exif", dir.path("stripped.webp")), "");
    EXPECT_EQ(webpmux_get(dir, "xmp", dir.path("stripped.webp")), "");

    // Into a JPEG file and back.
    ASSERT_EQ(run_in_process({"image", "2", in, dir.path("kept.jpg")}).status, 0);
    ASSERT_EQ(run_in_process({"image", "2", dir.path("kept.jpg"), dir.path("back.webp")}).status, 0);
    EXPECT_EQ(webpmux_get(dir, "icc", dir.path("back.webp")), profile);
    EXPECT_EQ(webpmux_get(dir, "exif", dir.path("back.webp")), exif);
    EXPECT_EQ(webpmux_get(dir, "xmp", dir.path("back.webp")), xmp);
    EXPECT_NE(chunk_names(fixture::read_file(dir.path("back.webp"))).find("VP8 "), std::string::npos)
        << "a JPEG input makes a lossy WebP file";
}

// An embedded profile is honoured as an iCCP chunk is.
TEST(WebpMetadata, ProfileHonouredAsIccp) {
    const TempDir dir;
    fixture::write_file(dir.path("p3.icc"), p3_profile(0));
    const std::string plain = make_webp(dir, fixture::make_image(fixture::kRgb, 8, 20, 10), {"-lossless"}, "plain.webp");
    ASSERT_EQ(run_tool({"webpmux", "-set", "icc", dir.path("p3.icc"), plain, "-o", dir.path("p3.webp")}, "", ""), 0);
    // The PNG is to hold the same pixels and profile as the WebP file; the comparison below counts
    // on code 0 leaving the pixels alone.
    ASSERT_EQ(run_in_process({"image", "0", dir.path("p3.webp"), dir.path("p3.png")}).status, 0);
    for (const char *viewer : {"protan", "tritan"}) {
        ASSERT_EQ(run_in_process({"simulate", viewer, dir.path("p3.webp"), dir.path("a.png")}).status, 0);
        ASSERT_EQ(run_in_process({"simulate", viewer, dir.path("p3.png"), dir.path("b.png")}).status, 0);
        ASSERT_EQ(run_in_process({"simulate", viewer, plain, dir.path("c.png")}).status, 0);
        // Equality alone would also hold if the profile were ignored in both files; the difference
        // from the plain file shows that it is used.
        EXPECT_EQ(fixture::read_png(dir.path("a.png"))->samples, fixture::read_png(dir.path("b.png"))->samples);
        EXPECT_NE(fixture::read_png(dir.path("a.png"))->samples, fixture::read_png(dir.path("c.png"))->samples);
    }
}

struct Pairing {
    const char *name;
    const char *input;  // png, jpeg or webp
    const char *output;
    std::vector<std::string> options;
    const char *written;  // the chunk or magic the output starts with
};

void PrintTo(const Pairing &pairing, std::ostream *out) { *out << pairing.name; }

// In png_format_webp the option contradicts the name, which shows that the option wins. The last
// two rows give neither an option nor an extension, so the input's format decides.
const Pairing kPairings[] = {
    {"png_to_webp", "png", "out.webp", {}, "VP8L"},
    {"png_format_webp", "png", "out.png", {"--format", "webp"}, "VP8L"},
    {"jpeg_to_webp", "jpeg", "out.webp", {}, "VP8 "},
    {"webp_to_png", "webp", "out.png", {}, "\x89PNG"},
    {"webp_to_jpg", "webp", "out.jpg", {}, "\xff\xd8\xff"},
    {"webp_unnamed", "webp", "out", {}, "VP8L"},
    {"webp_to_standard_output", "webp", "-", {}, "VP8L"},
};

class WebpPairings : public ::testing::TestWithParam<Pairing> {};

TEST_P(WebpPairings, FormatByOptionElseNameElseInput) {
    const Pairing &row = GetParam();
    const TempDir dir;
    const fixture::Image image = fixture::make_image(fixture::kRgb, 8, 16, 8);
    std::string in = dir.path("in.png");
    ASSERT_TRUE(fixture::write_png(in, image));
    // The s suffix makes this compare text; two const char pointers would compare addresses.
    if (row.input == "webp"s) {
        in = make_webp(dir, image, {"-lossless"});
    } else if (row.input == "jpeg"s) {
        ASSERT_EQ(run_in_process({"image", "0", in, dir.path("in.jpg")}).status, 0);
        in = dir.path("in.jpg");
    }
    // "-" is passed on bare, since joined to the directory it would name a file; the result then
    // comes from the captured output.
    const std::string out = row.output == "-"s ? "-" : dir.path(row.output);
    std::vector<std::string> args{"image", "5", in, out};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const Outcome run = run_in_process(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = out == "-" ? run.out : fixture::read_file(out);
    const bool webp = written.starts_with("RIFF");
    // A mix-up of formats fails either way: chunk names do not match a PNG or JPEG magic, and
    // those magics do not match a chunk name. A file that begins with VP8X fails too.
    EXPECT_TRUE(webp ? chunk_names(written).starts_with(row.written) : written.starts_with(row.written))
        << chunk_names(written);
}

INSTANTIATE_TEST_SUITE_P(Table, WebpPairings, ::testing::ValuesIn(kPairings),
                         [](const auto &test) { return std::string(test.param.name); });

struct WebpFault {
    const char *name;
    // Takes the bytes of a good lossless file and returns those of the faulty one; the directory
    // is for a row that has to run a tool.
    std::function<std::string(const TempDir &, const std::string &lossless)> make;
    std::vector<std::string> options;
    std::string reason;
};

void PrintTo(const WebpFault &fault, std::ostream *out) { *out << fault.name; }

const WebpFault kWebpFaults[] = {
    {"cut", [](const TempDir &, const std::string &w) { return w.substr(0, w.size() / 2); }, {}, "truncated file"},
    {"header_only", [](const TempDir &, const std::string &w) { return w.substr(0, 12); }, {}, "truncated file"},
    {"damaged_bitstream",
     [](const TempDir &, std::string w) {
         // Offset 25 is 12 bytes of RIFF header, 8 of chunk header and 5 of VP8L header, so the
         // image size stays readable and the damage falls in the compressed data. Inverting the
         // bits changes each byte it touches.
         for (size_t i = 25; i < w.size(); i += 3) {
             w[i] = static_cast<char>(~w[i]);
         }
         return w;
     },
     {}, "damaged WebP file"},
    {"too_many_pixels", [](const TempDir &, const std::string &w) { return w; }, {"--max-pixels", "100"},
     "64 x 32 pixels is more than --max-pixels 100 allows"},
    {"animated",
     [](const TempDir &dir, const std::string &) {
         EXPECT_TRUE(fixture::write_png(dir.path("a.png"), fixture::make_image(fixture::kRgb, 8, 8, 8, 1)));
         EXPECT_TRUE(fixture::write_png(dir.path("b.png"), fixture::make_image(fixture::kRgb, 8, 8, 8, 2)));
         EXPECT_EQ(run_tool({"img2webp", "-lossless", dir.path("a.png"), dir.path("b.png"), "-o", dir.path("anim")},
                            "", ""),
                   0);
         return fixture::read_file(dir.path("anim"));
     },
     {}, "an animated WebP file; tintwarden reads still images"},
};

class WebpFaults : public ::testing::TestWithParam<WebpFault> {};

TEST_P(WebpFaults, ExitOneWithAMessageAndNoOutput) {
    const WebpFault &fault = GetParam();
    const TempDir dir;
    const std::string lossless =
        fixture::read_file(make_webp(dir, fixture::make_image(fixture::kRgb, 8, 64, 32), {"-lossless"}));
    fixture::write_file(dir.path("bad.webp"), fault.make(dir, lossless));
    // The output exists beforehand with known content, so a command that truncated or replaced it
    // before refusing the input would be caught.
    fixture::write_file(dir.path("existing.webp"), "before");
    for (const char *command : {"image", "simulate", "score"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args{command, std::string(command) == "simulate" ? "protan" : "1",
                                      dir.path("bad.webp"), dir.path("existing.webp")};
        // score is given an input and no output, so the list is replaced; the row's options still
        // go last.
        if (std::string(command) == "score") {
            args = {command, dir.path("bad.webp")};
        }
        args.insert(args.end(), fault.options.begin(), fault.options.end());
        const Outcome run = run_in_process(args);
        EXPECT_EQ(run.status, 1);
        // Standard error is compared whole, so anything printed besides this one line fails.
        EXPECT_EQ(run.err, "tintwarden: " + dir.path("bad.webp") + ": " + fault.reason + "\n");
        EXPECT_EQ(fixture::read_file(dir.path("existing.webp")), "before");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WebpFaults, ::testing::ValuesIn(kWebpFaults),
                         [](const auto &test) { return std::string(test.param.name); });

}  // namespace
