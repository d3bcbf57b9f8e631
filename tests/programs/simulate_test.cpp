// tintwarden simulate in-process: every colour type and bit depth against
// sim's Simulator colour by colour, a few colours against the published
// Machado matrix worked out here, the model and severity; images in other
// colour spaces (profiles made here with Little CMS, gAMA and cHRM)
// converted before they are simulated, against Little CMS's own conversion,
// and marked as sRGB; the images left as stored; and the colour chunks that
// make an input unreadable.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <math.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <tintwarden/sim/conversion.h>
#include <tintwarden/sim/simulation.h>
#include <tintwarden/sim/srgb.h>

#include "formats.h"
#include "png_fixture.h"
#include "reference.h"
#include "runner.h"

namespace {

using namespace std::string_literals;
namespace sim = tintwarden::sim;

using fixture::Chunk;
using fixture::Place;
using Colour = std::array<uint16_t, 3>;

// One colour of an image of bit depth 8 or 16 as the simulator's
// one-colour calls see it: 8 bits through simulate(Rgb8); 16 bits decoded
// and encoded by the sRGB formulas around simulate(LinearRgb), rounded.
Colour simulated(const sim::Simulator &simulator, Colour rgb, int depth) {
    // At depth 8 the values must fit a byte, since the casts below drop higher bits. The
    // simulator's own byte result is returned as it is, with no rounding added here, so the
    // command's output can be compared for equality.
    if (depth == 8) {
        const sim::Rgb8 out = simulator.simulate(
            sim::Rgb8{static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2])});
        return {out.r, out.g, out.b};
    }
    // A depth other than 8 is read as 16, so 65535 stands for full intensity. Simulation works on
    // linear light: without decoding first and encoding afterwards, the simulator would be given
    // sRGB-encoded values as if they were linear, and midtones would come out wrong.
    const sim::LinearRgb out = simulator.simulate(sim::LinearRgb{
        sim::srgb_to_linear(rgb[0] / 65535.0), sim::srgb_to_linear(rgb[1] / 65535.0),
        sim::srgb_to_linear(rgb[2] / 65535.0)});
    // Rounds to the nearest step, because a plain cast would cut off the fraction and could land
    // one step low. An encoded 1.0 gives 65535, the largest value that uint16_t holds.
    const auto encoded = [](double l) { return static_cast<uint16_t>(lround(65535 * sim::linear_to_srgb(l))); };
    return {encoded(out.r), encoded(out.g), encoded(out.b)};
}

// Writes input, simulates it with the options and reads the output back.
std::optional<fixture::Image> simulate_file(const TempDir &dir, const fixture::Image &input,
                                            const std::vector<std::string> &options, Outcome &run) {
    // A failed write is recorded but does not stop the helper, because a fatal assertion cannot be
    // used in a function that returns a value. The run and the read that follow still take place.
    EXPECT_TRUE(fixture::write_png(dir.path("in.png"), input));
    std::vector<std::string> args = {"simulate"};
    args.insert(args.end(), options.begin(), options.end());
    // The paths go last. Callers make the type the last of their options, so the command line
    // reads simulate, flags, type, input, output.
    args.insert(args.end(), {dir.path("in.png"), dir.path("out.png")});
    run = run_in_process(args);
    // The output is read whatever the exit status was. Callers look at run.status themselves and
    // must test the optional before they use the image.
    return fixture::read_png(dir.path("out.png"));
}

class SimulateFormats : public ::testing::TestWithParam<std::tuple<Format, const char *>> {};

TEST_P(SimulateFormats, MatchTheSimulatorColourByColour) {
    const auto &[format, type] = GetParam();
    const TempDir dir;
    const fixture::Image input = make_input(format);
    Outcome run;
    const std::optional<fixture::Image> output = simulate_file(dir, input, {type}, run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(output);
    // Neither the command line nor this constructor is given a severity, so the test also ties the
    // command's default to the Simulator's. The command is given no model either, which makes
    // Machado its expected default. The type must be a name that parse_viewer accepts, since its
    // result is dereferenced unchecked.
    const sim::Simulator simulator(*sim::parse_viewer(type), sim::Model::machado);
    expect_same_image(*output, expected_image(input, [&simulator](Colour rgb, int depth) {
                          return simulated(simulator, rgb, depth);
                      }));
}

// Each format with one of the types in turn: what a format needs does not
// depend on the type.
std::vector<std::tuple<Format, const char *>> formats_and_types() {
    constexpr std::array<const char *, 3> kTypes = {"protan", "deuteranopia", "tritan"};
    std::vector<std::tuple<Format, const char *>> cases;
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        // The index modulo 3 hands out the types: format 0 gets protan, 1 deuteranopia, 2 tritan,
        // 3 protan again. That makes one case per format instead of three, and mixes short and
        // long type names.
        cases.emplace_back(kFormats[i], kTypes[i % kTypes.size()]);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SimulateFormats, ::testing::ValuesIn(formats_and_types()),
                         [](const auto &test) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores. The format names therefore have to be unique and free
                             // of hyphens, or the suite is refused.
                             return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param);
                         });

// The sRGB formulas of IEC 61966-2-1 and the protan matrix of Machado,
// Oliveira & Fernandes 2009 at severity 1.0 as published, the command's
// defaults.
TEST(Simulate, ProtanByDefaultIsThePublishedMatrix) {
    // Stored row by row, one row for each output channel. Each row sums to 1 within rounding, for
    // example 0.152286 + 1.052583 - 0.204868 = 1.000001, so greys stay grey.
    constexpr std::array<double, 9> kProtan = {0.152286, 1.052583, -0.204868, 0.114503, 0.786281,
                                               0.099216, -0.003882, -0.048116, 1.051998};
    const auto decode = [](uint16_t byte) {
        const double v = byte / 255.0;
        return v < 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    };
    // The matrix can leave the range 0 to 1, so l is clamped before it is encoded. Pure blue gives
    // red -0.204868, which the linear branch would turn into -675 instead of 0, and pure green
    // gives red 1.052583, which must end at 255.
    const auto encode = [](double l) {
        const double v = l <= 0 ? 0 : l >= 1 ? 1 : l < 0.0031308 ? 12.92 * l : 1.055 * pow(l, 1 / 2.4) - 0.055;
        return round(255 * v);
    };
    fixture::Image input = fixture::make_image(fixture::kRgb, 8, 7, 1);
    // Seven pixels of three samples, matching the 7 by 1 image above: the three primaries, whose
    // results show the matrix columns one at a time, then four mixed colours.
    input.samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 128, 0, 100, 150, 200, 10, 200, 30, 200, 40, 220};
    const TempDir dir;
    Outcome run;
    const std::optional<fixture::Image> output = simulate_file(dir, input, {"protan"}, run);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(output);
    // Steps through whole pixels, so at is the index of a red sample and at + row that of the
    // channel which matrix row gives. For the first pixel, 255 0 0, linear light is 1 0 0 and the
    // outputs are 0.152286, 0.114503 and -0.003882, which encode to 109, 95 and 0.
    for (size_t at = 0; at < input.samples.size(); at += 3) {
        const std::array<double, 3> linear = {decode(input.samples[at]), decode(input.samples[at + 1]),
                                              decode(input.samples[at + 2])};
        for (size_t row = 0; row < 3; ++row) {
            const double out =
                kProtan[3 * row] * linear[0] + kProtan[3 * row + 1] * linear[1] + kProtan[3 * row + 2] * linear[2];
            // One step of slack allows for rounding differences between these formulas in doubles
            // and the command's own arithmetic.
            EXPECT_NEAR(output->samples[at + row], encode(out), 1) << "pixel " << at / 3 << " channel " << row;
        }
    }
}

// A row states the same setting twice: options is what the command is given, while model and
// severity build the Simulator that it is compared with. A change to one must be made to the
// other. Where options leaves out a flag, the fields hold the default, Machado or 1.0.
struct ModelCase {
    const char *format;
    std::vector<std::string> options;  // before the type
    const char *type;
    sim::Model model;
    double severity;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const ModelCase &c, std::ostream *out) { *out << c.format << " " << c.type; }

class ModelAndSeverity : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelAndSeverity, AreTheSimulators) {
    const ModelCase &row = GetParam();
    const TempDir dir;
    const fixture::Image input = make_input(format_named(row.format));
    std::vector<std::string> options = row.options;
    options.emplace_back(row.type);
    Outcome run;
    const std::optional<fixture::Image> output = simulate_file(dir, input, options, run);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(output);
    const sim::Simulator simulator(*sim::parse_viewer(row.type), row.model, row.severity);
    expect_same_image(*output, expected_image(input, [&simulator](Colour rgb, int depth) {
                          return simulated(simulator, rgb, depth);
                      }));
    // At severity 0 the output must equal the input. This second comparison does not involve the
    // Simulator, so it would still fail if the command and the Simulator both changed colours in
    // the same way. It covers both models, one at 16 bits and one at 8.
    if (row.severity == 0) {
        expect_same_image(*output, expected_image(input, [](Colour rgb, int) { return rgb; }));
    }
}

// The rows mix the two spellings of a flag, "--severity 0.5" and "--severity=0.7", and put the
// flags in either order, so they test argument parsing as well as colours. No name function is
// given, so the cases are numbered.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelAndSeverity,
    ::testing::Values(ModelCase{"rgb8", {"--model", "brettel"}, "tritan", sim::Model::brettel, 1.0},
                      ModelCase{"rgba16", {"--model=brettel", "--severity", "0.5"}, "tritanopia", sim::Model::brettel, 0.5},
                      ModelCase{"rgb16", {"--model", "brettel"}, "deutan", sim::Model::brettel, 1.0},
                      ModelCase{"rgba8", {"--severity", "0.35"}, "deutan", sim::Model::machado, 0.35},
                      ModelCase{"palette8_trns", {"--severity=0.7", "--model", "machado"}, "protan",
                                sim::Model::machado, 0.7},
                      ModelCase{"rgb16", {"--severity", "0"}, "protan", sim::Model::machado, 0.0},
                      ModelCase{"rgba8", {"--model", "brettel", "--severity", "0"}, "tritan", sim::Model::brettel,
                                0.0}));

TEST(Simulate, StandardInputToStandardOutput) {
    const TempDir dir;
    const fixture::Image input = make_input(format_named("rgba16"));
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    // The first dash reads the PNG from the bytes passed as standard input, and the second sends
    // the result to run.out. Anything else printed there would damage the image. The bytes are
    // then saved to a file because read_png takes a path.
    const Outcome run = run_in_process({"simulate", "deutan", "-", "-"}, fixture::read_file(dir.path("in.png")));
    ASSERT_EQ(run.status, 0) << run.err;
    fixture::write_file(dir.path("out.png"), run.out);
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    const sim::Simulator simulator(sim::Viewer::deutan, sim::Model::machado);
    expect_same_image(*output, expected_image(input, [&simulator](Colour rgb, int depth) {
                          return simulated(simulator, rgb, depth);
                      }));
}

// Profiles and chunks of colour spaces.

constexpr sim::Chromaticities kDisplayP3{0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};

// A Little CMS profile handle is a plain void pointer, which the default deleter cannot delete.
// This deleter lets Profile own the handle, so it is closed exactly once even when a test returns
// early from a failed assertion.
struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// An RGB profile of those primaries whose curve decodes v^exponent, or the
// sRGB curve for exponent 0.
Profile rgb_profile(const sim::Chromaticities &c, double exponent) {
    // The order is that of Little CMS's parametric curve type 4: g, a, b, c, d. From d upwards the
    // curve is (a v + b)^g, and below d it is c v. With these numbers that is ((v + 0.055) /
    // 1.055)^2.4 from 0.04045 and v / 12.92 beneath it.
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve *curve =
        exponent > 0 ? cmsBuildGamma(nullptr, exponent) : cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    // All three channels point at the same curve, so it is freed once and not three times. That
    // can be done as soon as the profile is made, because the profile keeps its own copy.
    cmsToneCurve *curves[3] = {curve, curve, curve};
    const cmsCIExyY white{c.white_x, c.white_y, 1.0};
    const cmsCIExyYTRIPLE primaries{{c.red_x, c.red_y, 1.0}, {c.green_x, c.green_y, 1.0}, {c.blue_x, c.blue_y, 1.0}};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

// Serves two opposite cases: on a grey image this profile is kept without a message, while on an
// RGB image it makes the input unreadable.
Profile grey_profile() {
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 1.8);
    Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return profile;
}

// An RGB profile whose header says CMYK.
Profile cmyk_profile() {
    Profile profile = rgb_profile(kDisplayP3, 0);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    return profile;
}

std::string bytes_of(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // The first call has no buffer and asks only for the size; the second fills a string of that
    // size. Both must succeed for the bytes to be a whole profile.
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::string bytes(size, '\0');
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    return bytes;
}

std::string compressed(const std::string &bytes) {
    // compressBound gives an upper limit, which the buffer needs before compressing. compress2
    // then overwrites size with the real length, and the resize below cuts off the unused zeros,
    // which would otherwise follow the zlib stream inside the chunk.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.data()),
                        static_cast<uLong>(bytes.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// The first zero byte ends the profile name and the second is the compression method, 0 for zlib.
// The s suffix keeps both; a plain literal would stop at the first. Taking a string lets the
// failure cases wrap bytes that are no profile at all.
Chunk iccp(const std::string &profile) { return {"iCCP", "profile\0\0"s + compressed(profile), Place::before_palette}; }
Chunk iccp(const Profile &profile) { return iccp(bytes_of(profile.get())); }

// Writes the highest byte first, as PNG stores its integers. In 4 bytes 45455, which is 0xB18F,
// becomes 00 00 B1 8F. In 2 bytes higher bits are dropped, so values must not exceed 65535. The
// loop tests i before lowering it, so that the unsigned counter ends at 0 without wrapping round.
std::string big_endian(std::initializer_list<uint32_t> values, size_t bytes) {
    std::string out;
    for (uint32_t value : values) {
        for (size_t i = bytes; i-- > 0;) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    }
    return out;
}

// The value is 100000 times the file gamma, which is the inverse of the decoding exponent: 55556
// stands for 1/1.8 and 45455 for 1/2.2. Tests get the exponent for rgb_profile back as 100000.0 /
// value.
Chunk gama(uint32_t value) { return {"gAMA", big_endian({value}, 4), Place::before_palette}; }

// Eight integers of 4 bytes, 32 in all, in the order the chunk demands: white, red, green, blue,
// each as x then y. Coordinates are scaled by 100000 and rounded, so 0.3127 is 31270 even if the
// product in doubles falls slightly below it.
Chunk chrm(const sim::Chromaticities &c) {
    const auto fixed = [](double v) { return static_cast<uint32_t>(lround(v * 100000)); };
    return {"cHRM",
            big_endian({fixed(c.white_x), fixed(c.white_y), fixed(c.red_x), fixed(c.red_y), fixed(c.green_x),
                        fixed(c.green_y), fixed(c.blue_x), fixed(c.blue_y)},
                       4),
            Place::before_palette};
}

// The code is passed as raw bytes: primaries, transfer function, matrix and range flag. Its length
// is not checked here, which lets a case build a chunk one byte too long.
Chunk cicp(std::string code) { return {"cICP", std::move(code), Place::before_palette}; }

// One data byte, rendering intent 0, which is perceptual. Without the s suffix the string would be
// empty. Converted outputs are compared with this chunk, so its data must stay what simulate
// writes.
const Chunk kSrgbChunk{"sRGB", "\0"s, Place::before_palette};
const Chunk kText{"tEXt", "Title\0Swatches"s, Place::before_data};
const Colour kBackground = {255, 128, 0};

// A colour of the image's depth scaled from the 0 to 255 scale, as bKGD.
Chunk background(Colour rgb, int depth) {
    // 257 maps 255 to 65535 exactly and 128 to 32896. Each channel takes two bytes at either
    // depth, so at 8 bits the high byte is zero.
    const uint32_t scale = depth == 16 ? 257 : 1;
    return {"bKGD", big_endian({rgb[0] * scale, rgb[1] * scale, rgb[2] * scale}, 2), Place::before_data};
}

// Finds the first background stored as three 16-bit values; the size test passes over the shorter
// grey and palette forms. If there is none, the test is marked as failed and black is returned so
// that the caller can go on.
Colour background_of(const std::vector<Chunk> &chunks) {
    for (const Chunk &chunk : chunks) {
        if (chunk.name == "bKGD" && chunk.data.size() == 6) {
            // Each byte goes through uint8_t before the shift and the or, because char may be
            // signed and a byte from 0x80 up would then spread its sign over the high bits. The
            // bytes 80 80 read as 32896.
            const auto at = [&chunk](size_t i) {
                return static_cast<uint16_t>(static_cast<uint8_t>(chunk.data[2 * i]) << 8 |
                                             static_cast<uint8_t>(chunk.data[2 * i + 1]));
            };
            return {at(0), at(1), at(2)};
        }
    }
    ADD_FAILURE() << "no bKGD of a colour";
    return {};
}

// Tells which images can carry a background of three channels. A palette image's bKGD holds an
// index and a grey one's a single value, so the tests add and check a colour only where this is
// true.
bool is_colour_image(const fixture::Image &image) {
    return image.color_type == fixture::kRgb || image.color_type == fixture::kRgba;
}

std::vector<std::string> chunk_names(const std::vector<Chunk> &chunks) {
    std::vector<std::string> names;
    for (const Chunk &chunk : chunks) {
        // Image data may be split over any number of IDAT chunks, so counting them would make the
        // lists depend on how the encoder cuts its output.
        if (chunk.name != "IDAT") {
            names.push_back(chunk.name);
        }
    }
    return names;
}

// Little CMS's conversion of a profile's colours to sRGB in doubles, with
// the perceptual intent, clamped and rounded to the depth.
class Conversion {
public:
    explicit Conversion(const Profile &profile) {
        const Profile srgb(cmsCreate_sRGBProfile());
        // Colours go in and out as doubles from 0 to 1. The flags turn off Little CMS's optimised
        // shortcuts and its cache of the last colour, so that this reference is the plain
        // calculation. The sRGB profile can close when the constructor ends, because a transform
        // no longer needs its profiles once created.
        transform_ = cmsCreateTransform(profile.get(), TYPE_RGB_DBL, srgb.get(), TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        EXPECT_NE(transform_, nullptr);
    }
    ~Conversion() { cmsDeleteTransform(transform_); }
    // The object owns the transform handle, and a copy would delete it a second time.
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    Colour operator()(const Colour &rgb, int depth) const {
        const double top = depth == 16 ? 65535 : 255;
        const double in[3] = {rgb[0] / top, rgb[1] / top, rgb[2] / top};
        double out[3];
        cmsDoTransform(transform_, in, out, 1);
        Colour result{};
        for (size_t c = 0; c < 3; ++c) {
            // A colour outside sRGB can come out below 0 or above 1: full Display P3 red has more
            // red than sRGB can show. The clamp brings it to the nearest end of the range before
            // scaling, as the cast to uint16_t could not hold it otherwise.
            result[c] = static_cast<uint16_t>(lround(std::clamp(out[c], 0.0, 1.0) * top));
        }
        return result;
    }

private:
    cmsHTRANSFORM transform_;
};

// The least and the most each channel can be when a colour near converted
// is simulated: within one step at 8 bits; at 16 bits within 16 steps,
// since those rows go through Little CMS's float path, which near black
// lies up to a dozen steps from its conversion in doubles.  Each channel of
// a Machado simulation only rises or only falls with each channel of its
// input, so the extremes lie at the corners of that box; near black one
// step in may be a dozen out.
std::pair<Colour, Colour> simulated_range(const sim::Simulator &simulator, const Colour &converted, int depth) {
    const int top = depth == 16 ? 65535 : 255;
    const int reach = depth == 16 ? 16 : 1;
    // The limits start inside out, low at the maximum and high at zero, so the first corner
    // replaces both.
    Colour low = {UINT16_MAX, UINT16_MAX, UINT16_MAX};
    Colour high = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        Colour rgb{};
        for (size_t c = 0; c < 3; ++c) {
            // Bit c of corner picks the direction for channel c, so the eight values cover all the
            // combinations. Corner 5, binary 101, raises red and blue and lowers green.
            const int step = (corner >> c & 1) != 0 ? reach : -reach;
            // The sum is done in int, so a channel at 0 with a reach of 16 gives -16 and is
            // clamped to 0. In 16-bit unsigned arithmetic it would wrap to 65520 and stretch the
            // range over nearly everything.
            rgb[c] = static_cast<uint16_t>(std::clamp(converted[c] + step, 0, top));
        }
        const Colour out = simulated(simulator, rgb, depth);
        for (size_t c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], out[c]);
            high[c] = std::max(high[c], out[c]);
        }
    }
    return {low, high};
}

// Expects output to be input converted by conversion, to within a step, and
// then simulated.
void expect_converted_and_simulated(const fixture::Image &output, const fixture::Image &input,
                                    const Conversion &conversion, const sim::Simulator &simulator) {
    // expected_image takes a function that gives one colour, so the range is worked out twice,
    // once for the image of lower limits and once for that of upper limits.
    const auto range = [&](Colour rgb, int depth) { return simulated_range(simulator, conversion(rgb, depth), depth); };
    expect_image_between(output, expected_image(input, [&](Colour rgb, int depth) { return range(rgb, depth).first; }),
                         expected_image(input, [&](Colour rgb, int depth) { return range(rgb, depth).second; }));
}

// The chunks and the profile are held as functions, because GoogleTest copies its parameters and a
// Profile can only be moved. Both must describe the same space: the command reads the chunks,
// while the expected colours come from the profile.
struct ConvertedCase {
    const char *name;
    const char *format;
    std::function<std::vector<Chunk>()> colour_chunks;
    // The space those chunks describe.
    std::function<Profile()> profile;
};

void PrintTo(const ConvertedCase &c, std::ostream *out) { *out << c.name; }

class ConvertedToSrgb : public ::testing::TestWithParam<ConvertedCase> {};

TEST_P(ConvertedToSrgb, BeforeSimulatingAndSaysSo) {
    const ConvertedCase &row = GetParam();
    const TempDir dir;
    fixture::Image input = make_input(format_named(row.format));
    input.chunks = row.colour_chunks();
    // The background is added to RGB images because it is a colour too: it has to be converted and
    // simulated like the pixels, or it would no longer match them.
    if (is_colour_image(input)) {
        input.chunks.push_back(background(kBackground, input.bit_depth));
    }
    input.chunks.push_back(kText);
    Outcome run;
    const std::optional<fixture::Image> output = simulate_file(dir, input, {"deutan"}, run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(output);

    const sim::Simulator simulator(sim::Viewer::deutan, sim::Model::machado);
    const Conversion conversion(row.profile());
    expect_converted_and_simulated(*output, input, conversion, simulator);

    // The colour chunks give way to one sRGB chunk before PLTE; tRNS stays
    // with a palette, the rest as they were.
    const std::vector<Chunk> chunks = fixture::file_chunks(dir.path("out.png"));
    // The list starts with what the output must begin with, then takes the input's other chunk
    // names in file order. Comparing whole lists catches a chunk lost, doubled or moved.
    std::vector<std::string> expected = {"IHDR", "sRGB"};
    std::ranges::copy_if(chunk_names(fixture::file_chunks(dir.path("in.png"))), std::back_inserter(expected),
                         [&input](const std::string &name) {
                             return name != "IHDR" && name != "iCCP" && name != "gAMA" && name != "cHRM" &&
                                    name != "cICP" && name != "sRGB" &&
                                    (name != "tRNS" || input.color_type == fixture::kPalette);
                         });
    EXPECT_EQ(chunk_names(chunks), expected);
    // Fatal, since the next line reads the second chunk and must not index past the end.
    ASSERT_GT(chunks.size(), 1U);
    EXPECT_EQ(chunks[1], kSrgbChunk);
    if (is_colour_image(input)) {
        // The stored background is the input of the same calculation as a pixel, so it is given
        // the same range. An exact comparison would ask more of bKGD than of the image.
        const auto [low, high] =
            simulated_range(simulator, conversion(background_of(input.chunks), input.bit_depth), input.bit_depth);
        const Colour got = background_of(chunks);
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_TRUE(got[c] >= low[c] && got[c] <= high[c])
                << "bKGD channel " << c << ": " << got[c] << ", expected " << low[c] << " to " << high[c];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, ConvertedToSrgb,
    ::testing::Values(
        ConvertedCase{"iccp_gamma18_rgb8", "rgb8",
                      [] { return std::vector<Chunk>{iccp(rgb_profile(sim::kSrgbChromaticities, 1.8))}; },
                      [] { return rgb_profile(sim::kSrgbChromaticities, 1.8); }},
        ConvertedCase{"iccp_display_p3_rgba16", "rgba16",
                      [] { return std::vector<Chunk>{iccp(rgb_profile(kDisplayP3, 0))}; },
                      [] { return rgb_profile(kDisplayP3, 0); }},
        ConvertedCase{"iccp_display_p3_palette", "palette8_trns",
                      [] { return std::vector<Chunk>{iccp(rgb_profile(kDisplayP3, 0))}; },
                      [] { return rgb_profile(kDisplayP3, 0); }},
        // A profile outranks the sRGB chunk and gAMA beside it.
        ConvertedCase{"iccp_outranks_srgb_rgb16_interlaced", "rgb16_trns_interlaced",
                      [] {
                          // The three chunks disagree on purpose: gAMA 45455 means an exponent of
                          // about 2.2, the sRGB chunk its own curve, and the profile 1.8. As 1.8
                          // is expected, following either of the others would fail the test.
                          return std::vector<Chunk>{kSrgbChunk, gama(45455),
                                                    iccp(rgb_profile(sim::kSrgbChromaticities, 1.8))};
                      },
                      [] { return rgb_profile(sim::kSrgbChromaticities, 1.8); }},
        ConvertedCase{"gama18_rgb8_trns", "rgb8_trns", [] { return std::vector<Chunk>{gama(55556)}; },
                      [] { return rgb_profile(sim::kSrgbChromaticities, 100000.0 / 55556); }},
        ConvertedCase{"gama22_chrm_p3_rgb16", "rgb16",
                      [] { return std::vector<Chunk>{gama(45455), chrm(kDisplayP3)}; },
                      [] { return rgb_profile(kDisplayP3, 100000.0 / 45455); }},
        ConvertedCase{"chrm_p3_palette4", "palette4", [] { return std::vector<Chunk>{chrm(kDisplayP3)}; },
                      [] { return rgb_profile(kDisplayP3, 0); }}),
    [](const auto &test) { return std::string(test.param.name); });

struct KeptCase {
    const char *name;
    const char *format;
    std::function<std::vector<Chunk>()> colour_chunks;
    // After "tintwarden: IN: ", or "" for no message.
    std::string warning;
};

void PrintTo(const KeptCase &c, std::ostream *out) { *out << c.name; }

class KeptAsStored : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptAsStored, SimulatedWithTheirChunks) {
    const KeptCase &row = GetParam();
    const TempDir dir;
    fixture::Image input = make_input(format_named(row.format));
    input.chunks = row.colour_chunks();
    if (is_colour_image(input)) {
        input.chunks.push_back(background(kBackground, input.bit_depth));
    }
    input.chunks.push_back(kText);
    Outcome run;
    const std::optional<fixture::Image> output = simulate_file(dir, input, {"protan"}, run);
    EXPECT_EQ(run.status, 0);
    // The whole of standard error is compared, so a case without a warning must print nothing, and
    // one with a warning prints exactly that line. Either way the exit status is 0.
    EXPECT_EQ(run.err, row.warning.empty() ? "" : "tintwarden: " + dir.path("in.png") + ": " + row.warning + "\n");
    ASSERT_TRUE(output);
    const sim::Simulator simulator(sim::Viewer::protan, sim::Model::machado);
    const auto simulate = [&simulator](Colour rgb, int depth) { return simulated(simulator, rgb, depth); };
    expect_same_image(*output, expected_image(input, simulate));

    // The input's own chunks are the expectation, with the background as the one change. Unlike
    // after a conversion, colour chunks such as a gAMA beside sRGB must come through with their
    // data and order intact.
    std::vector<Chunk> expected = fixture::file_chunks(dir.path("in.png"));
    for (Chunk &chunk : expected) {
        if (chunk.name == "bKGD" && is_colour_image(input)) {
            // No conversion by Little CMS comes before the simulation here, so the background must
            // match exactly and needs no range.
            const Colour rgb = simulate(background_of({chunk}), input.bit_depth);
            chunk.data = big_endian({rgb[0], rgb[1], rgb[2]}, 2);
        }
    }
    // The pixels and the palette are checked above; IHDR loses the
    // interlacing.
    const auto pixels_and_header = [](const Chunk &chunk) {
        return chunk.name == "IDAT" || chunk.name == "PLTE" || chunk.name == "IHDR";
    };
    // The same filter runs over both lists, so they stay comparable chunk by chunk.
    std::erase_if(expected, pixels_and_header);
    std::vector<Chunk> chunks = fixture::file_chunks(dir.path("out.png"));
    std::erase_if(chunks, pixels_and_header);
    EXPECT_EQ(chunks, expected);
}

// Several rows carry a chunk that would alter the colours if it were followed, such as gAMA 55556
// beside sRGB. The expected image is simulated straight from the stored values, so using that
// chunk would show. In the other_cicp row the hexadecimal bytes 09 10 appear in the warning as
// decimal 9/16.
INSTANTIATE_TEST_SUITE_P(
    Spaces, KeptAsStored,
    ::testing::Values(
        KeptCase{"no_colour_chunks", "rgb16", [] { return std::vector<Chunk>{}; }, ""},
        KeptCase{"srgb_outranks_gama", "rgb8", [] { return std::vector<Chunk>{gama(55556), kSrgbChunk}; }, ""},
        KeptCase{"srgb_profile", "rgba8", [] { return std::vector<Chunk>{iccp(Profile(cmsCreate_sRGBProfile()))}; },
                 ""},
        KeptCase{"gama_and_chrm_of_srgb", "rgb16",
                 [] { return std::vector<Chunk>{gama(45455), chrm(sim::kSrgbChromaticities)}; }, ""},
        KeptCase{"srgb_cicp_outranks_iccp", "palette8_trns",
                 [] {
                     // Code 1/13/0/1 means sRGB, so the colours need no conversion. The profile
                     // beside it has exponent 1.8 and would change them if it were used.
                     return std::vector<Chunk>{cicp("\x01\x0d\x00\x01"s),
                                               iccp(rgb_profile(sim::kSrgbChromaticities, 1.8))};
                 },
                 ""},
        KeptCase{"other_cicp", "rgba16", [] { return std::vector<Chunk>{cicp("\x09\x10\x00\x01"s), gama(55556)}; },
                 "warning: cICP 9/16/0/1 is not sRGB and is not converted; colours taken as sRGB"},
        KeptCase{"grey_profile", "grey16", [] { return std::vector<Chunk>{iccp(grey_profile())}; }, ""},
        KeptCase{"grey_gama", "grey_alpha16_interlaced", [] { return std::vector<Chunk>{gama(55556)}; }, ""}),
    [](const auto &test) { return std::string(test.param.name); });

struct UnreadableCase {
    const char *name;
    std::function<std::vector<Chunk>()> colour_chunks;
    // After "tintwarden: IN: "; with a trailing '*', only its start.
    std::string reason;
};

void PrintTo(const UnreadableCase &c, std::ostream *out) { *out << c.name; }

class UnreadableColourChunks : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableColourChunks, FailTheImageAndWriteNothing) {
    const UnreadableCase &row = GetParam();
    const TempDir dir;
    fixture::Image input = make_input(format_named("rgb8"));
    input.chunks = row.colour_chunks();
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    // Puts a file at the output path beforehand, so the test can tell that a failed run neither
    // empties, replaces nor removes it. With no file there, a run that truncates its output early
    // would be harder to notice.
    fixture::write_file(dir.path("out.png"), "an output that was here before");
    const Outcome run = run_in_process({"simulate", "tritan", dir.path("in.png"), dir.path("out.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string prefix = "tintwarden: " + dir.path("in.png") + ": ";
    // The star marks reasons whose ending is not fixed here. It is cut off and the rest must stand
    // at the very start of standard error, which rfind from position 0 checks. The first newline
    // must also be the last character, so the message is a single line.
    if (row.reason.ends_with('*')) {
        EXPECT_EQ(run.err.rfind(prefix + row.reason.substr(0, row.reason.size() - 1), 0), 0U) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    } else {
        EXPECT_EQ(run.err, prefix + row.reason + "\n");
    }
    EXPECT_EQ(fixture::read_file(dir.path("out.png")), "an output that was here before");
    // No third file may be left in the directory, such as a partly written output under a
    // temporary name.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png"}));
}

std::vector<Chunk> one(Chunk chunk) { return {std::move(chunk)}; }

// Many rows sit just past a limit: a name of 80 bytes where 79 are allowed, a profile of 16777217
// bytes where 16 MiB is 16777216, a cICP of 5 bytes instead of 4. Compression method 1 is the
// first one after the known 0. "Damaged" reasons concern the form of the chunk, "unusable" ones
// what it contains.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableColourChunks,
    ::testing::Values(
        UnreadableCase{"not_zlib", [] { return one({"iCCP", "profile\0\0not zlib data"s, Place::before_palette}); },
                       "damaged iCCP chunk: bad compressed data (incorrect header check)"},
        UnreadableCase{"cut_short",
                       [] {
                           Chunk chunk = iccp(rgb_profile(kDisplayP3, 0));
                           // Half of the chunk still holds the name and the method, which take the
                           // first 9 bytes, so the cut falls inside the zlib stream and the reason
                           // is about the compressed data.
                           chunk.data.resize(chunk.data.size() / 2);
                           return one(chunk);
                       },
                       "damaged iCCP chunk: compressed profile cut short"},
        UnreadableCase{"no_name", [] { return one({"iCCP", "\0\0"s + compressed("x"), Place::before_palette}); },
                       "damaged iCCP chunk: no profile name of 1 to 79 bytes"},
        UnreadableCase{"name_too_long",
                       [] { return one({"iCCP", std::string(80, 'n') + "\0\0"s + compressed("x"), Place::before_palette}); },
                       "damaged iCCP chunk: no profile name of 1 to 79 bytes"},
        UnreadableCase{"no_method", [] { return one({"iCCP", "profile\0"s, Place::before_palette}); },
                       "damaged iCCP chunk: no compression method"},
        UnreadableCase{"other_method",
                       [] { return one({"iCCP", "profile\0\x01"s + compressed("x"), Place::before_palette}); },
                       "damaged iCCP chunk: unknown compression method 1"},
        UnreadableCase{"over_16_mib", [] { return one(iccp(std::string((size_t{16} << 20) + 1, '\0'))); },
                       "damaged iCCP chunk: profile larger than 16 MiB"},
        UnreadableCase{"not_a_profile", [] { return one(iccp("not an ICC profile at all"s)); },
                       "unusable iCCP chunk: unreadable ICC profile*"},
        UnreadableCase{"cmyk_profile", [] { return one(iccp(cmyk_profile())); },
                       "unusable iCCP chunk: ICC profile for CMYK, not RGB"},
        UnreadableCase{"grey_profile", [] { return one(iccp(grey_profile())); },
                       "unusable iCCP chunk: ICC profile for grey, not RGB"},
        UnreadableCase{"gamma_0", [] { return one(gama(0)); },
                       "unusable gAMA chunk: file gamma out of range (0.01 to 100)"},
        UnreadableCase{"short_gama", [] { return one({"gAMA", "\0\0\x01"s, Place::before_palette}); },
                       "damaged gAMA chunk (3 bytes, not 4)"},
        UnreadableCase{"chrm_zeros",
                       [] { return one({"cHRM", std::string(32, '\0'), Place::before_palette}); },
                       "unusable cHRM chunk: chromaticities out of range"},
        UnreadableCase{"gama_and_chrm_in_a_line",
                       [] {
                           // The primaries (0.1, 0.1), (0.2, 0.2) and (0.3, 0.3) lie on one line,
                           // so their triangle has no area and no RGB matrix can be made from
                           // them. Each coordinate is plausible by itself, which sets this case
                           // apart from the one with all zeros.
                           return std::vector<Chunk>{
                               gama(55556), chrm({0.3127, 0.3290, 0.1, 0.1, 0.2, 0.2, 0.3, 0.3})};
                       },
                       "unusable gAMA and cHRM chunks: the chromaticities make no RGB space*"},
        UnreadableCase{"long_cicp", [] { return one(cicp("\x01\x0d\x00\x01\x00"s)); },
                       "damaged cICP chunk (5 bytes, not 4)"}),
    [](const auto &test) { return std::string(test.param.name); });

// Text chunks past the limit on how many are held leave out only text:
// the profile after them is kept by image and converted by simulate.
TEST(Simulate, ProfileBehindManyTextChunksIsConverted) {
    const TempDir dir;
    fixture::Image input = make_input(format_named("rgb8"));
    // 1100 comments are 100 more than the 1000 that are held, which is the count in the warning.
    // The profile is added after them, so a limit that applied to all chunks alike would drop it.
    for (int i = 0; i < 1100; ++i) {
        input.chunks.push_back({"tEXt", "Comment\0"s + std::to_string(i), Place::before_palette});
    }
    const Chunk profile = iccp(rgb_profile(kDisplayP3, 0));
    input.chunks.push_back(profile);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    // Both runs read the same input at the same path, since simulate_file writes it to in.png
    // again, so one text serves for both.
    const std::string warning = "tintwarden: " + dir.path("in.png") + ": warning: chunks left out: 100 past the first 1000 (tEXt)\n";

    const Outcome kept = run_in_process({"image", "1", dir.path("in.png"), dir.path("kept.png")});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, warning);
    const std::vector<Chunk> chunks = fixture::file_chunks(dir.path("kept.png"));
    // Looks for the profile chunk as it was written, which shows that image passes it on
    // unchanged.
    EXPECT_NE(std::ranges::find(chunks, profile), chunks.end());

    Outcome run;
    const std::optional<fixture::Image> output = simulate_file(dir, input, {"deutan"}, run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, warning);
    ASSERT_TRUE(output);
    // The expected colours are those of Display P3 converted to sRGB. Had the profile been lost
    // among the text chunks, the stored values would have been simulated as they are and would not
    // match.
    expect_converted_and_simulated(*output, input, Conversion(rgb_profile(kDisplayP3, 0)),
                                   sim::Simulator(sim::Viewer::deutan, sim::Model::machado));
}

// Five images of different kinds, one in Display P3 and one with a CMYK
// profile, three at a time.  The name is matched by the ThreadSanitizer
// preset's filter.
TEST(Simulate, SeveralAtOnceThreadsKeepGoingPastAnUnusableProfile) {
    const TempDir dir;
    std::filesystem::create_directory(dir.path("out"));
    std::vector<std::string> args = {"simulate", "-j", "3", "tritan", "-o", dir.path("out")};
    std::vector<fixture::Image> inputs;
    const char *formats[] = {"rgb8", "rgba16", "palette4", "grey2_interlaced", "rgb16_trns_interlaced"};
    for (size_t i = 0; i < std::size(formats); ++i) {
        inputs.push_back(make_input(format_named(formats[i])));
        // Just the second image gets a profile, so converted and unconverted images run side by
        // side. A conversion applied to the wrong image would show in the comparisons below.
        if (i == 1) {
            inputs.back().chunks = {iccp(rgb_profile(kDisplayP3, 0))};
        }
        args.push_back(dir.path("image" + std::to_string(i) + ".png"));
        ASSERT_TRUE(fixture::write_png(args.back(), inputs.back()));
    }
    fixture::Image cmyk = make_input(format_named("rgb8"));
    cmyk.chunks = {iccp(cmyk_profile())};
    ASSERT_TRUE(fixture::write_png(dir.path("cmyk.png"), cmyk));
    // Six arguments come before the inputs, so position 8 puts the CMYK image third, between
    // image1 and image2. Files then follow the failing one, and their outputs show that the run
    // went on. It is not added to inputs, so that the index there still matches the number in each
    // file name.
    args.insert(args.begin() + 8, dir.path("cmyk.png"));

    const Outcome run = run_in_process(args);
    // One failed image makes the status 1 although the other five succeed, and its message must be
    // the whole of standard error.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tintwarden: " + dir.path("cmyk.png") + ": unusable iCCP chunk: ICC profile for CMYK, not RGB\n");
    const sim::Simulator simulator(sim::Viewer::tritan, sim::Model::machado);
    const Conversion conversion(rgb_profile(kDisplayP3, 0));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::optional<fixture::Image> output = fixture::read_png(dir.path("out/image" + std::to_string(i) + ".png"));
        ASSERT_TRUE(output) << i;
        // The image in Display P3 is checked against a range because of its conversion; the others
        // are simulated directly and must match exactly.
        if (i == 1) {
            expect_converted_and_simulated(*output, inputs[i], conversion, simulator);
        } else {
            expect_same_image(*output, expected_image(inputs[i], [&simulator](Colour rgb, int depth) {
                                  return simulated(simulator, rgb, depth);
                              }));
        }
    }
    // The failed image must leave no output, not even an empty file.
    EXPECT_FALSE(std::filesystem::exists(dir.path("out/cmyk.png")));
}

}  // namespace
