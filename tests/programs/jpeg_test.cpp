// JPEG files in and out of the image commands, made and decoded by Debian's
// cjpeg and djpeg (libjpeg-turbo-progs): every filter on every kind of
// input against the library on the decoded pixels, the markers kept and
// stripped, the format of every pairing, and the faults of damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "png_fixture.h"
#include "reference.h"
#include "runner.h"
#include "tools.h"

namespace {

using namespace std::string_literals;

// cjpeg's JPEG of image with these options.
std::string make_jpeg(const TempDir &dir, const fixture::Image &image, std::vector<std::string> options,
                      const std::string &name = "in.jpg") {
    // Every call overwrites in.pnm, which cjpeg has finished with by the time the function
    // returns. A test that makes several JPEG files in one directory must give them different
    // names, as the default is in.jpg.
    write_pnm(dir.path("in.pnm"), image);
    options.insert(options.begin(), "cjpeg");
    options.push_back(dir.path("in.pnm"));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. Hence a missing tool fails the test here but the test goes on.
    EXPECT_EQ(run_tool(options, "", dir.path(name)), 0) << "cjpeg (apt-get install libjpeg-turbo-progs)";
    return dir.path(name);
}

// djpeg serves as the independent decoder. Its output file is overwritten by the next call, but
// the pixels are in memory by then, so two calls can be compared in one expression.
fixture::Image decoded(const TempDir &dir, const std::string &jpeg) {
    EXPECT_EQ(run_tool({"djpeg", "-pnm", jpeg}, "", dir.path("decoded.pnm")), 0) << jpeg;
    return read_pnm(dir.path("decoded.pnm"));
}

// The default sides, 37 and 19, are multiples of neither 8 nor 16, so the blocks at the right and
// bottom edges are only partly filled.
fixture::Image rgb_input(uint32_t width = 37, uint32_t height = 19) {
    return fixture::make_image(fixture::kRgb, 8, width, height);
}

// The code is the byte after 0xff, and data is what follows the segment's two length bytes.
struct Marker {
    int code;
    std::string data;
};

// The markers before the first scan, in order.
std::vector<Marker> markers(const std::string &jpeg) {
    // Starts at 2 to step over the start-of-image marker, which has no length. Every later step
    // relies on at pointing to the 0xff of a segment, so this suits well-formed headers without
    // fill bytes.
    std::vector<Marker> found;
    for (size_t at = 2; at + 4 <= jpeg.size();) {
        const int code = static_cast<uint8_t>(jpeg[at + 1]);
        // The casts to uint8_t matter: where char is signed, a byte such as 0xff would otherwise
        // count as -1.
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(jpeg[at + 2])) * 256 +
                              static_cast<uint8_t>(jpeg[at + 3]);
        // The start of scan is followed by coded data, which has no lengths to step by, so the
        // walk must stop here.
        if (code == 0xda) {
            break;
        }
        // The length counts its own two bytes but not the marker's. A length of 16 means 14 bytes
        // of data, and the next segment is 18 bytes on.
        found.push_back({code, jpeg.substr(at + 4, length - 2)});
        at += 2 + length;
    }
    return found;
}

// Of a JPEG file: the segments of a marker whose data starts with header,
// that header taken off and their data joined.
std::string segments(const std::string &jpeg, int code, const std::string &header, size_t skip_after = 0) {
    // skip_after drops bytes that follow the header but differ from segment to segment, which a
    // fixed header cannot match. Pieces are joined in file order, and an empty header takes every
    // segment with that code. If there are none, the result is empty.
    std::string joined;
    for (const Marker &marker : markers(jpeg)) {
        if (marker.code == code && marker.data.starts_with(header)) {
            // starts_with makes sure the header is there, but substr throws if the data ends
            // before the skip_after bytes do.
            joined += marker.data.substr(header.size() + skip_after);
        }
    }
    return joined;
}

// The ICC profile of a JPEG file: APP2 segments after "ICC_PROFILE\0",
// their sequence number and count.
std::string icc_of(const std::string &jpeg) { return segments(jpeg, 0xe2, "ICC_PROFILE\0"s, 2); }

// The luma samples per chroma sample across and down, from the frame.
std::pair<int, int> chroma_sampling(const std::string &jpeg) {
    for (const Marker &marker : markers(jpeg)) {
        // Codes 0xc0 and 0xc2 are the baseline and progressive frames. Byte 5 of the data is the
        // number of components, after one byte of precision and two each of height and width.
        if ((marker.code == 0xc0 || marker.code == 0xc2) && marker.data.size() >= 12 && marker.data[5] == 3) {
            // Each component takes three bytes from byte 6 on, and the middle one holds its
            // sampling factors: across in the high four bits, down in the low four.
            const auto factor = [&](size_t component) { return static_cast<uint8_t>(marker.data[7 + 3 * component]); };
            // With 0x22 for luma and 0x11 for chroma this gives (2, 2), and with 0x21 and 0x11 it
            // gives (2, 1). The third component is taken to be sampled like the second.
            return {(factor(0) >> 4) / (factor(1) >> 4), (factor(0) & 15) / (factor(1) & 15)};
        }
    }
    // Reached for a grey file, which has one component, and for any frame type other than the two
    // above.
    return {0, 0};
}

// The samples on average within tolerance of expected's.
void expect_near(const fixture::Image &actual, const fixture::Image &expected, double tolerance) {
    // These assertions end this function alone, not the calling test, but they keep the loop from
    // reading past the shorter of two unequal images.
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.samples.size(), expected.samples.size());
    double total = 0;
    for (size_t i = 0; i < actual.samples.size(); ++i) {
        // The samples are promoted to int before the subtraction, so a negative difference does
        // not wrap around.
        total += std::abs(actual.samples[i] - expected.samples[i]);
    }
    // Bounds the mean, so single samples may be far off. For 37 x 19 RGB there are 2109 samples,
    // and a tolerance of 24 allows a total of 50616.
    EXPECT_LE(total / static_cast<double>(actual.samples.size()), tolerance);
}

// cppcheck takes the members of the tables' rows as unused: GetParam reads them.
struct JpegKind {
    const char *name;
    // cppcheck-suppress unusedStructMember
    std::vector<std::string> cjpeg_options;
};

void PrintTo(const JpegKind &kind, std::ostream *out) { *out << kind.name; }

// The kinds vary what the reader must cope with: chroma sampling, several scans, a single
// component, and restart markers with Huffman tables made for the file. With nine filters each
// they make 54 cases.
const JpegKind kJpegKinds[] = {
    {"baseline_420", {"-quality", "85"}},
    {"baseline_444", {"-quality", "95", "-sample", "1x1"}},
    {"baseline_422", {"-sample", "2x1"}},
    {"progressive", {"-progressive", "-quality", "80"}},
    {"grey", {"-grayscale"}},
    {"restarts", {"-restart", "1", "-optimize"}},
};

class JpegFilters : public ::testing::TestWithParam<std::tuple<JpegKind, uint32_t>> {};

// The pixels djpeg decodes, recoloured as the library does: exactly in a
// PNG output; in a JPEG output as cjpeg encodes those recoloured pixels at
// the same quality and sampling, which libjpeg decodes to the same pixels.
TEST_P(JpegFilters, MatchTheLibraryOnTheDecodedPixels) {
    const auto &[kind, code] = GetParam();
    const TempDir dir;
    const std::string in = make_jpeg(dir, rgb_input(), kind.cjpeg_options);
    // The expected colours start from what djpeg decodes, not from the image given to cjpeg,
    // because the encoding has already changed the pixels. It follows that the command must decode
    // to exactly djpeg's values.
    const fixture::Image pixels = decoded(dir, in);
    const fixture::Image expected = expected_output(pixels, code);

    const Outcome to_png = run_in_process({"image", std::to_string(code), in, dir.path("out.png")});
    ASSERT_EQ(to_png.status, 0) << to_png.err;
    const std::optional<fixture::Image> png = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(png);
    // PNG is lossless, so nothing short of equality will do here.
    expect_same_image(*png, expected);

    const Outcome to_jpeg = run_in_process({"image", std::to_string(code), in, dir.path("out.jpg")});
    ASSERT_EQ(to_jpeg.status, 0) << to_jpeg.err;
    const std::string out = fixture::read_file(dir.path("out.jpg"));
    // Compared as a string_view, since == on two const char pointers would compare addresses.
    const bool grey = std::string_view(kind.name) == "grey";
    // No --quality is given, so 90 is what the command must use by default, whatever quality the
    // input was made with: 80, 85 and 95 occur in the table.
    std::vector<std::string> same{"-quality", "90", "-optimize"};
    if (!grey) {
        // Unlike the quality, the sampling must follow the input. For baseline_422 this is (2, 1),
        // and the reference gets -sample 2x1.
        const auto [across, down] = chroma_sampling(fixture::read_file(in));
        EXPECT_EQ(chroma_sampling(out), std::make_pair(across, down));
        same.insert(same.end(), {"-sample", std::to_string(across) + "x" + std::to_string(down)});
    }
    const std::string reference = make_jpeg(dir, expected, same, "reference.jpg");
    // Decoded samples are compared rather than file bytes, so differences in the markers do not
    // count.
    EXPECT_EQ(decoded(dir, dir.path("out.jpg")).samples, decoded(dir, reference).samples);
    // And within the codec's error of the exact result (this image is
    // mostly noise, hard for JPEG).
    expect_near(decoded(dir, dir.path("out.jpg")), expected, 24);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, JpegFilters, ::testing::Combine(::testing::ValuesIn(kJpegKinds), ::testing::Range(0U, 9U)),
                         [](const auto &test) {
                             return std::string(std::get<0>(test.param).name) + "_filter" +
                                    std::to_string(std::get<1>(test.param));
                         });

// simulate and score see a JPEG file's pixels as they see the same pixels
// in a PNG file.
TEST(JpegInput, SimulatedAndScoredAsThePixelsInAPng) {
    const TempDir dir;
    const std::string in = make_jpeg(dir, rgb_input(64, 48), {});
    // The PNG holds the very pixels djpeg finds in the JPEG, so any difference in the results
    // comes from how the input was read.
    ASSERT_TRUE(fixture::write_png(dir.path("same.png"), decoded(dir, in)));
    for (const char *viewer : {"protan", "tritan"}) {
        ASSERT_EQ(run_in_process({"simulate", viewer, in, dir.path("a.png")}).status, 0);
        ASSERT_EQ(run_in_process({"simulate", viewer, dir.path("same.png"), dir.path("b.png")}).status, 0);
        expect_same_image(*fixture::read_png(dir.path("a.png")), *fixture::read_png(dir.path("b.png")));
    }
    const Outcome jpeg_score = run_in_process({"score", "--json", in});
    const Outcome png_score = run_in_process({"score", "--json", dir.path("same.png")});
    ASSERT_EQ(jpeg_score.status, 0) << jpeg_score.err;
    // The JSON text includes the name of the file scored, which differs between the two runs. Its
    // first occurrence is cut out so that the rest can be compared whole.
    const auto without_name = [](std::string json, const std::string &name) {
        const size_t at = json.find(name);
        return at == std::string::npos ? json : json.erase(at, name.size());
    };
    EXPECT_EQ(without_name(jpeg_score.out, in), without_name(png_score.out, dir.path("same.png")));
}

// A little-endian TIFF header and one entry, orientation 6 (turned a
// quarter clockwise).
const std::string kExif = "II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0"s;
const std::string kXmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
// EXIF and XMP share the marker code 0xe1 and are told apart by these headers. The zero bytes
// belong to them, so both need the s suffix to keep them.
const std::string kExifHeader = "Exif\0\0"s;
const std::string kXmpHeader = "http://ns.adobe.com/xap/1.0/\0"s;

// The reverse of what markers() reads: the length includes its own two bytes. The 18 bytes of
// "made for the tests" give a length of 20, written 00 14. Data must not exceed 65533 bytes, or
// the 16-bit length overflows.
std::string segment(int code, const std::string &data) {
    const size_t length = data.size() + 2;
    std::string bytes = {'\xff', static_cast<char>(code), static_cast<char>(length >> 8),
                         static_cast<char>(length & 0xff)};
    bytes += data;
    return bytes;
}

// A JPEG file with a profile over three segments, EXIF, XMP and a comment.
std::string jpeg_with_metadata(const TempDir &dir, const std::string &profile) {
    fixture::write_file(dir.path("profile.icc"), profile);
    const std::string plain = make_jpeg(dir, rgb_input(), {"-icc", dir.path("profile.icc")}, "plain.jpg");
    std::string bytes = fixture::read_file(plain);
    // Position 2 is straight after the start-of-image marker, so these segments come before those
    // cjpeg wrote, the profile's among them.
    bytes.insert(2, segment(0xe1, kExifHeader + kExif) + segment(0xe1, kXmpHeader + kXmp) +
                        segment(0xfe, "made for the tests"));
    fixture::write_file(dir.path("meta.jpg"), bytes);
    return dir.path("meta.jpg");
}

std::string inflated(const std::string &data) {
    // uncompress takes the room available in size and puts the length produced back into it. Data
    // that inflates to more than 1 MiB fails the check instead of growing the buffer.
    std::string out(size_t{1} << 20, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
                         static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

TEST(JpegMetadata, KeptUnlessStrippedAndCarriedIntoPng) {
    const TempDir dir;
    const std::string profile = p3_profile(150000);
    // A segment holds at most 65533 bytes of data, and the ICC header with its number and count
    // takes 14, leaving 65519. A profile of more than twice that needs at least three segments.
    ASSERT_GT(profile.size(), 2U * 65519);
    const std::string in = jpeg_with_metadata(dir, profile);
    // Checks the input itself, so that a profile lost below is the command's doing and not
    // cjpeg's.
    ASSERT_EQ(icc_of(fixture::read_file(in)), profile);

    ASSERT_EQ(run_in_process({"image", "1", in, dir.path("kept.jpg")}).status, 0);
    const std::string kept = fixture::read_file(dir.path("kept.jpg"));
    EXPECT_EQ(icc_of(kept), profile);
    // The segments are joined before comparing, so a copy written twice would fail as surely as
    // one left out. The same goes for XMP and the comment.
    EXPECT_EQ(segments(kept, 0xe1, kExifHeader), kExif);
    EXPECT_EQ(segments(kept, 0xe1, kXmpHeader), kXmp);
    EXPECT_EQ(segments(kept, 0xfe, ""), "made for the tests");

    ASSERT_EQ(run_in_process({"image", "1", in, dir.path("stripped.jpg"), "--strip"}).status, 0);
    const std::string stripped = fixture::read_file(dir.path("stripped.jpg"));
    // The profile survives --strip because the pixel values cannot be read as the right colours
    // without it, just as iCCP survives in a PNG file.
    EXPECT_EQ(icc_of(stripped), profile);
    // With an empty header this covers EXIF and XMP at once.
    EXPECT_EQ(segments(stripped, 0xe1, ""), "");
    EXPECT_EQ(segments(stripped, 0xfe, ""), "");

    ASSERT_EQ(run_in_process({"image", "1", in, dir.path("kept.png")}).status, 0);
    std::map<std::string, std::string> chunks;
    for (const fixture::Chunk &chunk : fixture::file_chunks(dir.path("kept.png"))) {
        // Chunks with the same name are run together, so the XMP and the comment, both in iTXt,
        // are searched for in one string further down.
        chunks[chunk.name] += chunk.data;
    }
    // Must hold before the next lines: without the chunk, the search for its zero byte would find
    // nothing and the offset would be meaningless.
    ASSERT_TRUE(chunks.contains("iCCP"));
    const std::string &iccp = chunks["iCCP"];
    // An iCCP chunk is a name, a zero byte, a byte for the compression method, and then the zlib
    // stream, so the stream starts two past the first zero. With a name of two letters that is
    // byte 4.
    EXPECT_EQ(inflated(iccp.substr(iccp.find('\0') + 2)), profile);
    // The eXIf chunk holds the TIFF data alone, without the header that JPEG puts before it.
    // Looking up a missing name gives an empty string, which fails the comparison.
    EXPECT_EQ(chunks["eXIf"], kExif);
    EXPECT_NE(chunks["iTXt"].find(kXmp), std::string::npos);
    EXPECT_NE(chunks["iTXt"].find("made for the tests"), std::string::npos);

    // And back: a PNG file's profile and EXIF data in a JPEG file.
    ASSERT_EQ(run_in_process({"image", "0", dir.path("kept.png"), dir.path("back.jpg")}).status, 0);
    // A full circle: the profile must be split into segments again and the EXIF header put back.
    const std::string back = fixture::read_file(dir.path("back.jpg"));
    EXPECT_EQ(icc_of(back), profile);
    EXPECT_EQ(segments(back, 0xe1, kExifHeader), kExif);
}

// An embedded profile is honoured as an iCCP chunk is: the JPEG file's
// pixels simulate as the same pixels in a PNG file with that profile.
TEST(JpegMetadata, ProfileHonouredAsIccp) {
    const TempDir dir;
    const std::string profile = p3_profile(0);
    fixture::write_file(dir.path("p3.icc"), profile);
    const std::string in = make_jpeg(dir, rgb_input(), {"-icc", dir.path("p3.icc")});
    fixture::Image same = decoded(dir, in);
    // compressBound gives the most room the result can need. compress2 then sets size to the
    // length really used, and the string is cut to it, or the chunk would end in stray zeros.
    uLongf size = compressBound(static_cast<uLong>(profile.size()));
    std::string deflated(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(deflated.data()), &size,
                        reinterpret_cast<const Bytef *>(profile.data()), static_cast<uLong>(profile.size()), 9),
              Z_OK);
    deflated.resize(size);
    // The profile's name, its closing zero and the zero that stands for deflate, then the
    // compressed profile.
    same.chunks.push_back({"iCCP", "P3\0\0"s + deflated, fixture::Place::before_palette});
    ASSERT_TRUE(fixture::write_png(dir.path("same.png"), same));
    ASSERT_EQ(run_in_process({"simulate", "deutan", in, dir.path("a.png")}).status, 0);
    ASSERT_EQ(run_in_process({"simulate", "deutan", dir.path("same.png"), dir.path("b.png")}).status, 0);
    const fixture::Image a = *fixture::read_png(dir.path("a.png"));
    EXPECT_EQ(a.samples, fixture::read_png(dir.path("b.png"))->samples);
    // Converted, not taken as sRGB.
    fixture::Image plain = decoded(dir, in);
    ASSERT_TRUE(fixture::write_png(dir.path("plain.png"), plain));
    ASSERT_EQ(run_in_process({"simulate", "deutan", dir.path("plain.png"), dir.path("d.png")}).status, 0);
    // Without this check the test would also pass if the profile were ignored in both files.
    EXPECT_NE(a.samples, fixture::read_png(dir.path("d.png"))->samples);
}

// The first four fields set up a run; jpeg_output is the format that must come out of it.
struct Pairing {
    const char *name;
    bool jpeg_input;
    const char *output;
    std::vector<std::string> options;
    bool jpeg_output;
};

void PrintTo(const Pairing &pairing, std::ostream *out) { *out << pairing.name; }

// The rows let option, output name and input disagree, to show which wins: --format jpeg beats
// out.png, a .png name beats a JPEG input, and a name without an extension, or "-", leaves it to
// the input. In jpeg_named_png the output is the input file itself.
const Pairing kPairings[] = {
    {"png_to_jpg", false, "out.jpg", {}, true},
    {"png_to_JPEG", false, "out.JPEG", {}, true},
    {"png_to_png", false, "out.png", {}, false},
    {"png_unnamed", false, "out", {}, false},
    {"png_format_jpeg", false, "out.png", {"--format", "jpeg"}, true},
    {"jpeg_to_png", true, "out.png", {}, false},
    {"jpeg_to_jpg", true, "out.jpg", {}, true},
    {"jpeg_unnamed", true, "out", {}, true},
    {"jpeg_named_png_format_jpeg", true, "out.png", {"--format=jpeg"}, true},
    {"jpeg_format_png", true, "out.jpg", {"--format", "png"}, false},
    {"jpeg_named_png", true, "in.png", {}, false},
    {"jpeg_to_standard_output", true, "-", {}, true},
};

class Pairings : public ::testing::TestWithParam<Pairing> {};

TEST_P(Pairings, FormatByOptionElseNameElseInput) {
    const Pairing &row = GetParam();
    const TempDir dir;
    std::string in = dir.path("in.png");
    ASSERT_TRUE(fixture::write_png(in, rgb_input()));
    // The rename replaces the PNG written just above, so both kinds of input are found under the
    // same path.
    if (row.jpeg_input) {
        // Named .png: the format is told by the bytes.
        std::filesystem::rename(make_jpeg(dir, rgb_input(), {}), in);
    }
    // A lone dash means standard output and must reach the command as it is, not as a file in the
    // directory.
    const std::string out = std::string(row.output) == "-" ? "-" : dir.path(row.output);
    std::vector<std::string> args{"image", "2", in, out};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const Outcome run = run_in_process(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = out == "-" ? run.out : fixture::read_file(out);
    // The first bytes tell the two formats apart. Checking both signatures also catches output
    // that is neither.
    EXPECT_EQ(written.substr(0, 3) == "\xff\xd8\xff", row.jpeg_output);
    EXPECT_EQ(written.substr(0, 4) == "\x89PNG", !row.jpeg_output);
}

INSTANTIATE_TEST_SUITE_P(Table, Pairings, ::testing::ValuesIn(kPairings),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(JpegInput, StandardInToStandardOut) {
    const TempDir dir;
    const std::string jpeg = fixture::read_file(make_jpeg(dir, rgb_input(), {"-progressive"}));
    // The second argument is fed to the command as its standard input, and the image comes back in
    // run.out.
    const Outcome run = run_in_process({"image", "4", "-", "-"}, jpeg);
    ASSERT_EQ(run.status, 0) << run.err;
    fixture::write_file(dir.path("out.jpg"), run.out);
    ASSERT_EQ(run_in_process({"image", "4", dir.path("in.jpg"), dir.path("file.jpg")}).status, 0);
    // Files and streams must give the same bytes, although a stream cannot be rewound to look at
    // its start again.
    EXPECT_EQ(run.out, fixture::read_file(dir.path("file.jpg")));
}

TEST(JpegOutput, QualityAndKinds) {
    const TempDir dir;
    const std::string in = make_jpeg(dir, rgb_input(128, 96), {"-quality", "100"});
    const fixture::Image pixels = decoded(dir, in);
    ASSERT_EQ(run_in_process({"image", "0", in, dir.path("q50.jpg"), "--quality", "50"}).status, 0);
    // Filter 0 leaves the colours alone, so the decoded input can be handed straight to cjpeg as
    // the reference.
    const std::string reference = make_jpeg(dir, pixels, {"-quality", "50", "-optimize"}, "reference.jpg");
    EXPECT_EQ(decoded(dir, dir.path("q50.jpg")).samples, decoded(dir, reference).samples);
    ASSERT_EQ(run_in_process({"image", "0", in, dir.path("q90.jpg")}).status, 0);
    // A coarse check that the option has its effect in the right direction against the default
    // quality.
    EXPECT_LT(fixture::read_file(dir.path("q50.jpg")).size(), fixture::read_file(dir.path("q90.jpg")).size());

    // A grey PNG stays grey; alpha is dropped and 16 bits rounded to 8.
    const fixture::Image grey = fixture::make_image(fixture::kGrey, 8, 31, 9);
    ASSERT_TRUE(fixture::write_png(dir.path("grey.png"), grey));
    ASSERT_EQ(run_in_process({"image", "3", dir.path("grey.png"), dir.path("grey.jpg")}).status, 0);
    // A filter is applied here, and the result must still have one component rather than three
    // equal ones.
    EXPECT_EQ(decoded(dir, dir.path("grey.jpg")).color_type, fixture::kGrey);
    fixture::Image rgba = fixture::make_image(fixture::kRgba, 16, 31, 9);
    ASSERT_TRUE(fixture::write_png(dir.path("rgba.png"), rgba));
    ASSERT_EQ(run_in_process({"image", "0", dir.path("rgba.png"), dir.path("rgba.jpg"), "--quality", "100"}).status,
              0);
    fixture::Image rgb8;
    rgb8.width = rgba.width;
    rgb8.height = rgba.height;
    for (size_t i = 0; i < rgba.samples.size(); ++i) {
        // Every fourth sample is alpha. It is simply left out, not used to blend the colour with a
        // background.
        if (i % 4 != 3) {
            // Adding 32767 before dividing rounds to the nearest: 32896 gives (8388480 + 32767) /
            // 65535 = 128. The largest value is below 2^24, so 32 bits are enough.
            rgb8.samples.push_back(static_cast<uint16_t>((rgba.samples[i] * 255U + 32767U) / 65535U));
        }
    }
    const fixture::Image written = decoded(dir, dir.path("rgba.jpg"));
    // A PNG input has no sampling of its own to follow, so chroma is halved both ways.
    EXPECT_EQ(chroma_sampling(fixture::read_file(dir.path("rgba.jpg"))), std::make_pair(2, 2));
    const std::string rgb_reference = make_jpeg(dir, rgb8, {"-quality", "100", "-optimize"}, "rgb.jpg");
    EXPECT_EQ(written.samples, decoded(dir, rgb_reference).samples);
}

// The bytes of a JPEG file with one marker's first data byte at offset
// within it changed.
std::string with_marker_byte(std::string jpeg, int code, size_t offset, char value) {
    // Walks the segments as markers() does, but without stopping at the scan, so the marker wanted
    // must come before it. Just the first marker with that code is changed.
    for (size_t at = 2; at + 4 <= jpeg.size();) {
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(jpeg[at + 2])) * 256 +
                              static_cast<uint8_t>(jpeg[at + 3]);
        if (static_cast<uint8_t>(jpeg[at + 1]) == code) {
            jpeg[at + 4 + offset] = value;
            return jpeg;
        }
        at += 2 + length;
    }
    // A wrong code would otherwise hand back an undamaged file, and the case would fail for a
    // misleading reason.
    ADD_FAILURE() << "no marker " << code;
    return jpeg;
}

// make receives a good baseline and a good progressive file and returns the damaged one. An empty
// reason means that only the start of the message is checked, because the rest is not fixed here.
struct JpegFault {
    const char *name;
    std::function<std::string(const std::string &baseline, const std::string &progressive)> make;
    std::string reason;
};

void PrintTo(const JpegFault &fault, std::ostream *out) { *out << fault.name; }

// The position of the start-of-scan marker: what comes before it is headers, what comes after is
// coded pixels.
size_t scan_at(const std::string &jpeg) { return jpeg.find("\xff\xda"); }

// An 8 x 8 CMYK JPEG file as ImageMagick writes it (Adobe APP14, four
// components): no tool at hand makes one at test time.
const std::string kCmykJpeg(
    "\xff\xd8\xff\xee\x00\x0e\x41\x64\x6f\x62\x65\x00\x64\x00\x00\x00\x00\x02\xff\xdb\x00\x43\x00\x10"
    "\x0b\x0c\x0e\x0c\x0a\x10\x0e\x0d\x0e\x12\x11\x10\x13\x18\x28\x1a\x18\x16\x16\x18\x31\x23\x25\x1d"
    "\x28\x3a\x33\x3d\x3c\x39\x33\x38\x37\x40\x48\x5c\x4e\x40\x44\x57\x45\x37\x38\x50\x6d\x51\x57\x5f"
    "\x62\x67\x68\x67\x3e\x4d\x71\x79\x70\x64\x78\x5c\x65\x67\x63\xff\xdb\x00\x43\x01\x11\x12\x12\x18"
    "\x15\x18\x2f\x1a\x1a\x2f\x63\x42\x38\x42\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63"
    "\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63"
    "\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\x63\xff\xc0\x00\x14\x08\x00\x08\x00\x08\x04\x01\x22"
    "\x00\x02\x11\x01\x03\x11\x01\x04\x22\x00\xff\xc4\x00\x16\x00\x01\x01\x01\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x05\x07\xff\xc4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\xff\xc4\x00\x15\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x05\x06\xff\xc4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\xff\xda\x00\x0e\x04\x01\x00\x02\x11\x03\x11\x04\x00\x00\x3f\x00\xb4\x01\x44"
    "\x1b\x40\x01\xff\xd9",
    293);

// The truncated files stop before the scan, halfway through the file, just before the two bytes of
// the end marker, and partway through a progressive file. All four must be refused, even where
// most of the picture could be shown.
const JpegFault kJpegFaults[] = {
    {"header_only", [](const std::string &b, const std::string &) { return b.substr(0, scan_at(b)); },
     "truncated file"},
    {"cut_in_scan", [](const std::string &b, const std::string &) { return b.substr(0, b.size() / 2); },
     "truncated file"},
    {"no_end", [](const std::string &b, const std::string &) { return b.substr(0, b.size() - 2); }, "truncated file"},
    {"progressive_cut", [](const std::string &, const std::string &p) { return p.substr(0, p.size() * 2 / 3); },
     "truncated file"},
    {"huge",
     [](const std::string &b, const std::string &) {
         // In the frame's data bytes 1 and 2 are the height and 3 and 4 the width, high byte
         // first. The file is 256 x 64, or 0x0100 x 0x0040, so a high byte of 0xff makes it 0xff00
         // x 0xff40, which is 65280 x 65344.
         return with_marker_byte(with_marker_byte(b, 0xc0, 1, '\xff'), 0xc0, 3, '\xff');
     },
     "65280 x 65344 pixels is more than --max-pixels 268435456 allows"},
    {"no_width", [](const std::string &b, const std::string &) {
         // Both bytes of the width must be cleared, since 256 has its one set bit in the high
         // byte.
         return with_marker_byte(with_marker_byte(b, 0xc0, 3, '\0'), 0xc0, 4, '\0'); },
     "damaged JPEG file: empty JPEG image (DNL not supported)"},
    {"lossless_process",
     [](const std::string &b, const std::string &) {
         std::string jpeg = b;
         // Changes the marker's code alone and leaves the frame's contents, so the process type is
         // all there is to object to.
         jpeg[jpeg.find("\xff\xc0") + 1] = '\xc3';
         return jpeg;
     },
     "damaged JPEG file: unsupported JPEG process: SOF type 0xc3"},
    {"cmyk", [](const std::string &, const std::string &) { return kCmykJpeg; },
     "a CMYK JPEG file; tintwarden reads grey, YCbCr and RGB JPEG files"},
    // A marker in the middle of the entropy-coded data, which libjpeg
    // would only warn of, filling the rest with grey.
    {"marker_in_scan",
     [](const std::string &b, const std::string &) {
         std::string jpeg = b;
         // The place is midway between the start of the scan and the end of the file. 0xffd5 is a
         // restart marker, and this file was encoded without restarts.
         jpeg.insert((scan_at(b) + b.size()) / 2, "\xff\xd5"s);
         return jpeg;
     },
     ""},
};

class JpegFaults : public ::testing::TestWithParam<JpegFault> {};

TEST_P(JpegFaults, ExitOneWithAMessageAndNoOutput) {
    const JpegFault &fault = GetParam();
    const TempDir dir;
    // The size is tied to the "huge" row, whose message follows from 256 x 64. Both files are made
    // for every row, used or not, which the list of names at the end counts on.
    const std::string baseline = fixture::read_file(make_jpeg(dir, rgb_input(256, 64), {}, "b.jpg"));
    const std::string progressive = fixture::read_file(make_jpeg(dir, rgb_input(256, 64), {"-progressive"}, "p.jpg"));
    fixture::write_file(dir.path("bad.jpg"), fault.make(baseline, progressive));
    // An output that already exists shows whether a failed run touches it.
    fixture::write_file(dir.path("existing.jpg"), "before");
    for (const char *command : {"image", "simulate", "score"}) {
        SCOPED_TRACE(command);
        // The second argument is a viewer for simulate and a filter code for image; score takes
        // neither it nor an output, so its arguments are replaced below.
        std::vector<std::string> args{command, std::string(command) == "simulate" ? "protan" : "1", dir.path("bad.jpg"),
                                      dir.path("existing.jpg")};
        if (std::string(command) == "score") {
            args = {command, dir.path("bad.jpg")};
        }
        const Outcome run = run_in_process(args);
        EXPECT_EQ(run.status, 1);
        if (!fault.reason.empty()) {
            // Comparing the whole text means that one line is printed and no warning of the
            // library's comes with it.
            EXPECT_EQ(run.err, "tintwarden: " + dir.path("bad.jpg") + ": " + fault.reason + "\n");
        } else {
            EXPECT_TRUE(run.err.starts_with("tintwarden: " + dir.path("bad.jpg") + ": damaged JPEG file: ")) << run.err;
        }
        // Checked after each command, so the output must not be opened for writing before the
        // input has proved good.
        EXPECT_EQ(fixture::read_file(dir.path("existing.jpg")), "before");
    }
    // The directory must hold just the test's own files, so a temporary file left behind by any of
    // the three failed runs shows up here.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"b.jpg", "bad.jpg", "existing.jpg", "in.pnm", "p.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Table, JpegFaults, ::testing::ValuesIn(kJpegFaults),
                         [](const auto &test) { return std::string(test.param.name); });

}  // namespace
