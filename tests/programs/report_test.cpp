// tintwarden report in-process: the rows and pictures of the page (each
// picture checked pixel by pixel against the library and the simulation),
// the built-in sample as the default input, and a failure leaving no page.
#include <gtest/gtest.h>
#include <tintwarden.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <tintwarden/sim/simulation.h>

#include "png_fixture.h"
#include "runner.h"

namespace {

using tintwarden::sim::Rgb8;
using tintwarden::sim::Simulator;
using tintwarden::sim::Viewer;

// A name's position is its filter code: expected() passes the row index to filtered(), so original
// is code 0 and hue-shift-negative code 8. Daltonize, at 9, is picked out by name. The page's rows
// are compared with this list too, so its order must match both.
const std::vector<std::string> kRows = {"original",         "saturate-red",     "saturate-green",
                                        "saturate-blue",    "desaturate-red",   "desaturate-green",
                                        "desaturate-blue",  "hue-shift-positive", "hue-shift-negative",
                                        "daltonize"};
// Index 0 is unsimulated vision; 1 to 3 run parallel to the viewers in expected() and to the three
// viewer lines the report prints.
const std::array<std::string, 4> kColumns = {"normal", "protan", "deutan", "tritan"};

// Gathers six bits a digit and emits a byte as soon as eight are waiting. For "TWFu", T (19) and W
// (22) make 1238 in 12 bits; shifted right by the 4 left over, that is 77, the letter M.
std::string base64_decoded(std::string_view text) {
    const std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        const size_t value = digits.find(c);
        // Any character outside the alphabet ends the decoding, and leftover bits, always fewer
        // than eight, are dropped.
        if (value == std::string_view::npos) {
            break;  // padding
        }
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

// The cells of the picture grid: for each row name, its four cells' markup.
std::map<std::string, std::array<std::string, 4>> grid_cells(const std::string &page) {
    std::map<std::string, std::array<std::string, 4>> cells;
    const size_t grid = page.find("<table class=\"grid\"");
    // A non-fatal check, as fatal ones need a function returning void. Without the grid, the
    // search below starts at npos, finds nothing and the map stays empty.
    EXPECT_NE(grid, std::string::npos);
    for (size_t at = page.find("<tr data-row=\"", grid); at != std::string::npos; at = page.find("<tr data-row=\"", at + 1)) {
        const size_t name_start = at + 14;
        const std::string name = page.substr(name_start, page.find('"', name_start) - name_start);
        const size_t end = page.find("</tr>", at);
        for (size_t c = 0; c < kColumns.size(); ++c) {
            // The search is not bounded by the row: a missing cell would match in a later row,
            // which the comparison with end reports.
            const size_t cell = page.find("<td data-viewer=\"" + kColumns[c] + "\"", at);
            EXPECT_LT(cell, end) << name << " " << kColumns[c];
            cells[name][c] = page.substr(cell, page.find("</td>", cell) - cell);
        }
    }
    return cells;
}

// The row names of the picture grid, in order.
std::vector<std::string> grid_rows(const std::string &page) {
    // A list rather than the keys of grid_cells(), which the map sorts and merges: comparing it
    // with kRows proves the order, and that no row is missing, added or repeated.
    std::vector<std::string> names;
    const size_t grid = page.find("<table class=\"grid\"");
    for (size_t at = page.find("<tr data-row=\"", grid); at != std::string::npos; at = page.find("<tr data-row=\"", at + 1)) {
        const size_t name_start = at + 14;
        names.push_back(page.substr(name_start, page.find('"', name_start) - name_start));
    }
    return names;
}

// The picture embedded in a cell, decoded.
fixture::Image picture_in(const std::string &cell, const TempDir &dir) {
    const std::string prefix = "src=\"data:image/png;base64,";
    const size_t start = cell.find(prefix);
    EXPECT_NE(start, std::string::npos) << cell.substr(0, 200);
    // The check above lets the function go on, and npos plus the prefix length would wrap round to
    // a small offset.
    if (start == std::string::npos) {
        return {};
    }
    const size_t data = start + prefix.size();
    // The bytes go through a file because read_png takes a path. Each call overwrites the same
    // picture.png, so a test that lists the folder must do so before its first call.
    fixture::write_file(dir.path("picture.png"), base64_decoded(std::string_view(cell).substr(data, cell.find('"', data) - data)));
    std::optional<fixture::Image> image = fixture::read_png(dir.path("picture.png"));
    EXPECT_TRUE(image);
    return image.value_or(fixture::Image{});
}

// The swatches of a cell, as #rrggbb.
std::vector<std::string> swatches_in(const std::string &cell) {
    std::vector<std::string> colours;
    for (size_t at = cell.find("<span title=\"#"); at != std::string::npos; at = cell.find("<span title=\"#", at + 1)) {
        // The offset of 13 stops at the # itself, which is part of the 7 characters kept.
        colours.push_back(cell.substr(at + 13, 7));
    }
    return colours;
}

// Runs one colour through the library's C interface. A fresh context for each call keeps one
// filter's settings from reaching the next colour.
Rgb8 filtered(uint32_t code, Rgb8 color) {
    tintwarden_context *handle = tintwarden_create();
    EXPECT_EQ(tintwarden_set_filter_type(handle, code), 0);
    tintwarden_color record{0, color.r, color.g, color.b, 0};
    tintwarden_filter(handle, &record);
    tintwarden_destroy(handle);
    return {static_cast<uint8_t>(record.red), static_cast<uint8_t>(record.green), static_cast<uint8_t>(record.blue)};
}

// What a row and a column show of a colour: the row's filter (or the
// daltonization for the column's viewer, the deutan one for normal
// vision), then the column's simulation.
Rgb8 expected(size_t row, size_t column, Rgb8 color) {
    // Parallel to kColumns. The deutan entry for normal vision serves the daltonize row alone,
    // since column 0 is returned unsimulated below.
    const std::array<Viewer, 4> viewers = {Viewer::deutan, Viewer::protan, Viewer::deutan, Viewer::tritan};
    const Simulator simulator(viewers[column], tintwarden::sim::Model::machado, 1.0);
    if (kRows[row] == "daltonize") {
        color = simulator.daltonize(color);
    } else {
        color = filtered(static_cast<uint32_t>(row), color);
    }
    return column == 0 ? color : simulator.simulate(color);
}

// Seven characters and the terminator fill the array exactly. Digits are lower case, as
// swatches_in() must find them in the page: {0, 100, 0} becomes #006400.
std::string hex(Rgb8 color) {
    std::array<char, 8> text{};
    (void)snprintf(text.data(), text.size(), "#%02x%02x%02x", color.r, color.g, color.b);
    return text.data();
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Runs report on a tiny chart, then works out the colours of all 40 cells with expected() and
// compares them with the decoded pictures. The chart is small enough to keep its size, so colours
// can be compared exactly.
TEST(Report, ShowsEveryRowAsEveryViewerSeesIt) {
    const TempDir dir;
    // Three columns: red, dark green, and half-transparent blue.
    fixture::Image image;
    image.width = 3;
    image.height = 2;
    image.color_type = fixture::kRgba;
    image.samples = {255, 0, 0, 255, 0, 100, 0, 255, 0, 0, 255, 128, 255, 0, 0, 255, 0, 100, 0, 255, 0, 0, 255, 128};
    ASSERT_TRUE(fixture::write_png(dir.path("chart.png"), image));
    // A hue shift, the one filter that helps, repaints the chart: allowed;
    // the adaptation beats it.
    const Outcome run =
        run_in_process({"report", dir.path("chart.png"), "-o", dir.path("chart.html"), "--max-cost", "70"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "report: " + dir.path("chart.html") + "\nprotan: adapt\ndeutan: none\ntritan: none\n");
    // Nothing but the input and the page may remain in the folder. This has to precede
    // picture_in(), which adds picture.png.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"chart.html", "chart.png"}));

    const std::string page = fixture::read_file(dir.path("chart.html"));
    // The adaptation first, each viewer's palette before and after.
    const std::string scored = run_in_process({"score", dir.path("chart.png"), "--json", "--max-cost", "70"}).out;
    // The score run used the same --max-cost, so both commands should arrive at the same
    // adaptation and the JSON can confirm the page's colours.
    const size_t adaptation = page.find("<section id=\"adaptation\">");
    ASSERT_NE(adaptation, std::string::npos);
    EXPECT_LT(adaptation, page.find("<section id=\"scores\">"));
    const size_t protan = page.find("data-adaptation-for=\"protan\"", adaptation);
    ASSERT_NE(protan, std::string::npos);
    const std::string protan_part = page.substr(protan, page.find("</div>", protan) - protan);
    EXPECT_NE(protan_part.find("recommended"), std::string::npos);
    for (const std::string &code : std::array<std::string, 2>{"#ff0000", "#006400"}) {
        EXPECT_NE(protan_part.find("<code>" + code + "</code>"), std::string::npos) << code;
    }
    // Takes the first "after" value following the adaptation key; skipping the 10 characters of
    // the searched text lands on the # of #rrggbb. A missing key makes the outer search start at
    // npos and fail too.
    const size_t after = scored.find("\"after\": \"", scored.find("\"adaptation\""));
    ASSERT_NE(after, std::string::npos);
    EXPECT_NE(protan_part.find("<code>" + scored.substr(after + 10, 7) + "</code>"), std::string::npos);
    EXPECT_EQ(grid_rows(page), kRows);
    const auto cells = grid_cells(page);
    const std::array<Rgb8, 3> colours = {Rgb8{255, 0, 0}, Rgb8{0, 100, 0}, Rgb8{0, 0, 255}};
    for (size_t r = 0; r < kRows.size(); ++r) {
        for (size_t c = 0; c < kColumns.size(); ++c) {
            SCOPED_TRACE(kRows[r] + ", " + kColumns[c]);
            const fixture::Image picture = picture_in(cells.at(kRows[r])[c], dir);
            // Fatal checks, because the loop below indexes the samples on the strength of this
            // size and of four samples a pixel.
            ASSERT_EQ(picture.width, 3U);
            ASSERT_EQ(picture.height, 2U);
            ASSERT_EQ(picture.color_type, fixture::kRgba);
            for (size_t x = 0; x < 3; ++x) {
                const Rgb8 want = expected(r, c, colours[x]);
                // Only the top row is compared: x = 2 starts at sample 8, still within the first
                // 12.
                const uint16_t *pixel = picture.samples.data() + 4 * x;
                EXPECT_EQ(hex({static_cast<uint8_t>(pixel[0]), static_cast<uint8_t>(pixel[1]), static_cast<uint8_t>(pixel[2])}),
                          hex(want))
                    << "pixel " << x;
                // Filters and simulations must leave alpha alone, including that of the
                // half-transparent blue.
                EXPECT_EQ(pixel[3], x == 2 ? 128 : 255);
            }
        }
    }
}

TEST(Report, ShrinksLargeImagesToAtMost1024PixelsASide) {
    const TempDir dir;
    // Flat stripes, whose pictures stay PNG.
    fixture::Image image;
    image.width = 2100;
    image.height = 30;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            // Stripes of 150 pixels alternate between (255, 40, 0) and (0, 40, 255). As 150
            // divides by 3, no 3 x 3 block straddles two of them, so shrinking need not mix
            // colours.
            const uint16_t stripe = x / 150 % 2 == 0 ? 255 : 0;
            image.samples.insert(image.samples.end(), {stripe, 40, static_cast<uint16_t>(255 - stripe)});
        }
    }
    ASSERT_TRUE(fixture::write_png(dir.path("wide.png"), image));
    const Outcome run = run_in_process({"report", dir.path("wide.png"), "-o", dir.path("wide.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto cells = grid_cells(fixture::read_file(dir.path("wide.html")));
    const fixture::Image picture = picture_in(cells.at("original")[0], dir);
    // Blocks of 3 x 3.
    EXPECT_EQ(picture.width, 700U);
    // Halving would still leave a width of 1050, above 1024, so 3 is the smallest whole factor
    // that fits: 700 by 10.
    EXPECT_EQ(picture.height, 10U);
    EXPECT_EQ(picture.bit_depth, 8);
    EXPECT_EQ(picture.color_type, fixture::kRgb);
}

TEST(Report, ShowsColourListsAsSwatches) {
    const TempDir dir;
    const std::vector<Rgb8> colours = {{255, 0, 0}, {0, 100, 0}, {0, 0, 255}};
    // Spaces and commas both separate colours, and the repeated #ff0000 is expected just once:
    // four entries give three swatches, in order of first appearance.
    const Outcome run = run_in_process({"report", "--colors", "#ff0000 #006400,#0000ff,#ff0000", "-o", dir.path("list.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = fixture::read_file(dir.path("list.html"));
    EXPECT_EQ(page.find("data:image/png"), std::string::npos);
    EXPECT_EQ(grid_rows(page), kRows);
    const auto cells = grid_cells(page);
    for (size_t r = 0; r < kRows.size(); ++r) {
        for (size_t c = 0; c < kColumns.size(); ++c) {
            std::vector<std::string> want;
            std::ranges::transform(colours, std::back_inserter(want),
                                   [r, c](Rgb8 colour) { return hex(expected(r, c, colour)); });
            EXPECT_EQ(swatches_in(cells.at(kRows[r])[c]), want) << kRows[r] << ", " << kColumns[c];
        }
    }
}

TEST(Report, WithoutAnInputShowsTheSampleInTheCurrentFolder) {
    const TempDir dir;
    // Without -o the page lands in the working folder, which belongs to the whole process; the old
    // one is kept so that it can be restored.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.root());
    const Outcome run = run_in_process({"report"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Writes the built-in sample to a file, so score judges the same image that report took by
    // default.
    ASSERT_EQ(run_in_process({"sample", "sample.png"}).status, 0);
    const Outcome score = run_in_process({"score", "sample.png"});
    std::filesystem::current_path(was);

    // The page's absolute path, then the recommendations of score.
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 4U) << run.out;
    // Resolved with canonical because the temporary folder may be reached through a symbolic link,
    // while the report prints the real path.
    EXPECT_EQ(lines[0], "report: " + std::filesystem::canonical(dir.root()).string() + "/tintwarden-report.html");
    const std::string recommended = score.out.substr(score.out.find("recommended:\n") + 13);
    for (size_t v = 0; v < 3; ++v) {
        const std::string &viewer = kColumns[v + 1];
        const size_t at = recommended.find("  " + viewer + "  ");
        ASSERT_NE(at, std::string::npos);
        // The filter's name, then the reason in words.
        const size_t name = recommended.find_first_not_of(' ', at + 2 + viewer.size());
        EXPECT_EQ(lines[v + 1], viewer + ": " + recommended.substr(name, recommended.find(' ', name) - name));
    }

    const std::string page = fixture::read_file(dir.path("tintwarden-report.html"));
    EXPECT_NE(page.find("<title>Filter report: sample</title>"), std::string::npos);
    EXPECT_EQ(grid_rows(page), kRows);
    const fixture::Image picture = picture_in(grid_cells(page).at("original")[0], dir);
    EXPECT_EQ(picture.width, 512U);
    EXPECT_EQ(picture.height, 512U);
    // The sample's first swatch is pure red.
    const size_t red = size_t{3} * (10 * 512 + 10);
    // The index is 3 * (10 * 512 + 10) = 15390, the red sample of column 10 in row 10, at three
    // samples a pixel.
    ASSERT_GT(picture.samples.size(), red + 2);
    EXPECT_EQ(picture.samples[red], 255);
    EXPECT_EQ(picture.samples[red + 1], 0);
    EXPECT_EQ(picture.samples[red + 2], 0);
}

// The size of a JPEG file's frame, from its start-of-frame segment.
std::pair<uint32_t, uint32_t> jpeg_size(std::string_view jpeg) {
    // Starts after the two-byte start marker and hops from segment to segment. The bound keeps
    // byte(8), the furthest one read, inside the data.
    for (size_t at = 2; at + 9 < jpeg.size();) {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(jpeg[at + i]); };
        // C0 marks a baseline frame, whose segment holds the height in bytes 5 and 6 and the width
        // in 7 and 8, high byte first; the width is returned first.
        if (byte(1) == 0xC0) {
            return {uint32_t{byte(7)} << 8 | byte(8), uint32_t{byte(5)} << 8 | byte(6)};
        }
        // The length counts its own two bytes but not the marker's: a length of 16 moves on by 18.
        at += 2 + (size_t{byte(2)} << 8 | byte(3));
    }
    return {0, 0};
}

TEST(Report, KeepsThePageOfANoisyPhotoUnder3MegabytesWithJpegPictures) {
    const TempDir dir;
    // 6000 x 4000 pixels of smooth shading and sensor-like noise: at full
    // quality its 40 pictures would take over 40 MB as PNG.
    fixture::Image image;
    image.width = 6000;
    image.height = 4000;
    image.color_type = fixture::kRgb;
    image.samples.resize(size_t{image.width} * image.height * 3);
    uint32_t noise = 1;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                noise = noise * 1664525U + 1013904223U;
                const uint32_t shade = (x * (c + 1) / 47 + y * (3 - c) / 31) % 192;
                // The top six bits add 0 to 63 to a shade of 0 to 191, so a sample peaks at 254
                // and stays within 8 bits. The low bits of such a generator repeat quickly, hence
                // the high ones.
                image.samples[(size_t{y} * image.width + x) * 3 + c] = static_cast<uint16_t>(shade + (noise >> 26));
            }
        }
    }
    ASSERT_TRUE(fixture::write_png(dir.path("photo.png"), image));
    const Outcome run = run_in_process({"report", dir.path("photo.png"), "-o", dir.path("photo.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = fixture::read_file(dir.path("photo.html"));
    EXPECT_LT(page.size(), 3'000'000U);
    EXPECT_EQ(page.find("data:image/png"), std::string::npos);
    const std::string prefix = "src=\"data:image/jpeg;base64,";
    size_t pictures = 0;
    for (size_t at = page.find(prefix); at != std::string::npos; at = page.find(prefix, at + 1)) {
        const size_t data = at + prefix.size();
        const std::string jpeg = base64_decoded(std::string_view(page).substr(data, page.find('"', data) - data));
        const auto [width, height] = jpeg_size(jpeg);
        // Blocks of 6 x 6, or smaller still to fit the page.
        EXPECT_LE(width, 1000U);
        EXPECT_GE(width, 128U);
        // Two thirds of the width, rounded up: 1000 gives 2002 / 3 = 667, the count of blocks of 6
        // needed for 4000 rows.
        EXPECT_EQ(height, (width * 2 + 2) / 3);
        ++pictures;
    }
    // Ten rows by four columns; this also catches a loop that matched nothing.
    EXPECT_EQ(pictures, 40U);
}

TEST(Report, WritesThePageWholeOrNotAtAll) {
    const TempDir dir;
    // A folder that does not exist.
    const Outcome nowhere = run_in_process({"report", "--colors", "#fff,#000", "-o", dir.path("missing/page.html")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.out, "");
    EXPECT_EQ(nowhere.err, "tintwarden: " + dir.path("missing/page.html") + ": cannot create: No such file or directory\n");

    // An input that fails leaves the page there as it was.
    fixture::write_file(dir.path("page.html"), "old");
    // Just the eight-byte PNG signature: enough to be taken for a PNG, with nothing after it to
    // read.
    fixture::write_file(dir.path("broken.png"), "\x89PNG\r\n\x1a\n");
    const Outcome broken = run_in_process({"report", dir.path("broken.png"), "-o", dir.path("page.html")});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err, "tintwarden: " + dir.path("broken.png") + ": truncated file\n");
    EXPECT_EQ(fixture::read_file(dir.path("page.html")), "old");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"broken.png", "page.html"}));

    // To standard output: the page and nothing else.
    const Outcome piped = run_in_process({"report", "--colors", "#fff,#000", "-o", "-"});
    EXPECT_EQ(piped.status, 0);
    // Searching backwards from position 0 can match only at the very start, so anything printed
    // before the page fails here.
    EXPECT_EQ(piped.out.rfind("<!DOCTYPE html>", 0), 0U);
    EXPECT_EQ(piped.out.substr(piped.out.size() - 8), "</html>\n");
    BinaryOptions full;
    // Writes to /dev/full fail with no space left. This needs the real binary, since
    // run_in_process() always hands the command a temporary file as output.
    full.stdout_path = "/dev/full";
    const Outcome lost = run_binary({"report", "--colors", "#fff,#000", "-o", "-"}, full);
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, "tintwarden: standard output: cannot write: No space left on device\n");
}

}  // namespace
