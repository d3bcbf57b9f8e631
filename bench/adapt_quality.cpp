// How well adapt() separates palettes for each viewer and what it costs:
// over real palettes (status colours, chart defaults) and random ones of 4
// to 12 colours that have a confused or weak pair, the share of confused
// pairs taken out of the confused band, the share of confused and weak
// pairs made clear, merges, clear pairs made weak and the mean move; the
// same at severity 0.6; the same for one map serving all three viewers;
// and the time to compute the map of a 64-colour palette and of tab10.
#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/simulation.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tintwarden::sim;

// kDistinct is held against the difference of the plain colours, kWeak against the difference
// after simulation; they are equal in value but not in role, so tune them apart. Bounds are
// inclusive upward: a pair 14 apart that a viewer sees 4 apart is both confused and weak, seen 5
// apart it is weak alone, and seen 10 apart it is clear.
constexpr double kDistinct = 10.0;
constexpr double kConfused = 5.0;
constexpr double kWeak = 10.0;

// Takes 0xRRGGBB; each cast keeps the low eight bits, so for 0xef4444 the shift by 8 gives 0xef44
// and the cast leaves 0x44 as green.
Rgb8 hex(unsigned v) { return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// The vector gets its full size first because transform assigns to existing elements and doesn't
// append.
std::vector<Rgb8> hexes(std::initializer_list<unsigned> values) {
    std::vector<Rgb8> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), hex);
    return out;
}

// Palettes as designers meet them.
std::vector<std::vector<Rgb8>> real_palettes() {
    // Order and content matter elsewhere: main() times the entry at index 8 as tab10, so insert
    // new palettes after it. No entry may be empty, since random_palette() draws an index up to
    // size() - 1 from each.
    return {
        hexes({0xef4444, 0x22c55e, 0xf59e0b, 0x3b82f6}),  // Tailwind status
        hexes({0xef4444, 0x22c55e}),
        hexes({0xdc2626, 0x16a34a, 0xca8a04, 0x2563eb, 0x64748b}),
        hexes({0xf44336, 0x4caf50, 0xff9800, 0x2196f3}),  // Material status
        hexes({0xe53935, 0x43a047, 0xfdd835, 0x1e88e5, 0x8e24aa}),
        hexes({0xff0000, 0xffbf00, 0x00c000}),  // traffic lights
        hexes({0xe74c3c, 0xf1c40f, 0x2ecc71}),
        hexes({0xd9534f, 0xf0ad4e, 0x5cb85c, 0x5bc0de, 0x337ab7}),  // Bootstrap 3
        hexes({0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22,
               0x17becf}),  // matplotlib tab10
        hexes({0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728}),
        hexes({0x4c72b0, 0xdd8452, 0x55a868, 0xc44e52, 0x8172b3, 0x937860, 0xda8bc3, 0x8c8c8c, 0xccb974,
               0x64b5cd}),  // seaborn deep
        hexes({0x4c72b0, 0xdd8452, 0x55a868, 0xc44e52}),
        hexes({0xf8766d, 0x00ba38, 0x619cff}),  // ggplot2 default hues
        hexes({0xf8766d, 0x7cae00, 0x00bfc4, 0xc77cff}),
        hexes({0xf8766d, 0xa3a500, 0x00bf7d, 0x00b0f6, 0xe76bf3}),
        hexes({0xf8766d, 0xb79f00, 0x00ba38, 0x00bfc4, 0x619cff, 0xf564e3}),
        hexes({0xf8766d, 0xcd9600, 0x7cae00, 0x00be67, 0x00bfc4, 0x00a9ff, 0xc77cff, 0xff61cc}),
        hexes({0x4472c4, 0xed7d31, 0xa5a5a5, 0xffc000, 0x5b9bd5, 0x70ad47}),  // Excel 2013
        hexes({0x4f81bd, 0xc0504d, 0x9bbb59, 0x8064a2, 0x4bacc6, 0xf79646}),  // Excel 2007
        hexes({0x1b9e77, 0xd95f02, 0x7570b3, 0xe7298a, 0x66a61e, 0xe6ab02}),  // ColorBrewer Dark2
        hexes({0xe41a1c, 0x377eb8, 0x4daf4a, 0x984ea3, 0xff7f00, 0xffff33}),  // ColorBrewer Set1
        hexes({0x66c2a5, 0xfc8d62, 0x8da0cb, 0xe78ac3, 0xa6d854, 0xffd92f}),  // ColorBrewer Set2
        hexes({0x0072c3, 0xda1e28, 0x24a148, 0xf1c21b, 0xffffff, 0x161616}),  // status on white and black
        hexes({0xb91c1c, 0x15803d, 0xfef2f2, 0xf0fdf4, 0x111827}),  // alert text and fills
    };
}

// One judge for both choosing palettes and scoring them, so main() and Tally::add() apply the same
// difference measure.
struct Evaluator {
    ColorDifference difference;

    double seen(const Simulator &sim, Rgb8 x, Rgb8 y) const {
        return difference.delta_e(sim.simulate(x), sim.simulate(y));
    }

    // Whether some distinct pair is confused or weak for the simulation.
    bool needs_help(const std::vector<Rgb8> &palette, const Simulator &sim) const {
        for (size_t i = 0; i < palette.size(); ++i) {
            for (size_t j = i + 1; j < palette.size(); ++j) {
                // Pairs already close in the plain colours are passed over, as the viewer loses
                // nothing there that others can see. That test runs first and so spares two
                // simulations for such pairs. A palette of fewer than two colours has no pair and
                // needs no help.
                if (difference.delta_e(palette[i], palette[j]) >= kDistinct && seen(sim, palette[i], palette[j]) < kWeak) {
                    return true;
                }
            }
        }
        return false;
    }
};

// Apart from palettes and cost, the fields count pairs. Each pair lands in either close or
// distinct, and each distinct pair in either needing or clear; confused is a subset of needing.
// The other counters are the numerators printed over these.
struct Tally {
    size_t palettes = 0;
    size_t confused = 0;
    size_t out_of_confused = 0;
    size_t needing = 0;  // confused or weak
    size_t made_clear = 0;
    size_t clear = 0;
    size_t clear_made_weak = 0;
    size_t distinct = 0;
    size_t merged = 0;
    // Pairs too close to be distinct before that are distinct after but
    // weak for the viewer: new pairs the viewer finds hard.
    size_t close = 0;
    size_t came_apart_weak = 0;
    double cost = 0;  // sum over palettes of the mean move

    // Both vectors must have the same length, with after[i] the new value of before[i], since
    // pairs are followed by index. An empty palette would divide zero by zero in the mean;
    // needs_help() is false for one, so main() doesn't pass any.
    void add(const Evaluator &ev, const std::vector<Rgb8> &before, const std::vector<Rgb8> &after,
             const Simulator &sim) {
        ++palettes;
        double moved = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            moved += ev.difference.delta_e(before[i], after[i]);
            for (size_t j = i + 1; j < before.size(); ++j) {
                // Close pairs are settled here and leave the loop, which keeps them out of every
                // confused, weak and clear count. The comparisons add as 0 or 1.
                if (ev.difference.delta_e(before[i], before[j]) < kDistinct) {
                    ++close;
                    came_apart_weak += ev.difference.delta_e(after[i], after[j]) >= kDistinct &&
                                       ev.seen(sim, after[i], after[j]) < kWeak;
                    continue;
                }
                ++distinct;
                // Merging is judged on the plain colours, not the simulated ones: a pair that went
                // from 12 to 4 apart counts, one that ended 7 apart does not.
                merged += ev.difference.delta_e(after[i], after[j]) < kConfused;
                const double was = ev.seen(sim, before[i], before[j]);
                const double now = ev.seen(sim, after[i], after[j]);
                // The two tests overlap on purpose. A pair seen at 3 and then at 7 adds to
                // confused, out_of_confused and needing but not to made_clear; one that goes from
                // 12 to 9 adds to clear and clear_made_weak.
                if (was < kConfused) {
                    ++confused;
                    out_of_confused += now >= kConfused;
                }
                if (was < kWeak) {
                    ++needing;
                    made_clear += now >= kWeak;
                } else {
                    ++clear;
                    clear_made_weak += now < kWeak;
                }
            }
        }
        // Averaging within the palette first gives a palette of 4 colours the same weight in the
        // printed mean cost as one of 12.
        cost += moved / static_cast<double>(before.size());
    }

    void print(const char *label) const {
        const auto percent = [](size_t part, size_t whole) {
            // With no pairs to improve the share reads 100%, and the 0/0 printed beside it tells
            // that case from a real success.
            return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
        };
        std::printf("  %-22s %4zu palettes  out of confused %6.2f%% (%zu/%zu)  clear %6.2f%% (%zu/%zu)  merged %zu"
                    "  clear made weak %zu/%zu  close made weak %zu/%zu  mean cost %.2f\n",
                    label, palettes, percent(out_of_confused, confused), out_of_confused, confused,
                    percent(made_clear, needing), made_clear, needing, merged, clear_made_weak, clear, came_apart_weak, close,
                    palettes == 0 ? 0.0 : cost / static_cast<double>(palettes));
    }
};

// Every draw advances the caller's generator, so adding, dropping or reordering a draw changes
// this palette and all that follow. Colours may repeat, as nothing filters duplicates.
std::vector<Rgb8> random_palette(std::mt19937 &random, const std::vector<std::vector<Rgb8>> &real) {
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<size_t> count(4, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Rgb8> palette;
    const size_t n = count(random);
    // One palette in three on average takes this branch; the rest are uniform random colours.
    if (kind(random) == 0) {
        // Real colours mixed from several palettes, each jittered a little.
        std::uniform_int_distribution<size_t> which(0, real.size() - 1);
        std::uniform_int_distribution<int> jitter(-12, 12);
        // The sum is made in int and clamped before narrowing: 250 + 12 gives 255, where a bare
        // cast of 262 would wrap to 6.
        const auto channel = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + jitter(random), 0, 255)); };
        while (palette.size() < n) {
            const std::vector<Rgb8> &from = real[which(random)];
            const Rgb8 c = from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
            // Braces fix the order of the draws as red, green, blue; arguments of an ordinary call
            // could be evaluated in another order.
            palette.push_back({channel(c.r), channel(c.g), channel(c.b)});
        }
    } else {
        while (palette.size() < n) {
            palette.push_back({static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                               static_cast<uint8_t>(byte(random))});
        }
    }
    return palette;
}

}  // namespace

int main(int argc, char **argv) {
    // An argument of 0 leaves the real palettes alone; text that is no number makes stoul throw.
    const size_t random_count = argc > 1 ? std::stoul(argv[1]) : 300;
    Evaluator ev{*ColorDifference::create()};
    const std::vector<std::vector<Rgb8>> real = real_palettes();
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(14);
    // The real palettes come first, which lets the loop below tell them by index alone.
    std::vector<std::vector<Rgb8>> palettes = real;
    for (size_t i = 0; i < random_count; ++i) {
        palettes.push_back(random_palette(random, real));
    }
    AdaptSettings settings;
    AdaptSettings at_06 = settings;
    at_06.severity = 0.6;

    std::printf("adapt: %zu palettes (%zu real), machado; a pair is distinct from %.0f, confused below %.0f, weak below %.0f\n",
                palettes.size(), real.size(), kDistinct, kConfused, kWeak);
    for (Viewer viewer : kViewers) {
        const Simulator full(viewer, Model::machado, 1.0);
        const Simulator partial(viewer, Model::machado, 0.6);
        Tally at_full;
        Tally judged_partial;
        Tally made_partial;
        Tally real_full;
        for (size_t p = 0; p < palettes.size(); ++p) {
            const std::vector<Rgb8> &palette = palettes[p];
            if (ev.needs_help(palette, full)) {
                const std::vector<Rgb8> after = adapt(palette, {&viewer, 1}, settings).colors;
                at_full.add(ev, palette, after, full);
                if (p < real.size()) {
                    real_full.add(ev, palette, after, full);
                }
                // The map made at full severity is judged again through the milder simulation, but
                // only if the palette needs help there too. The test after this block stands
                // outside it, so made_partial can also take palettes that full severity left out.
                if (ev.needs_help(palette, partial)) {
                    judged_partial.add(ev, palette, after, partial);
                }
            }
            if (ev.needs_help(palette, partial)) {
                made_partial.add(ev, palette, adapt(palette, {&viewer, 1}, at_06).colors, partial);
            }
        }
        std::printf("%s\n", std::string(name(viewer)).c_str());
        at_full.print("severity 1");
        real_full.print("  of which real");
        judged_partial.print("made at 1, seen at 0.6");
        made_partial.print("made at 0.6");
    }

    std::printf("all three viewers, one map\n");
    // Indexed by the viewer's enum value, which must therefore stay within 0 to 2.
    std::array<Tally, 3> all{};
    for (const std::vector<Rgb8> &palette : palettes) {
        bool any = false;
        for (Viewer viewer : kViewers) {
            any = any || ev.needs_help(palette, Simulator(viewer, Model::machado, 1.0));
        }
        if (!any) {
            continue;
        }
        const std::vector<Rgb8> after = adapt(palette, kViewers, settings).colors;
        for (Viewer viewer : kViewers) {
            const Simulator sim(viewer, Model::machado, 1.0);
            // A viewer for whom the palette was clear from the start is not tallied, though the
            // shared map moved its colours, so the palette counts can differ between viewers.
            if (ev.needs_help(palette, sim)) {
                all[static_cast<size_t>(viewer)].add(ev, palette, after, sim);
            }
        }
    }
    for (Viewer viewer : kViewers) {
        all[static_cast<size_t>(viewer)].print(std::string(name(viewer)).c_str());
    }

    // Time: 64 colours, as an image's significant colours come.
    std::vector<Rgb8> big;
    // Continues the same generator, so the 64 colours timed depend on how many random palettes
    // were asked for.
    std::uniform_int_distribution<int> byte(0, 255);
    while (big.size() < 64) {
        big.push_back({static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                       static_cast<uint8_t>(byte(random))});
    }
    for (int which = 0; which < 2; ++which) {
        const Viewer deutan = Viewer::deutan;
        // The span refers to deutan without owning it, so that variable has to outlive the runs
        // below.
        const std::span<const Viewer> viewers = which == 0 ? std::span<const Viewer>(&deutan, 1) : kViewers;
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const Adaptation adaptation = adapt(big, viewers, settings);
            // The clock is read while adaptation still exists, so building the result is timed and
            // destroying it is not.
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        std::printf("64 colours, %s: %.3f s (best of 5)\n", which == 0 ? "deutan" : "all", best);
    }
    // The score command adapts a chart palette for each viewer.
    const std::vector<Rgb8> &tab10 = real[8];
    for (Viewer viewer : kViewers) {
        double best = 1e9;
        // More runs than above for a much smaller palette; the minimum is kept because
        // interruptions can only lengthen a run.
        for (int run = 0; run < 20; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const Adaptation adaptation = adapt(tab10, {&viewer, 1}, settings);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        std::printf("tab10, %s: %.2f ms (best of 20)\n", std::string(name(viewer)).c_str(), 1000.0 * best);
    }
    return 0;
}
