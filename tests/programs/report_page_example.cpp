// Writes two report pages from real measurements, for the browser check:
// a small bar chart (PNG pictures) and a list of colours (swatches).  Both
// inputs carry names that would break a page that did not escape them.
// Also writes a noisy photo-like image of 6000 x 4000 pixels, for the
// command to make a page of that must stay under 3 MB.
//
//   report_page_example IMAGE_PAGE COLOURS_PAGE PHOTO_PNG
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <tintwarden.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/palette.h>
#include <tintwarden/sim/score.h>
#include <tintwarden/sim/simulation.h>

#include "cli/workers.h"
#include "text/filter_names.h"
#include "io/png_file.h"
#include "io/recolor.h"
#include "report/report_page.h"

namespace {

using tintwarden::cli::ReportData;
using tintwarden::cli::ReportPicture;
using tintwarden::cli::ReportRow;
using tintwarden::sim::Rgb8;

// Ends the program with status 1, so callers go on without an else branch, as after a null FILE
// pointer. exit does not run the destructors of local objects, and an output file begun before the
// failure stays on disk.
[[noreturn]] void fail(const std::string &message) {
    (void)fprintf(stderr, "report_page_example: %s\n", message.c_str());
    exit(1);
}

// colors holds width times height entries, and row y starts at y * width. The encoder and the
// palette builder take the address of that entry and read a whole row from it.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgb8> colors;  // row after row
};

// A bar chart in the colours charts usually come in, several of which the
// simulated viewers confuse.
Pixels bar_chart() {
    const std::vector<Rgb8> bars = {{214, 39, 40},  {44, 160, 44},  {255, 127, 14}, {140, 86, 75},
                                    {31, 119, 180}, {148, 103, 189}, {188, 189, 34}, {23, 190, 207}};
    // Heights in pixels, matched to the colours above by position; both lists need the same length
    // because the bar's number indexes both.
    const std::vector<uint32_t> heights = {52, 38, 60, 30, 44, 24, 56, 34};
    constexpr uint32_t kWidth = 120;
    constexpr uint32_t kHeight = 72;
    constexpr uint32_t kAxis = kHeight - 4;  // the first row of the axis
    // Colours one point by the first rule that fits: axis and margin, then bar, then grid. Rows 68
    // and 69 are the axis, rows 70 and 71 the white margin below it.
    const auto pixel = [&](uint32_t x, uint32_t y) -> Rgb8 {
        if (y >= kAxis) {
            return y < kAxis + 2 ? Rgb8{64, 64, 64} : Rgb8{255, 255, 255};
        }
        // Bars start every 14 columns from x = 4 and are 11 wide, leaving a gap of 3. For x = 20,
        // 16 / 14 gives bar 1 and 16 % 14 = 2 is inside it; its height of 38 fills rows 30 to 67.
        // Left of x = 4 the number is UINT32_MAX, so the size check below fails before x - 4,
        // which would wrap around, is used.
        const uint32_t bar = x >= 4 ? (x - 4) / 14 : UINT32_MAX;
        if (bar < bars.size() && (x - 4) % 14 < 11 && kAxis - y <= heights[bar]) {
            return bars[bar];
        }
        return y % 12 == 0 ? Rgb8{222, 222, 222} : Rgb8{255, 255, 255};
    };
    Pixels pixels{kWidth, kHeight, {}};
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            pixels.colors.push_back(pixel(x, y));
        }
    }
    return pixels;
}

// Smooth shading in every colour, as in a photo, with noise in each
// sample as from a sensor: hard for PNG, easy for JPEG.
void write_photo(const std::string &path) {
    constexpr uint32_t kWidth = 6000;
    constexpr uint32_t kHeight = 4000;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fail("cannot create " + path);
    }
    {
        // The enclosing block destroys the writer before the file is closed.
        tintwarden::cli::RowWriter writer(file, 1, tintwarden::cli::core_count());
        tintwarden::cli::PngImage image;
        image.width = kWidth;
        image.height = kHeight;
        if (!writer.begin(image)) {
            fail(std::string("PNG not begun: ") + writer.error());
        }
        // One row of 18000 bytes, overwritten for each y, so this function does not hold the
        // picture's 72 million bytes at once.
        std::vector<uint8_t> row(size_t{kWidth} * 3);
        // A fixed start makes the noise the same on each run. The state is carried on through
        // channels, pixels and rows, so the pattern does not start again on a new row.
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const double u = x / double{kWidth};
                const double v = y / double{kHeight};
                const std::array<double, 3> base = {128 + 100 * sin(6.1 * u + 2.3 * v), 128 + 90 * sin(4.3 * v - 3.1 * u + 1),
                                                    128 + 110 * cos(5.7 * u * v + 2.9 * v)};
                for (size_t c = 0; c < 3; ++c) {
                    noise = noise * 1664525U + 1013904223U;
                    // The top five bits, 0 to 31, become noise from -16 to 15; the low bits of
                    // such a generator repeat after short periods. The shading stays within 18 to
                    // 238, so samples stay within 2 to 253, and the clamp keeps the conversion to
                    // a byte defined if the amplitudes are raised.
                    const double sample = base[c] + static_cast<double>(noise >> 27) - 16;
                    row[size_t{x} * 3 + c] = static_cast<uint8_t>(std::clamp(sample, 0.0, 255.0));
                }
            }
            if (!writer.write_row(row.data())) {
                fail(std::string("PNG row not written: ") + writer.error());
            }
        }
        if (!writer.finish({})) {
            fail(std::string("PNG not finished: ") + writer.error());
        }
    }
    // Closing writes out what is still buffered, so a full disk may show up only here.
    if (fclose(file) != 0) {
        fail("cannot write " + path);
    }
}

// Encodes into a memory stream instead of a file. The stream sets buffer and size when it is
// flushed or closed, so they are read after fclose.
std::string encode_png(const Pixels &pixels) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    if (file == nullptr) {
        fail("open_memstream failed");
    }
    {
        tintwarden::cli::RowWriter writer(file, 6, 1);
        tintwarden::cli::PngImage image;
        image.width = pixels.width;
        image.height = pixels.height;
        // Rgb8 is three bytes, r, g and b: a row of them is an RGB row.
        static_assert(sizeof(Rgb8) == 3);
        if (!writer.begin(image)) {
            fail(std::string("PNG not begun: ") + writer.error());
        }
        for (uint32_t y = 0; y < pixels.height; ++y) {
            // Widening y to size_t first keeps the product from being computed in 32 bits.
            if (!writer.write_row(reinterpret_cast<const uint8_t *>(&pixels.colors[size_t{y} * pixels.width]))) {
                fail(std::string("PNG row not written: ") + writer.error());
            }
        }
        if (!writer.finish({})) {
            fail(std::string("PNG not finished: ") + writer.error());
        }
    }
    if (fclose(file) != 0) {
        fail("open_memstream failed");
    }
    // The length is given because PNG data contains zero bytes. The buffer belongs to the caller
    // of open_memstream, so it is freed once copied.
    std::string png(buffer, size);
    free(buffer);
    return png;
}

// Keeps number and order, so a transformed image still has its rows in place and colour i of the
// result comes from colour i of the input.
template <class Transform>
std::vector<Rgb8> each(const std::vector<Rgb8> &colors, Transform &&transform) {
    std::vector<Rgb8> out(colors.size());
    std::transform(colors.begin(), colors.end(), out.begin(), std::forward<Transform>(transform));
    return out;
}

// Passes one 8-bit colour through the library as a record, whose fields are wider than a byte. The
// record is read back whatever the call returns, and the casts keep the low eight bits of each
// field.
Rgb8 apply_filter(const tintwarden_context *handle, Rgb8 color) {
    tintwarden_color record{0, color.r, color.g, color.b, 0};
    tintwarden_filter(handle, &record);
    return {static_cast<uint8_t>(record.red), static_cast<uint8_t>(record.green), static_cast<uint8_t>(record.blue)};
}

// With an image, its pixels are measured and the list serves only for the count of colours;
// without one, the list is measured. The palette is scored first, because the rows take their
// gains and costs from the score, and so do the pairs at the end.
ReportData measure(const std::string &name, const Pixels *image, const std::vector<Rgb8> &listed) {
    // The same settings go to the scoring, to the simulators and to the description on the page,
    // so the numbers, pictures and stated thresholds agree.
    const tintwarden::sim::ScoreSettings settings;
    const std::vector<Rgb8> &colors = image != nullptr ? image->colors : listed;

    const std::optional<tintwarden::sim::ColorDifference> difference = tintwarden::sim::ColorDifference::create();
    if (!difference) {
        fail("no memory for the colour difference");
    }
    std::vector<tintwarden::sim::PaletteColor> palette;
    if (image != nullptr) {
        tintwarden::sim::PaletteBuilder builder;
        for (uint32_t y = 0; y < image->height; ++y) {
            builder.add_row(reinterpret_cast<const uint8_t *>(&image->colors[size_t{y} * image->width]), image->width,
                            tintwarden::sim::PixelLayout::rgb8);
        }
        palette = builder.significant_colors(*difference);
    } else {
        palette = tintwarden::sim::palette_of(listed);
    }

    // The filters below keep plain pointers to what these handles own. Declared first, the handles
    // are destroyed last, and they must stay alive as long as a filter may be applied.
    std::vector<tintwarden::cli::Handle> handles;
    std::vector<tintwarden::sim::Filter> filters;
    ReportData data;
    // Adds to handles, filters and filter names in step, so one index serves for all three and for
    // the scores. The first entry has to be the one that changes nothing: the row loop below skips
    // it, and the original stands in its place.
    for (const tintwarden::cli::FilterName &filter : tintwarden::cli::kFilterNames) {
        handles.push_back(tintwarden::cli::make_handle(filter.code));
        if (!handles.back()) {
            fail("no memory for a handle");
        }
        const tintwarden_context *handle = handles.back().get();
        filters.push_back({std::string(filter.name), filter.code,
                           [handle](Rgb8 color) { return apply_filter(handle, color); }});
        data.filter_names.emplace_back(filter.name);
    }
    data.score = tintwarden::sim::score_filters(*difference, palette, filters, settings);

    data.input.name = name;
    data.input.is_image = image != nullptr;
    data.input.width = image != nullptr ? image->width : 0;
    data.input.height = image != nullptr ? image->height : 0;
    data.input.colours = listed.size();
    data.input.model = std::string(tintwarden::sim::name(settings.model));
    data.input.severity = settings.severity;
    data.input.distinct = settings.distinct;
    data.input.confused = settings.confused;
    data.input.weak = settings.weak;
    data.palette = palette;

    using tintwarden::sim::Simulator;
    using tintwarden::sim::Viewer;
    // In the order of score.viewers, so that v means the same viewer in both.
    const std::array<Simulator, 3> simulators = {Simulator(Viewer::protan, settings.model, settings.severity),
                                                 Simulator(Viewer::deutan, settings.model, settings.severity),
                                                 Simulator(Viewer::tritan, settings.model, settings.severity)};
    // The image's width and height are reused, so the colours passed in must be as many as its
    // pixels; each() sees to that.
    const auto picture = [image](std::vector<Rgb8> seen) {
        ReportPicture out;
        if (image != nullptr) {
            out.file = encode_png({image->width, image->height, std::move(seen)});
            out.media_type = "image/png";
        } else {
            out.swatches = std::move(seen);
        }
        return out;
    };
    // The simulation is applied to the colours as shown, after any filter, as a viewer would see
    // the filtered screen. Column 0 is normal vision, and viewer v is in column v + 1.
    const auto row_of = [&](std::string row_name, std::optional<uint32_t> code, const std::vector<Rgb8> &shown) {
        ReportRow row;
        row.name = std::move(row_name);
        row.code = code;
        row.pictures[0] = picture(shown);
        for (size_t v = 0; v < 3; ++v) {
            const tintwarden::sim::Simulator &simulator = simulators[v];
            row.pictures[v + 1] = picture(each(shown, [&simulator](Rgb8 color) { return simulator.simulate(color); }));
        }
        return row;
    };

    data.rows.push_back(row_of("original", std::nullopt, colors));
    for (size_t f = 1; f < filters.size(); ++f) {
        ReportRow row = row_of(filters[f].name, filters[f].code, each(colors, filters[f].apply));
        for (size_t v = 0; v < 3; ++v) {
            const tintwarden::sim::FilterScore &score = data.score.viewers[v].filters[f];
            row.gain[v] = score.gain;
            row.cost[v] = score.cost;
            row.merged[v] = score.merged;
        }
        data.rows.push_back(std::move(row));
    }
    // Daltonization is made for one viewer: each simulated column shows its
    // own viewer's, normal vision the deutan one.
    ReportRow reference;
    reference.name = "daltonization";
    reference.reference = true;
    for (size_t v = 0; v < 3; ++v) {
        const tintwarden::sim::Simulator &simulator = simulators[v];
        const std::vector<Rgb8> daltonized = each(colors, [&simulator](Rgb8 color) { return simulator.daltonize(color); });
        // Viewer 1 is deutan, whose daltonized colours, not simulated, fill the column for normal
        // vision.
        if (v == 1) {
            reference.pictures[0] = picture(daltonized);
        }
        reference.pictures[v + 1] = picture(each(daltonized, [&simulator](Rgb8 color) { return simulator.simulate(color); }));
        const tintwarden::sim::FilterScore &score = data.score.viewers[v].daltonization;
        reference.gain[v] = score.gain;
        reference.cost[v] = score.cost;
        reference.merged[v] = score.merged;
    }
    data.rows.push_back(std::move(reference));
    for (size_t v = 0; v < 3; ++v) {
        const std::vector<tintwarden::sim::WeakPair> &pairs = data.score.viewers[v].pairs;
        // Entries line up with the viewer's pairs from the first on and stop at the number the
        // page shows, so no colours are computed for pairs that are only counted.
        for (size_t p = 0; p < std::min(pairs.size(), tintwarden::cli::kMaxPairsShown); ++p) {
            tintwarden::cli::PairSeen &seen = data.pairs_seen[v].emplace_back();
            seen.seen = {simulators[v].simulate(pairs[p].first_color), simulators[v].simulate(pairs[p].second_color)};
            // Each element holds the whole palette after one filter, so the pair's palette indices
            // find its two colours again; seen.after keeps the order of the filters.
            for (const std::vector<Rgb8> &filtered : data.score.filtered) {
                seen.after.push_back({simulators[v].simulate(filtered[pairs[p].first]),
                                      simulators[v].simulate(filtered[pairs[p].second])});
            }
        }
    }
    return data;
}

void write_page(const std::string &path, const ReportData &data) {
    const std::string page = tintwarden::cli::render_report(data);
    FILE *file = fopen(path.c_str(), "wb");
    // The conditions run in order: the file is closed only after a complete write, and a failed
    // close counts as a failed write. On failure fail() ends the program.
    if (file == nullptr || fwrite(page.data(), 1, page.size(), file) != page.size() || fclose(file) != 0) {
        fail("cannot write " + path);
    }
}

// Forty-eight colours, enough confused pairs that the page lists only some.
std::vector<Rgb8> colour_list() {
    std::vector<Rgb8> colors;
    for (uint32_t i = 0; i < 48; ++i) {
        // 97 and 360 have no common factor, so the 48 hues all differ, and neighbours in the list
        // lie far apart. For i = 4, 388 % 360 gives hue 28 in sector 0, rise is 28 * 255 / 60 =
        // 119 and low is 40, so the colour is (255, 119, 40).
        const uint32_t hue = i * 97 % 360;
        const uint32_t sector = hue / 60;
        const auto rise = static_cast<uint8_t>(hue % 60 * 255 / 60);
        const auto fall = static_cast<uint8_t>(255 - rise);
        const uint8_t low = static_cast<uint8_t>(i % 3 * 40);
        const std::array<Rgb8, 6> sectors = {{{255, rise, low},
                                              {fall, 255, low},
                                              {low, 255, rise},
                                              {low, fall, 255},
                                              {rise, low, 255},
                                              {255, low, fall}}};
        colors.push_back(sectors[sector]);
    }
    return colors;
}

}  // namespace

// Writes the three outputs in the order of the arguments. Status 0 means all were written, as any
// failure leaves through fail(). The second page's name ends its markup with the byte FF, which is
// not valid UTF-8, so that case reaches the browser check as well.
int main(int argc, char **argv) {
    if (argc != 4) {
        fail("usage: report_page_example IMAGE_PAGE COLOURS_PAGE PHOTO_PNG");
    }
    const Pixels chart = bar_chart();
    write_page(argv[1], measure("charts/sales <img src=\"https://example.invalid/x.png\"> & 'q1'.png", &chart, {}));
    write_page(argv[2], measure("palette <script>document.title='x'</script>\xff.txt", nullptr, colour_list()));
    write_photo(argv[3]);
    return 0;
}
