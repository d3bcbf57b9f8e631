// tintwarden adapt in-process: every kind of PNG against sim's adapt and
// ColorMap::apply on the decoded pixels' significant colours; standard
// input read as a file is; the palette printed before and after, as text
// and JSON; a palette with nothing confused unchanged; the .cube file's
// syntax and values; and ffmpeg, when installed, applying the .cube as
// adapt does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/palette.h>

#include "formats.h"
#include "json_value.h"
#include "png_fixture.h"
#include "reference.h"
#include "runner.h"

namespace {

namespace sim = tintwarden::sim;
using Colour = std::array<uint16_t, 3>;

// The name "all" expands to each entry of sim::kViewers. Other names must be ones parse_viewer
// accepts, since its result is dereferenced without a check.
std::vector<sim::Viewer> viewers_named(const std::string &name) {
    if (name == "all") {
        return {sim::kViewers.begin(), sim::kViewers.end()};
    }
    return {*sim::parse_viewer(name)};
}

// The significant colours of the image as decoded: every pixel as RGBA at
// 8 bits (16 for 16-bit RGB), transparent ones with alpha 0.
std::vector<sim::Rgb8> significant_colors(const fixture::Image &image) {
    const bool wide = image.bit_depth == 16;
    const size_t channels = static_cast<size_t>(image.channels());
    const uint16_t opaque = wide ? 65535 : 255;
    std::vector<uint16_t> rgba;
    // One step per pixel: samples holds the channels of each pixel side by side, so the loop moves
    // on by the channel count.
    for (size_t at = 0; at < image.samples.size(); at += channels) {
        if (image.color_type == fixture::kPalette) {
            // The sample is an index into a flat list of RGB triples, so index 5 reads palette[15]
            // to palette[17]. The alpha list may be shorter than the palette; entries beyond its
            // end count as opaque, 255.
            const size_t index = image.samples[at];
            rgba.insert(rgba.end(), {image.palette[3 * index], image.palette[3 * index + 1], image.palette[3 * index + 2],
                                     static_cast<uint16_t>(index < image.palette_alpha.size() ? image.palette_alpha[index]
                                                                                              : 255)});
            continue;
        }
        // Grey (and grey with alpha) has one colour sample, RGB three.
        const size_t colour_samples = channels <= 2 ? 1 : 3;
        const auto colour = image.samples.begin() + static_cast<long>(at);
        // An image may name one colour as transparent instead of carrying alpha. A pixel matches
        // only when all its colour samples equal that colour: one sample for grey, three for RGB.
        const bool key = !image.transparent.empty() &&
                         std::equal(colour, colour + static_cast<long>(colour_samples), image.transparent.begin());
        const Colour rgb = colour_samples == 1 ? Colour{colour[0], colour[0], colour[0]} : Colour{colour[0], colour[1], colour[2]};
        rgba.insert(rgba.end(), rgb.begin(), rgb.end());
        // With 2 or 4 channels the alpha is the sample right after the colour samples. Otherwise
        // it is derived: 0 for a pixel of the transparent colour, and the full value of the depth
        // for the rest.
        rgba.push_back(channels == 2 || channels == 4 ? colour[static_cast<long>(colour_samples)] : key ? 0 : opaque);
    }
    std::vector<uint8_t> bytes;
    for (const uint16_t sample : rgba) {
        // Samples of 16 bits go in as two bytes in the machine's own order; everything else fits
        // one byte. Palette entries take the one-byte path whatever the depth, and the layout
        // chosen below repeats this same condition. The two must agree, or the builder would read
        // the bytes at the wrong width.
        if (wide && image.color_type != fixture::kPalette) {
            bytes.resize(bytes.size() + 2);
            std::memcpy(bytes.data() + bytes.size() - 2, &sample, 2);
        } else {
            bytes.push_back(static_cast<uint8_t>(sample));
        }
    }
    sim::PaletteBuilder builder;
    // Rows are packed without padding, so the total divides evenly by the height: a row takes 4
    // bytes per pixel at 8 bits and 8 bytes at 16. The height must not be zero.
    const size_t row = bytes.size() / image.height;
    const sim::PixelLayout layout =
        wide && image.color_type != fixture::kPalette ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgba8;
    for (uint32_t y = 0; y < image.height; ++y) {
        builder.add_row(bytes.data() + y * row, image.width, layout);
    }
    const std::vector<sim::PaletteColor> palette = builder.significant_colors(*sim::ColorDifference::create(), {});
    std::vector<sim::Rgb8> colors(palette.size());
    std::ranges::transform(palette, colors.begin(), &sim::PaletteColor::color);
    return colors;
}

// One colour through the map: 8 bits by apply, 16 bits by a row of one.
Colour mapped(const sim::ColorMap &map, Colour rgb, int depth) {
    if (depth == 8) {
        const sim::Rgb8 out = map.apply(
            sim::Rgb8{static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2])});
        return {out.r, out.g, out.b};
    }
    // Six bytes hold one pixel of three 16-bit samples. apply_row changes them in place, and they
    // are copied back into rgb in the same byte order they came in.
    std::array<uint8_t, 6> pixel{};
    std::memcpy(pixel.data(), rgb.data(), pixel.size());
    map.apply_row(pixel.data(), 1, sim::PixelLayout::rgb16);
    std::memcpy(rgb.data(), pixel.data(), pixel.size());
    return rgb;
}

// The parameter pairs a format with the viewer's name as typed on the command line.
class AdaptFormats : public ::testing::TestWithParam<std::tuple<Format, const char *>> {};

// Writes the format's image as a PNG, runs the command on it and compares the decoded output with
// an expected image. That image comes from the input's samples in memory, through
// significant_colors, sim::adapt and mapped, so the command's own reading and writing of PNG play
// no part in it.
TEST_P(AdaptFormats, MatchTheMapOfTheirColours) {
    const auto &[format, viewer] = GetParam();
    const TempDir dir;
    const fixture::Image input = make_input(format);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    // On one thread, for half the cases, the map is the one sim makes on
    // several.
    std::vector<std::string> arguments = {"adapt", viewer, dir.path("in.png"), dir.path("out.png")};
    if (std::string(viewer) == "all") {
        arguments.insert(arguments.end(), {"--threads", "1"});
    }
    const Outcome run = run_in_process(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // The empty settings are sim's defaults, matching a run that passes no tuning options.
    const sim::Adaptation adaptation = sim::adapt(significant_colors(input), viewers_named(viewer), {});
    const fixture::Image expected = expected_image(
        input, [&adaptation](Colour rgb, int depth) { return mapped(adaptation.map, rgb, depth); });
    expect_same_image(*output, expected);
    // The palettes of 1 and 2 bits hold too few colours to confuse.
    if (format.color_type == fixture::kRgb || (format.color_type == fixture::kPalette && format.bit_depth >= 4)) {
        EXPECT_FALSE(expected.samples == input.samples && expected.palette == input.palette)
            << "the map changed nothing, so the case proves little";
    }
}

std::vector<std::tuple<Format, const char *>> formats_and_viewers() {
    constexpr std::array<const char *, 2> kViewers = {"deutan", "all"};
    std::vector<std::tuple<Format, const char *>> cases;
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        // The viewers alternate, so the suite grows by one case per format rather than two: index
        // 0 gets deutan, 1 gets all, 2 deutan again.
        cases.emplace_back(kFormats[i], kViewers[i % kViewers.size()]);
    }
    return cases;
}

// Joins the format's name and the viewer with an underscore. googletest needs these names to be
// unique and made of letters, digits and underscores, so a new format's name must keep to that.
INSTANTIATE_TEST_SUITE_P(EveryFormat, AdaptFormats, ::testing::ValuesIn(formats_and_viewers()), [](const auto &test) {
    return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param);
});

// Runs the same image once by path and once through "-" for both input and output. The comparison
// is of the PNG files' bytes, not just their pixels, so the encoding must come out the same both
// ways.
TEST(Adapt, StandardInputAsAFile) {
    const TempDir dir;
    const fixture::Image input = make_input(format_named("rgba16"));
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    ASSERT_EQ(run_in_process({"adapt", "protan", dir.path("in.png"), dir.path("file.png")}).status, 0);
    const Outcome piped = run_in_process({"adapt", "protan", "-", "-"}, fixture::read_file(dir.path("in.png")));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, fixture::read_file(dir.path("file.png")));
}

TEST(Adapt, PrintsThePaletteBeforeAndAfter) {
    // These must stay the same colours in the same order as in the --colors arguments below,
    // because the expected lines and the JSON items are matched by position.
    const std::vector<sim::Rgb8> before = {{0xef, 0x44, 0x44}, {0x22, 0xc5, 0x5e}};
    const sim::Adaptation adaptation = sim::adapt(before, viewers_named("deutan"), {});
    const auto difference = sim::ColorDifference::create();
    const auto hex = [](sim::Rgb8 c) {
        // Seven characters such as #22c55e and the closing null fill the eight exactly.
        std::array<char, 8> text{};
        (void)snprintf(text.data(), text.size(), "#%02x%02x%02x", c.r, c.g, c.b);
        return std::string(text.data());
    };
    std::string expected;
    for (size_t c = 0; c < before.size(); ++c) {
        std::array<char, 16> moved{};
        (void)snprintf(moved.data(), moved.size(), "%.1f", difference->delta_e(before[c], adaptation.colors[c]));
        expected += hex(before[c]) + " -> " + hex(adaptation.colors[c]) + "  ΔE " + moved.data() + "\n";
    }
    // The option stands before the subcommand here and after it in the JSON run, so both positions
    // are covered.
    const Outcome run = run_in_process({"--colors", "#ef4444,#22c55e", "adapt", "deutan"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected);
    // Guards against a map that leaves the red alone, with which the before and after columns
    // would agree trivially.
    EXPECT_NE(adaptation.colors[0], before[0]);

    const Outcome json = run_in_process({"adapt", "deutan", "--colors", "#ef4444,#22c55e", "--json"});
    std::string error;
    const std::optional<JsonValue> document = parse_json(json.out, error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ((*document)["viewer"].string, "deutan");
    ASSERT_EQ((*document)["colors"].items.size(), 2U);
    EXPECT_EQ((*document)["colors"][1]["before"].string, "#22c55e");
    EXPECT_EQ((*document)["colors"][1]["after"].string, hex(adaptation.colors[1]));
    // The tolerance admits a value rounded to two decimals, one more than the text output prints.
    EXPECT_NEAR((*document)["colors"][1]["delta_e"].number, difference->delta_e(before[1], adaptation.colors[1]), 0.005);
}

// Blue and yellow, and greys: nothing a deutan viewer confuses.
TEST(Adapt, NothingConfusedComesBackUnchanged) {
    // The list is separated by spaces here, where the other tests use commas.
    const Outcome run = run_in_process({"adapt", "deutan", "--colors", "#0000ff #ffff00 #000000 #808080"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "#0000ff -> #0000ff  ΔE 0.0\n#ffff00 -> #ffff00  ΔE 0.0\n#000000 -> #000000  ΔE 0.0\n"
                       "#808080 -> #808080  ΔE 0.0\n");
}

// The .cube parsed strictly: the header lines in order, then size^3 lines
// of three numbers with six decimals.
std::vector<float> read_cube(const std::string &text, size_t size) {
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> header;
    // The count is tested before getline, so the loop ends without consuming the first entry line.
    // A file with fewer than four lines leaves a shorter header, which fails the comparison.
    for (int i = 0; i < 4 && std::getline(in, line); ++i) {
        header.push_back(line);
    }
    EXPECT_EQ(header, (std::vector<std::string>{"TITLE \"tintwarden adapt\"", "LUT_3D_SIZE " + std::to_string(size),
                                                "DOMAIN_MIN 0.0 0.0 0.0", "DOMAIN_MAX 1.0 1.0 1.0"}));
    const std::regex entry(R"(([01]\.\d{6}) ([01]\.\d{6}) ([01]\.\d{6}))");
    std::vector<float> values;
    while (std::getline(in, line)) {
        std::smatch match;
        // The whole line must match, so a trailing space, a sign or an exponent is rejected.
        if (!std::regex_match(line, match, entry)) {
            ADD_FAILURE() << "not an entry: '" << line << "'";
            // Stopping at the first bad line keeps a malformed file from reporting a failure for
            // each remaining line.
            break;
        }
        for (size_t c = 1; c <= 3; ++c) {
            values.push_back(std::stof(match[c].str()));
        }
    }
    // A cube of size 5 has 125 entries and so 375 numbers.
    EXPECT_EQ(values.size(), 3 * size * size * size);
    return values;
}

TEST(Adapt, CubeHoldsTheMap) {
    const TempDir dir;
    const Outcome run = run_in_process(
        {"adapt", "deutan", "--colors", "#ef4444,#22c55e,#f59e0b", "--cube", dir.path("map.cube"), "--cube-size", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<float> values = read_cube(fixture::read_file(dir.path("map.cube")), 5);
    sim::AdaptSettings settings;
    // Has to equal the --cube-size given above, or the two tables would have different grids.
    settings.table_size = 5;
    const sim::Adaptation adaptation = sim::adapt(
        std::vector<sim::Rgb8>{{0xef, 0x44, 0x44}, {0x22, 0xc5, 0x5e}, {0xf5, 0x9e, 0x0b}}, viewers_named("deutan"),
        settings);
    ASSERT_EQ(values.size(), adaptation.map.table().size());
    for (size_t i = 0; i < values.size(); ++i) {
        // Printing six decimals can move a value by up to 0.0000005; the little extra leaves room
        // for float rounding.
        EXPECT_NEAR(values[i], adaptation.map.table()[i], 5.1e-7) << "entry " << i / 3;
    }

    // The identity: red fastest, then green, then blue.
    ASSERT_EQ(run_in_process({"adapt", "all", "--colors", "#000000,#ffffff", "--cube", dir.path("identity.cube"),
                              "--cube-size", "3"})
                  .status,
              0);
    const std::vector<float> identity = read_cube(fixture::read_file(dir.path("identity.cube")), 3);
    for (size_t i = 0; i < identity.size() / 3; ++i) {
        // Entry 14 of the 27 has red 14 % 3 = 2, green 14 / 3 % 3 = 1 and blue 14 / 9 = 1, so its
        // line should read 1, 0.5, 0.5. These steps are exact in a float, which allows comparing
        // for equality.
        const std::array<size_t, 3> grid = {i % 3, i / 3 % 3, i / 9};
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(identity[3 * i + c], static_cast<float>(grid[c]) / 2) << "entry " << i;
        }
    }
}

// A .cube that cannot be written fails the run before anything else is
// written.
TEST(Adapt, ACubeThatCannotBeWrittenFailsFirst) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), make_input(format_named("rgb8"))));
    // The directory "missing" is never created, so opening the file fails whatever the user's
    // permissions are.
    const std::string cube = dir.path("missing/map.cube");
    const Outcome listed = run_in_process({"adapt", "deutan", "--colors", "#ef4444,#22c55e", "--cube", cube});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, "tintwarden: " + cube + ": cannot create: No such file or directory\n");
    const Outcome image = run_in_process({"adapt", "deutan", dir.path("in.png"), dir.path("out.png"), "--cube", cube});
    EXPECT_EQ(image.status, 1);
    EXPECT_EQ(image.err, listed.err);
    // Only the input remains: the failed run left neither out.png nor a partial .cube behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.png"});
}

// Runs ffmpeg quietly; nothing when it is not installed.
std::optional<int> ffmpeg(const std::vector<std::string> &args) {
    // Two slots more than the arguments: the program's name in front and the null pointer that
    // ends the list. The pointers borrow from args, which outlives the spawn.
    std::vector<char *> argv(args.size() + 2, nullptr);
    argv[0] = const_cast<char *>("ffmpeg");
    std::ranges::transform(args, argv.begin() + 1, [](const std::string &arg) { return const_cast<char *>(arg.c_str()); });
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Only standard output is discarded; error messages still reach the test's log.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ffmpeg", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    // A spawn can succeed and the child still fail to start the program, which shows as exit
    // status 127. That counts as not installed, and so does a child ended by a signal; an empty
    // result never equals 0, so the caller's check for success fails then too.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

// Every colour of a 32^3 sweep, red and green chart colours among them.
TEST(Adapt, FfmpegAppliesTheCubeAsAdaptDoes) {
    if (!ffmpeg({"-version"})) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const TempDir dir;
    fixture::Image input;
    input.width = 256;
    // The first 128 rows hold the sweep and the last 8 the two chart colours, half a row each.
    // Each chart colour covers 1024 of 34816 pixels, about 2.9%, which is above the 2% passed as
    // --min-share.
    input.height = 136;
    input.color_type = fixture::kRgb;
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            // Red follows x, green stretches rows 0 to 127 over 0 to 255, and blue wraps round. At
            // x = 100, y = 64 this gives red 100, green 16320 / 127 = 128 and blue 892 % 256 =
            // 124.
            const Colour sweep = {static_cast<uint16_t>(x), static_cast<uint16_t>(y * 255 / 127),
                                  static_cast<uint16_t>((x * 7 + y * 3) % 256)};
            const Colour chart = x < 128 ? Colour{239, 68, 68} : Colour{34, 197, 94};
            const Colour colour = y < 128 ? sweep : chart;
            input.samples.insert(input.samples.end(), colour.begin(), colour.end());
        }
    }
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    const Outcome run = run_in_process(
        {"adapt", "deutan", "--min-share", "2%", dir.path("in.png"), dir.path("adapted.png"), "--cube",
         dir.path("map.cube")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The output is forced to 8-bit RGB so its samples line up one to one with those of
    // adapted.png.
    ASSERT_EQ(ffmpeg({"-loglevel", "error", "-y", "-i", dir.path("in.png"), "-vf",
                      "lut3d=file=" + dir.path("map.cube") + ":interp=tetrahedral", "-pix_fmt", "rgb24",
                      dir.path("ffmpeg.png")}),
              0);
    const std::optional<fixture::Image> ours = fixture::read_png(dir.path("adapted.png"));
    const std::optional<fixture::Image> theirs = fixture::read_png(dir.path("ffmpeg.png"));
    ASSERT_TRUE(ours && theirs);
    ASSERT_EQ(theirs->color_type, fixture::kRgb);
    ASSERT_EQ(ours->samples.size(), theirs->samples.size());
    int worst = 0;
    for (size_t i = 0; i < ours->samples.size(); ++i) {
        // The 16-bit samples are promoted to int before subtracting, so a negative difference does
        // not wrap.
        worst = std::max(worst, std::abs(ours->samples[i] - theirs->samples[i]));
    }
    // Two levels of 255 are allowed for, as the .cube holds rounded decimals and the two programs
    // do their own interpolation and rounding.
    EXPECT_LE(worst, 2);
    // If adapt had changed nothing, agreeing with ffmpeg would say little about the map.
    EXPECT_NE(ours->samples, input.samples);
}

}  // namespace
