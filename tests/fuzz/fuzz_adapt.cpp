// Fuzzes the adaptation: a palette and settings from the input, one
// adaptation, and the promises its map keeps for every palette:
// - each colour returned is the map applied to the palette colour;
// - every near-grey (chroma up to kNearGreyChroma) maps to itself;
// - among the palette colours, a lightness order of 1 L* or more is kept,
//   no pair distinct in normal vision (CIEDE2000 10 or more) comes closer
//   than 5, and no pair clear for a viewer (10 or more, simulated at either
//   severity) becomes weak; a colour in no confused or weak pair moves by
//   less than 1.
// It must also end: -timeout reports a palette the repairs never finish.
//
// Input: the first byte picks the viewers (low two bits: protan, deutan,
// tritan or all three), the model (bit 2), the severity (bits 3 and 4) and
// the table size (bits 5 and 6); then 3 bytes (red, green, blue) for each
// colour, up to kMostColors, a trailing partial colour ignored.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/difference.h>

namespace {

using namespace tintwarden::sim;

constexpr size_t kMostColors = 16;
constexpr double kDistinct = 10.0;
constexpr double kMerged = 5.0;
constexpr double kWeak = 10.0;
constexpr std::array<double, 4> kSeverities{1.0, 0.6, 0.8, 0.3};
// The default table size half the time, a coarse one and a fine one
// otherwise.
constexpr std::array<size_t, 4> kTableSizes{33, 9, 17, 65};

std::string hex(std::span<const Rgb8> colors) {
    std::string text;
    for (Rgb8 c : colors) {
        char six[8];
        (void)snprintf(six, sizeof six, "%02x%02x%02x", c.r, c.g, c.b);
        text += text.empty() ? "" : " ";
        text += six;
    }
    return text;
}

// Reports the broken promise with the palette and the map's colours, and
// aborts, which libFuzzer records as a crash.
[[noreturn]] void fail(const std::string &what, std::span<const Rgb8> palette, std::span<const Rgb8> after) {
    (void)fprintf(stderr, "fuzz_adapt: %s\n  palette %s\n  adapted %s\n", what.c_str(), hex(palette).c_str(),
                  hex(after).c_str());
    abort();
}

const ColorDifference &difference() {
    static const ColorDifference shared = *ColorDifference::create();
    return shared;
}

// Every colour of chroma up to kNearGreyChroma.  All of them have channels
// within 12 of each other (found once over the whole cube), so only those
// within 16 are measured.
const std::vector<Rgb8> &near_greys() {
    static const std::vector<Rgb8> greys = [] {
        std::vector<Rgb8> found;
        for (int r = 0; r < 256; ++r) {
            for (int g = std::max(0, r - 16); g <= std::min(255, r + 16); ++g) {
                for (int b = std::max(0, r - 16); b <= std::min(255, r + 16); ++b) {
                    const Rgb8 color{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                    const Lab lab = difference().lab(color);
                    if (std::hypot(lab.a, lab.b) <= kNearGreyChroma) {
                        found.push_back(color);
                    }
                }
            }
        }
        return found;
    }();
    return greys;
}

// Which of the map's entries differ from the identity's.
std::vector<bool> changed_entries(const ColorMap &map) {
    const ColorMap identity(map.size());
    std::vector<bool> changed(map.table().size() / 3);
    for (size_t e = 0; e < changed.size(); ++e) {
        for (size_t c = 3 * e; c < 3 * e + 3; ++c) {
            changed[e] = changed[e] || map.table()[c] != identity.table()[c];
        }
    }
    return changed;
}

// Whether an entry within one grid step of color along every axis changed.
// Colours interpolated from unchanged entries alone map to themselves, so
// applying the map to the near-greys (slow under the fuzzer's
// instrumentation) is needed only where this holds.
bool near_changed_entry(size_t size, const std::vector<bool> &changed, Rgb8 color) {
    // Entry i along an axis lies at i * 255 / (size - 1) on the byte scale.
    const auto span = [size](uint8_t value) {
        const size_t scaled = size_t{value} * (size - 1);
        return std::array<size_t, 2>{scaled > 0 ? (scaled - 1) / 255 : 0, std::min(size - 1, scaled / 255 + 1)};
    };
    const std::array<size_t, 2> r = span(color.r), g = span(color.g), b = span(color.b);
    for (size_t z = b[0]; z <= b[1]; ++z) {
        for (size_t y = g[0]; y <= g[1]; ++y) {
            for (size_t x = r[0]; x <= r[1]; ++x) {
                if (changed[(z * size + y) * size + x]) {
                    return true;
                }
            }
        }
    }
    return false;
}

std::string pair_text(const char *what, size_t i, size_t j, double before, double now) {
    return std::string(what) + " between colours " + std::to_string(i) + " and " + std::to_string(j) + ": " +
           std::to_string(before) + " became " + std::to_string(now);
}

void check(std::span<const Rgb8> palette, std::span<const Viewer> viewers, const AdaptSettings &settings,
           const Adaptation &adaptation) {
    const std::vector<Rgb8> &after = adaptation.colors;
    if (after.size() != palette.size()) {
        fail("returned " + std::to_string(after.size()) + " colours", palette, after);
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        if (!(after[i] == adaptation.map.apply(palette[i]))) {
            fail("colour " + std::to_string(i) + " is not the map's", palette, after);
        }
    }
    const std::vector<bool> changed = changed_entries(adaptation.map);
    for (Rgb8 grey : near_greys()) {
        if (near_changed_entry(adaptation.map.size(), changed, grey) && !(adaptation.map.apply(grey) == grey)) {
            fail("the near-grey " + hex({&grey, 1}) + " moved", palette, after);
        }
    }

    const ColorDifference &measure = difference();
    std::vector<Simulator> simulations;
    for (Viewer viewer : viewers) {
        simulations.emplace_back(viewer, settings.model, settings.severity);
        simulations.emplace_back(viewer, settings.model, settings.also_severity);
    }
    std::vector<Lab> was, now;
    for (size_t i = 0; i < palette.size(); ++i) {
        was.push_back(measure.lab(palette[i]));
        now.push_back(measure.lab(after[i]));
    }
    std::vector<bool> needs_change(palette.size(), false);
    for (size_t i = 0; i < palette.size(); ++i) {
        for (size_t j = i + 1; j < palette.size(); ++j) {
            const double was_l = was[i].L - was[j].L;
            const double now_l = now[i].L - now[j].L;
            if (std::abs(was_l) >= 1.0 && !(was_l * now_l > 0.0)) {
                fail(pair_text("lightness order", i, j, was_l, now_l), palette, after);
            }
            if (delta_e2000(was[i], was[j]) < kDistinct) {
                continue;
            }
            if (delta_e2000(now[i], now[j]) < kMerged) {
                fail(pair_text("distinct pair merged", i, j, delta_e2000(was[i], was[j]), delta_e2000(now[i], now[j])),
                     palette, after);
            }
            for (const Simulator &sim : simulations) {
                const double seen = measure.delta_e(sim.simulate(palette[i]), sim.simulate(palette[j]));
                if (seen < kWeak) {
                    needs_change[i] = needs_change[j] = true;
                    continue;
                }
                const double seen_now = measure.delta_e(sim.simulate(after[i]), sim.simulate(after[j]));
                if (seen_now < kWeak) {
                    const std::string viewer = std::string(name(sim.viewer())) + " at " + std::to_string(sim.severity());
                    fail(pair_text(("clear pair made weak for " + viewer).c_str(), i, j, seen, seen_now), palette,
                         after);
                }
            }
        }
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        if (!needs_change[i] && delta_e2000(was[i], now[i]) >= 1.0) {
            fail("colour " + std::to_string(i) + ", in no confused or weak pair, moved by " +
                     std::to_string(delta_e2000(was[i], now[i])), palette, after);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t choice = data[0];
    std::vector<Viewer> viewers;
    if ((choice & 3) == 3) {
        viewers.assign(kViewers.begin(), kViewers.end());
    } else {
        viewers.push_back(kViewers[choice & 3]);
    }
    AdaptSettings settings;
    settings.model = (choice & 4) != 0 ? Model::brettel : Model::machado;
    settings.severity = kSeverities[(choice >> 3) & 3];
    settings.table_size = kTableSizes[(choice >> 5) & 3];
    // The caller's thread alone: the table is the same however many bake it.
    settings.threads = 1;

    std::vector<Rgb8> palette;
    for (size_t at = 1; at + 3 <= size && palette.size() < kMostColors; at += 3) {
        palette.push_back({data[at], data[at + 1], data[at + 2]});
    }
    check(palette, viewers, settings, adapt(palette, viewers, settings));
    return 0;
}
