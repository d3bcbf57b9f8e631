#include "report/pictures.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <new>

#include <tintwarden/sim/simulation.h>

#include "cli/workers.h"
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

// Makes the pictures of one row: what the row does to the colours (a
// filter, the daltonization for a viewer, or nothing), then each column's
// simulation.
class RowPictures {
public:
    RowPictures(const ScoreInput &input, const LibraryFilters &filters, const std::array<sim::Simulator, 3> &simulators,
                Timings &timings, size_t threads)
        : input_(input), filters_(filters), simulators_(simulators), timings_(timings), threads_(threads) {}

    // code: the filter's, 0 for the original; reference: the
    // daltonization instead.
    bool fill(ReportRow &row, uint32_t code, bool reference, std::string &error) {
        for (size_t c = 0; c < kReportColumns; ++c) {
            const sim::Viewer made_for = c == 0 ? kReferenceShownToNormal : sim::kViewers[c - 1];
            const sim::Simulator &daltonizer = simulators_[static_cast<size_t>(made_for)];
            const sim::Simulator *seen_by = c == 0 ? nullptr : &simulators_[c - 1];
            if (input_.picture) {
                if (!fill_picture(row.pictures[c], code, reference ? &daltonizer : nullptr, seen_by, error)) {
                    return false;
                }
            } else {
                fill_swatches(row.pictures[c], code, reference ? &daltonizer : nullptr, seen_by);
            }
        }
        return true;
    }

private:
    bool fill_picture(ReportPicture &out, uint32_t code, const sim::Simulator *daltonizer,
                      const sim::Simulator *seen_by, std::string &error) {
        Picture picture = *input_.picture;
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
        return timings_.time(Phase::encode, [&] { return encode_png(picture, threads_, out.png, error); });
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
    // Each picture's share of the threads, to write it with.
    size_t threads_;
};

void set_measures(ReportRow &row, const sim::Score &score, std::optional<size_t> filter) {
    for (size_t v = 0; v < score.viewers.size(); ++v) {
        const sim::FilterScore &measured = filter ? score.viewers[v].filters[*filter] : score.viewers[v].daltonization;
        row.gain[v] = measured.gain;
        row.cost[v] = measured.cost;
        row.merged[v] = measured.merged;
    }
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

    const ThreadShare share =
        share_threads(options.threads != 0 ? options.threads : core_count(), 0, plans.size());
    std::mutex failed;
    const auto each = [&](size_t r) {
        RowPictures pictures(input, filters, simulators, timings, share.threads_each);
        std::string why;
        try {
            if (pictures.fill(data.rows[r], plans[r].code, plans[r].reference, why)) {
                return;
            }
        } catch (const std::bad_alloc &) {
            why = "out of memory";
        }
        const std::lock_guard lock(failed);
        error = error.empty() ? why : error;
    };
    timings.time(Phase::pictures,
                 [&] { run_on_workers(plans.size(), share.jobs_at_once, each); });
    return error.empty();
}

}  // namespace tintwarden::cli
