#include "report/pictures.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <numeric>
#include <mutex>
#include <new>

#include <tintwarden/sim/simulation.h>

#include "cli/workers.h"
#include "io/downscaler.h"
#include "io/jpeg_file.h"
#include "io/png_file.h"
#include "io/recolor.h"

namespace tintwarden::cli {

namespace {

// zlib's level for the pictures, as for the image command: on a photo, a
// page some 10% larger than at level 6 in a quarter of the time.
constexpr int kPictureLevel = kDefaultLevel;
// Normal vision shows the daltonization made for this viewer, the most
// common deficiency; each viewer's column shows its own.
constexpr sim::Viewer kReferenceShownToNormal = sim::Viewer::deutan;

// The pictures' data URIs may take this many bytes, so that the page stays
// under 3 MB with its text: the 40 pictures of a photo at 1000 pixels and
// JPEG quality 80 take about 2.1 MB, at 512 pixels and quality 70 under 1.
constexpr size_t kPictureBudget = 2'300'000;
// A picture is a JPEG only when that is under a third of its PNG: so are
// photos (a tenth or less), not flat art and charts, whose edges JPEG would
// blur.
constexpr size_t kJpegAdvantage = 3;

// How the pictures are encoded, tried in turn until they fit the budget;
// the last ones always JPEG, which bounds the page for any input.  A
// picture is made smaller by whole blocks of pixels (Downscaler): a side
// of 512 halves one of 1024, 342 takes a third.
struct EncodeStep {
    uint32_t side;
    int quality;
    bool png_allowed;
};
constexpr std::array<EncodeStep, 7> kEncodeSteps{{
    {kPictureSide, 80, true},
    {kPictureSide, 60, true},
    {512, 70, true},
    {512, 50, true},
    {342, 50, false},
    {256, 40, false},
    {128, 40, false},
}};

// An 8-bit RGB or RGBA picture as a PNG file in memory, marked sRGB.
bool encode_png(const Picture &picture, size_t threads, std::string &png, std::string &error) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    if (file == nullptr) {
        error = "out of memory";
        return false;
    }
    bool written = false;
    {
        RowWriter writer(file, kPictureLevel, threads);
        PngImage image;
        image.width = picture.width;
        image.height = picture.height;
        image.bit_depth = 8;
        image.color_type = sim::has_alpha(picture.layout) ? PngColorType::rgb_alpha : PngColorType::rgb;
        // Perceptual rendering intent.
        image.chunks.push_back({{'s', 'R', 'G', 'B'}, {0}, ChunkPlace::before_palette});
        const size_t row_bytes = size_t{picture.width} * sim::pixel_bytes(picture.layout);
        written = writer.begin(image);
        for (uint32_t y = 0; written && y < picture.height; ++y) {
            written = writer.write_row(picture.pixels.data() + y * row_bytes);
        }
        written = written && writer.finish({});
        if (!written) {
            error = writer.error();
        }
    }
    const bool closed = fclose(file) == 0;
    if (written && closed) {
        png.assign(buffer, size);
    } else if (written) {
        error = "out of memory";
    }
    free(buffer);
    return written && closed;
}

// A picture as a JPEG file; one with alpha is first laid over white, the
// page's background.
bool encode_picture_jpeg(const Picture &picture, int quality, std::string &jpeg, std::string &error) {
    if (!sim::has_alpha(picture.layout)) {
        return encode_jpeg(picture.pixels.data(), picture.width, picture.height, quality, jpeg, error);
    }
    const size_t count = size_t{picture.width} * picture.height;
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *pixel = picture.pixels.data() + i * 4;
        for (size_t c = 0; c < 3; ++c) {
            rgb[i * 3 + c] = static_cast<uint8_t>((pixel[c] * pixel[3] + 255 * (255 - pixel[3]) + 127) / 255);
        }
    }
    return encode_jpeg(rgb.data(), picture.width, picture.height, quality, jpeg, error);
}

// The picture at most side pixels on a side.
Picture shrunk(const Picture &picture, uint32_t side) {
    Downscaler downscaler(picture.width, picture.height, picture.layout, side);
    const size_t row_bytes = size_t{picture.width} * sim::pixel_bytes(picture.layout);
    for (uint32_t y = 0; y < picture.height; ++y) {
        downscaler.add_row(picture.pixels.data() + y * row_bytes);
    }
    return {downscaler.width(), downscaler.height(), downscaler.layout(), downscaler.take_pixels()};
}

// One picture encoded as step says: a JPEG, or the PNG where that is
// allowed and the JPEG is not much smaller.
// threads: the PNG writer's share of the threads.
bool encode(const Picture &picture, const EncodeStep &step, size_t threads, ReportPicture &out, std::string &error) {
    const bool smaller = std::max(picture.width, picture.height) > step.side;
    const Picture resized = smaller ? shrunk(picture, step.side) : Picture{};
    const Picture &shown = smaller ? resized : picture;
    std::string jpeg;
    if (!encode_picture_jpeg(shown, step.quality, jpeg, error)) {
        return false;
    }
    if (step.png_allowed) {
        std::string png;
        if (!encode_png(shown, threads, png, error)) {
            return false;
        }
        if (jpeg.size() * kJpegAdvantage >= png.size()) {
            out.file = std::move(png);
            out.media_type = "image/png";
            return true;
        }
    }
    out.file = std::move(jpeg);
    out.media_type = "image/jpeg";
    return true;
}

size_t base64_size(size_t bytes) { return (bytes + 2) / 3 * 4; }

// The first failure of work done on several threads.
class FirstError {
public:
    // Runs work(why), which returns false with the reason in why; running
    // out of memory is a failure too.
    template <class Work>
    void run(Work &&work) {
        std::string why;
        try {
            if (work(why)) {
                return;
            }
        } catch (const std::bad_alloc &) {
            why = "out of memory";
        }
        const std::lock_guard lock(mutex_);
        error_ = error_.empty() ? why : error_;
    }

    std::string error() const { return error_; }

private:
    std::mutex mutex_;
    std::string error_;
};

// Makes the pictures of one row: what the row does to the colours (a
// filter, the daltonization for a viewer, or nothing), then each column's
// simulation.
class RowPictures {
public:
    RowPictures(const ScoreInput &input, const LibraryFilters &filters, const std::array<sim::Simulator, 3> &simulators,
                Timings &timings)
        : input_(input), filters_(filters), simulators_(simulators), timings_(timings) {}

    // code: the filter's, 0 for the original; reference: the
    // daltonization instead.  An image's pictures go to pictures, to be
    // encoded once all are made; a colour list's swatches to the row.
    void fill(ReportRow &row, std::array<Picture, kReportColumns> &pictures, uint32_t code, bool reference) {
        for (size_t c = 0; c < kReportColumns; ++c) {
            const sim::Viewer made_for = c == 0 ? kReferenceShownToNormal : sim::kViewers[c - 1];
            const sim::Simulator &daltonizer = simulators_[static_cast<size_t>(made_for)];
            const sim::Simulator *seen_by = c == 0 ? nullptr : &simulators_[c - 1];
            if (input_.picture) {
                fill_picture(pictures[c], code, reference ? &daltonizer : nullptr, seen_by);
            } else {
                fill_swatches(row.pictures[c], code, reference ? &daltonizer : nullptr, seen_by);
            }
        }
    }

private:
    void fill_picture(Picture &picture, uint32_t code, const sim::Simulator *daltonizer,
                      const sim::Simulator *seen_by) {
        picture = *input_.picture;
        const bool alpha = sim::has_alpha(picture.layout);
        const size_t bytes = sim::pixel_bytes(picture.layout);
        const size_t count = size_t{picture.width} * picture.height;
        timings_.time(Phase::simulate, [&] {
            if (daltonizer != nullptr) {
                for (size_t i = 0; i < count; ++i) {
                    uint8_t *pixel = picture.pixels.data() + i * bytes;
                    const sim::Rgb8 made = daltonizer->daltonize({pixel[0], pixel[1], pixel[2]});
                    pixel[0] = made.r;
                    pixel[1] = made.g;
                    pixel[2] = made.b;
                }
            } else if (code != 0) {
                Recolorer recolorer(filters_.handle(code), alpha ? TINTWARDEN_PIXELS_RGBA8 : TINTWARDEN_PIXELS_RGB8, 1.0);
                // Refused only for a bad layout, which these are not.
                (void)recolorer.recolor(picture.pixels.data(), count);
            }
            if (seen_by != nullptr) {
                seen_by->simulate_row(picture.pixels.data(), count, picture.layout);
            }
        });
    }

    void fill_swatches(ReportPicture &out, uint32_t code, const sim::Simulator *daltonizer,
                       const sim::Simulator *seen_by) const {
        for (const sim::PaletteColor &entry : input_.palette) {
            sim::Rgb8 color = entry.color;
            if (daltonizer != nullptr) {
                color = daltonizer->daltonize(color);
            } else {
                color = filters_.filters()[code].apply(color);
            }
            out.swatches.push_back(seen_by != nullptr ? seen_by->simulate(color) : color);
        }
    }

    const ScoreInput &input_;
    const LibraryFilters &filters_;
    const std::array<sim::Simulator, 3> &simulators_;
    Timings &timings_;
};

void set_measures(ReportRow &row, const sim::Score &score, std::optional<size_t> filter) {
    for (size_t v = 0; v < score.viewers.size(); ++v) {
        const sim::FilterScore &measured = filter ? score.viewers[v].filters[*filter] : score.viewers[v].daltonization;
        row.gain[v] = measured.gain;
        row.cost[v] = measured.cost;
        row.merged[v] = measured.merged;
    }
}

// Each viewer's first pairs as it sees them, before and after each filter.
void see_pairs(const std::array<sim::Simulator, 3> &simulators, ReportData &data) {
    for (size_t v = 0; v < simulators.size(); ++v) {
        const std::vector<sim::WeakPair> &pairs = data.score.viewers[v].pairs;
        const sim::Simulator &viewer = simulators[v];
        for (size_t p = 0; p < std::min(pairs.size(), kMaxPairsShown); ++p) {
            const sim::WeakPair &pair = pairs[p];
            PairSeen &seen = data.pairs_seen[v].emplace_back();
            seen.seen = {viewer.simulate(pair.first_color), viewer.simulate(pair.second_color)};
            for (const std::vector<sim::Rgb8> &filtered : data.score.filtered) {
                seen.after.push_back({viewer.simulate(filtered[pair.first]), viewer.simulate(filtered[pair.second])});
            }
        }
    }
}

// Encodes every picture into its row, trying each step in turn until the
// data URIs fit the budget.
// threads: the budget the pictures share, as --threads gives it.
bool encode_pictures(const std::vector<std::array<Picture, kReportColumns>> &pictures, size_t threads,
                     Timings &timings, ReportData &data, std::string &error) {
    const size_t count = pictures.size() * kReportColumns;
    const ThreadShare share = share_threads(threads, 0, count);
    for (const EncodeStep &step : kEncodeSteps) {
        FirstError failure;
        timings.time(Phase::pictures, [&] {
            run_on_workers(count, share.jobs_at_once, [&](size_t i) {
                ReportPicture &out = data.rows[i / kReportColumns].pictures[i % kReportColumns];
                const Picture &picture = pictures[i / kReportColumns][i % kReportColumns];
                failure.run([&](std::string &why) {
                    return timings.time(Phase::encode, [&] { return encode(picture, step, share.threads_each, out, why); });
                });
            });
        });
        error = failure.error();
        if (!error.empty()) {
            return false;
        }
        const size_t total = std::accumulate(data.rows.begin(), data.rows.end(), size_t{0}, [](size_t sum, const ReportRow &row) {
            return std::accumulate(row.pictures.begin(), row.pictures.end(), sum,
                                   [](size_t bytes, const ReportPicture &picture) { return bytes + base64_size(picture.file.size()); });
        });
        if (total <= kPictureBudget) {
            break;
        }
    }
    return true;
}

}  // namespace

ReportInput report_input(const ScoreInput &input, const Options &options) {
    ReportInput out;
    out.name = input.name;
    out.is_image = input.is_image;
    out.width = input.width;
    out.height = input.height;
    out.colours = input.palette.size();
    out.model = std::string(sim::name(options.model));
    out.severity = options.severity;
    out.distinct = options.distinct;
    out.confused = options.confused;
    out.weak = options.weak;
    return out;
}

// The original, the filters with codes 1 to 8, and the daltonization; their
// pictures made on several threads, a row at a time.
bool build_rows(const ScoreInput &input, const LibraryFilters &filters, const Options &options, Timings &timings,
                ReportData &data, std::string &error) {
    const std::array<sim::Simulator, 3> simulators{sim::Simulator(sim::Viewer::protan, options.model, options.severity),
                                                   sim::Simulator(sim::Viewer::deutan, options.model, options.severity),
                                                   sim::Simulator(sim::Viewer::tritan, options.model, options.severity)};
    struct Plan {
        uint32_t code;
        bool reference;
    };
    std::vector<Plan> plans;
    ReportRow &original = data.rows.emplace_back();
    original.name = "original";
    plans.push_back({0, false});
    for (size_t f = 1; f < filters.filters().size(); ++f) {
        ReportRow &row = data.rows.emplace_back();
        row.name = filters.names()[f];
        row.code = filters.filters()[f].code;
        set_measures(row, data.score, f);
        plans.push_back({filters.filters()[f].code, false});
    }
    ReportRow &reference = data.rows.emplace_back();
    reference.name = kReferenceName;
    reference.reference = true;
    set_measures(reference, data.score, std::nullopt);
    plans.push_back({0, true});

    data.palette = input.palette;
    see_pairs(simulators, data);

    const size_t threads = options.threads != 0 ? options.threads : core_count();
    std::vector<std::array<Picture, kReportColumns>> pictures(input.picture ? plans.size() : 0);
    FirstError failure;
    timings.time(Phase::pictures, [&] {
        run_on_workers(plans.size(), std::min(plans.size(), threads), [&](size_t r) {
            failure.run([&](std::string &) {
                RowPictures maker(input, filters, simulators, timings);
                std::array<Picture, kReportColumns> unused;
                maker.fill(data.rows[r], input.picture ? pictures[r] : unused, plans[r].code, plans[r].reference);
                return true;
            });
        });
    });
    error = failure.error();
    return error.empty() && (!input.picture || encode_pictures(pictures, threads, timings, data, error));
}

}  // namespace tintwarden::cli
