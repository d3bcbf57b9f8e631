// Times the library as a dlopen host calls it, beside its baselines in the
// same run: the literal rule-by-rule reference, an empty call through a
// function pointer (the floor of one call) and memcpy of the same bytes to a
// separate buffer (the ceiling for an array or an image).  Three suites:
// - one call and records: a million records (16 MB) of random colours and of
//   a gradient;
// - records at 16K (256 KB, cache-resident), random colours;
// - images of random samples in every pixel layout at 3840 x 2160, and RGBA8
//   at 256 x 256 (cache-resident).
// Every pass of the library is checked against the literal reference outside
// the timed region; a wrong result fails the benchmark and the run.  Ratios
// to the baselines are reported as counters and, at the end, as one table
// per suite and one table of every ratio.
//
//   tintwarden_bench [--library PATH] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <utility>

#include "literal_reference.h"
#include "workload.h"

namespace {

Library library;

const char *input_name(Input input) { return input == Input::random ? "random" : "gradient"; }

constexpr size_t kCachedRecords = 1U << 14;
constexpr size_t kWideWidth = 3840, kWideHeight = 2160, kSmallSide = 256;

// Nanoseconds per colour (record or pixel) of each finished benchmark, by key.
std::map<std::string, double> ns_per_color;
// Keys of the benchmarks whose output differed from the literal reference.
std::set<std::string> wrong;

// "" for a million records, else "/16K" and the like.
std::string count_name(size_t count) { return count == kRecords ? "" : "/" + std::to_string(count >> 10) + "K"; }

std::string image_name(size_t width, size_t height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string key(const char *what, Input input, uint32_t code = 0, size_t count = kRecords) {
    return std::string(what) + "/" + input_name(input) + "/" + std::to_string(code) + count_name(count);
}

std::string pixels_key(const char *what, const MeasuredLayout &layout, size_t width, size_t height, uint32_t code = 0) {
    return std::string(what) + "/" + layout.name + "/" + image_name(width, height) + "/" + std::to_string(code);
}

// Every benchmark makes a fixed number of passes over its input: 30 over
// the large ones, more over the cache-resident ones, whose passes are short.
// A fixed count keeps a pass that does nothing from running without end,
// and the best pass stands for the run: on a shared machine the others
// measure interruptions.
constexpr benchmark::IterationCount kPasses = 30;
constexpr benchmark::IterationCount kCachedPasses = 100;

// The key of the memcpy timed beside the benchmark name, pass for pass.
std::string paired_memcpy(const std::string &name) { return "memcpy beside " + name; }

// A destination for memcpy at a fixed distance, modulo the page, from its
// source.  glibc's memcpy on some processors (Zen 4's "rep movsb") runs ten
// times slower when the two lie a few bytes apart within a page, which
// allocations hit by chance: the yardstick must not depend on where malloc
// put the buffers.
class CopyTarget {
public:
    explicit CopyTarget(size_t bytes) : storage_(bytes + 2 * kPage) {}
    unsigned char *beside(const void *source) {
        const uintptr_t wanted = (reinterpret_cast<uintptr_t>(source) + kPage / 2) % kPage;
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) % kPage;
        return storage_.data() + (wanted + kPage - base) % kPage;
    }

private:
    static constexpr uintptr_t kPage = 4096;
    std::vector<unsigned char> storage_;
};

// Runs pass over a fresh copy of source for every iteration, timing only
// pass, and records its best nanoseconds per colour under name.  After each
// pass, untimed, check(work, pass result) must accept the output, else the
// benchmark fails and posts no time.  With paired, every pass is preceded by
// a timed memcpy of the same fresh bytes to another buffer, recorded under
// paired_memcpy(name): the machine's memory speed drifts from second to
// second, and a ratio to a memcpy timed alongside drifts far less.
template <typename T, typename Pass, typename Check>
double run(benchmark::State &state, const std::string &name, const std::vector<T> &source, size_t colors, Pass &&pass,
           Check &&check, bool paired = false) {
    const size_t bytes = source.size() * sizeof source[0];
    std::vector<T> work(source.size());
    CopyTarget copy(paired ? bytes : 0);
    double best_ns = 0, best_memcpy_ns = 0;
    for (auto _ : state) {
        if (paired) {
            memcpy(work.data(), source.data(), bytes);
            const auto start = std::chrono::steady_clock::now();
            unsigned char *target = copy.beside(work.data());
            memcpy(target, work.data(), bytes);
            benchmark::DoNotOptimize(target);
            benchmark::ClobberMemory();
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            best_memcpy_ns = best_memcpy_ns == 0 || ns < best_memcpy_ns ? ns : best_memcpy_ns;
        }
        memcpy(work.data(), source.data(), bytes);
        benchmark::DoNotOptimize(work.data());
        const auto start = std::chrono::steady_clock::now();
        const size_t result = pass(work.data());
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
        state.SetIterationTime(ns * 1e-9);
        if (!check(work.data(), result)) {
            wrong.insert(name);
            state.SkipWithError("output differs from the literal reference");
            break;
        }
        best_ns = best_ns == 0 || ns < best_ns ? ns : best_ns;
    }
    if (state.error_occurred()) {
        return 0;
    }
    const double per_color = best_ns / static_cast<double>(colors);
    ns_per_color[name] = per_color;
    if (paired) {
        ns_per_color[paired_memcpy(name)] = best_memcpy_ns / static_cast<double>(colors);
    }
    state.counters["best_ns_per_color"] = per_color;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(colors));
    return per_color;
}

// For the baselines and the reference itself, which have no reference.
constexpr auto unchecked = [](const auto * /*work*/, size_t /*result*/) { return true; };

void ratio(benchmark::State &state, const char *counter, double numerator, const std::string &denominator) {
    const auto found = ns_per_color.find(denominator);
    if (numerator > 0 && found != ns_per_color.end() && found->second > 0) {
        state.counters[counter] = numerator / found->second;
    }
}

void inverse_ratio(benchmark::State &state, const char *counter, const std::string &numerator, double denominator) {
    const auto found = ns_per_color.find(numerator);
    if (found != ns_per_color.end() && denominator > 0) {
        state.counters[counter] = found->second / denominator;
    }
}

// ---- Records ----------------------------------------------------------------

const std::vector<tintwarden_color> &records(Input input, size_t count) {
    static std::map<std::pair<Input, size_t>, std::vector<tintwarden_color>> inputs;
    auto found = inputs.find({input, count});
    if (found == inputs.end()) {
        found = inputs.emplace(std::pair{input, count}, make_input(input, count)).first;
    }
    return found->second;
}

// What the literal reference makes of the records, and how many it changed.
struct ExpectedRecords {
    std::vector<tintwarden_color> colors;
    size_t applied;
};

ExpectedRecords expect_records(const std::vector<tintwarden_color> &source, uint32_t code) {
    ExpectedRecords expected{source, 0};
    for (tintwarden_color &color : expected.colors) {
        expected.applied += static_cast<size_t>(literal::filter(code, &color));
    }
    return expected;
}

// Accepts the pass when it changed the records, host fields included,
// exactly as the reference did and reported as many.
auto matches(const ExpectedRecords &expected) {
    return [&expected](const tintwarden_color *colors, size_t applied) {
        return applied == expected.applied &&
               memcmp(colors, expected.colors.data(), expected.colors.size() * sizeof(tintwarden_color)) == 0;
    };
}

void bm_empty_call(benchmark::State &state, Input input) {
    int (*volatile call)(const tintwarden_context *, tintwarden_color *) = empty_filter;
    const std::vector<tintwarden_color> &source = records(input, kRecords);
    run(
        state, key("empty", input), source, source.size(),
        [&](tintwarden_color *colors) {
            int sum = 0;
            for (size_t i = 0; i < source.size(); ++i) {
                sum += call(nullptr, &colors[i]);
            }
            return static_cast<size_t>(sum);
        },
        unchecked);
}

void bm_memcpy(benchmark::State &state, Input input, size_t count) {
    const std::vector<tintwarden_color> &source = records(input, count);
    const size_t bytes = count * sizeof(tintwarden_color);
    CopyTarget destination(bytes);
    run(
        state, key("memcpy", input, 0, count), source, count,
        [&](tintwarden_color *colors) {
            unsigned char *target = destination.beside(colors);
            memcpy(target, colors, bytes);
            benchmark::DoNotOptimize(target);
            return size_t{0};
        },
        [&](const tintwarden_color *colors, size_t /*result*/) {
            return memcmp(destination.beside(colors), colors, bytes) == 0;
        });
}

void bm_literal(benchmark::State &state, Input input, uint32_t code) {
    const std::vector<tintwarden_color> &source = records(input, kRecords);
    run(
        state, key("literal", input, code), source, source.size(),
        [&](tintwarden_color *colors) {
            size_t sum = 0;
            for (size_t i = 0; i < source.size(); ++i) {
                sum += static_cast<size_t>(literal::filter(code, &colors[i]));
            }
            return sum;
        },
        unchecked);
}

void bm_filter(benchmark::State &state, Input input, uint32_t code, size_t count) {
    const std::vector<tintwarden_color> &source = records(input, count);
    const ExpectedRecords expected = expect_records(source, code);
    tintwarden_context *handle = make_handle(library, code);
    const double ns = run(
        state, key("filter", input, code, count), source, count,
        [&](tintwarden_color *colors) {
            size_t sum = 0;
            for (size_t i = 0; i < count; ++i) {
                sum += static_cast<size_t>(library.filter(handle, &colors[i]));
            }
            return sum;
        },
        matches(expected));
    library.destroy(handle);
    ratio(state, "x_empty_call", ns, key("empty", input, 0, count));
    inverse_ratio(state, "speedup_vs_literal", key("literal", input, code, count), ns);
}

void bm_filter_colors(benchmark::State &state, Input input, uint32_t code, size_t count) {
    const std::vector<tintwarden_color> &source = records(input, count);
    const ExpectedRecords expected = expect_records(source, code);
    tintwarden_context *handle = make_handle(library, code);
    const double ns = run(
        state, key("filter_colors", input, code, count), source, count,
        [&](tintwarden_color *colors) { return library.filter_colors(handle, colors, count); }, matches(expected),
        true);
    library.destroy(handle);
    ratio(state, "x_memcpy", ns, paired_memcpy(key("filter_colors", input, code, count)));
    inverse_ratio(state, "speedup_vs_filter", key("filter", input, code, count), ns);
}

// ---- Pixels -------------------------------------------------------------------

uint16_t load_sample(const MeasuredLayout &layout, const unsigned char *pixel, size_t channel) {
    const unsigned char *at = pixel + layout.rgb[channel] * layout.sample;
    if (layout.sample == 1) {
        return *at;
    }
    uint16_t value = 0;
    memcpy(&value, at, sizeof value);
    return value;
}

void store_sample(const MeasuredLayout &layout, unsigned char *pixel, size_t channel, uint16_t value) {
    unsigned char *at = pixel + layout.rgb[channel] * layout.sample;
    if (layout.sample == 1) {
        *at = static_cast<unsigned char>(value);
    } else {
        memcpy(at, &value, sizeof value);
    }
}

// The literal reference applied to every pixel of a packed image as the
// header describes it; returns how many pixels it changed.
size_t reference_pixels(const MeasuredLayout &layout, uint32_t code, unsigned char *pixels, size_t count) {
    // 16-bit selective filters decide on the channels rounded to 0 to 255.
    const bool rounded = layout.sample == 2 && code >= 1 && code <= 6;
    size_t applied = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char *pixel = pixels + i * layout.bytes;
        uint16_t rgb[3];
        for (size_t c = 0; c < 3; ++c) {
            rgb[c] = load_sample(layout, pixel, c);
            if (rounded) {
                rgb[c] = static_cast<uint16_t>((rgb[c] + 128U) / 257U);
            }
        }
        tintwarden_color color{0, rgb[0], rgb[1], rgb[2], 0};
        if (literal::filter(code, &color) == 0) {
            continue;
        }
        ++applied;
        if (rounded) {
            store_sample(layout, pixel, (code - 1) % 3, code <= 3 ? 65535 : 0);
        } else {
            store_sample(layout, pixel, 0, color.red);
            store_sample(layout, pixel, 1, color.green);
            store_sample(layout, pixel, 2, color.blue);
        }
    }
    return applied;
}

void bm_memcpy_pixels(benchmark::State &state, const MeasuredLayout *layout, size_t width, size_t height) {
    const std::vector<unsigned char> source = make_pixels(*layout, width, height);
    CopyTarget destination(source.size());
    run(
        state, pixels_key("memcpy", *layout, width, height), source, width * height,
        [&](unsigned char *pixels) {
            unsigned char *target = destination.beside(pixels);
            memcpy(target, pixels, source.size());
            benchmark::DoNotOptimize(target);
            return size_t{0};
        },
        [&](const unsigned char *pixels, size_t /*result*/) {
            return memcmp(destination.beside(pixels), pixels, source.size()) == 0;
        });
}

void bm_filter_pixels(benchmark::State &state, const MeasuredLayout *layout, size_t width, size_t height,
                      uint32_t code) {
    const std::vector<unsigned char> source = make_pixels(*layout, width, height);
    std::vector<unsigned char> expected = source;
    const size_t expected_applied = reference_pixels(*layout, code, expected.data(), width * height);
    tintwarden_context *handle = make_handle(library, code);
    const double ns = run(
        state, pixels_key("filter_pixels", *layout, width, height, code), source, width * height,
        [&](unsigned char *pixels) {
            size_t applied = ~size_t{0};
            const int status =
                library.filter_pixels(handle, layout->code, pixels, width, height, width * layout->bytes, &applied);
            return status == 0 ? applied : ~size_t{0};
        },
        [&](const unsigned char *pixels, size_t applied) {
            return applied == expected_applied && memcmp(pixels, expected.data(), expected.size()) == 0;
        },
        true);
    library.destroy(handle);
    ratio(state, "x_memcpy", ns, paired_memcpy(pixels_key("filter_pixels", *layout, width, height, code)));
}

// ---- Closing tables -------------------------------------------------------------

double get(const std::string &k) {
    const auto found = ns_per_color.find(k);
    return found == ns_per_color.end() ? 0.0 : found->second;
}

std::string fixed(double value, int digits) {
    char text[32];
    (void)snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// Nanoseconds of one benchmark: "wrong" when it failed its check, "-" when
// it did not run.
std::string ns_cell(const std::string &k, int digits) {
    if (wrong.contains(k)) {
        return "wrong";
    }
    const double ns = get(k);
    return ns > 0 ? fixed(ns, digits) : "-";
}

// The ratio of two benchmarks' times, likewise.
std::string ratio_cell(const std::string &numerator, const std::string &denominator, int digits) {
    if (wrong.contains(numerator) || wrong.contains(denominator)) {
        return "wrong";
    }
    const double n = get(numerator), d = get(denominator);
    return n > 0 && d > 0 ? fixed(n / d, digits) : "-";
}

void print_records_summary() {
    bool header = false;
    for (Input input : {Input::random, Input::gradient}) {
        const double empty = get(key("empty", input)), copy = get(key("memcpy", input));
        for (uint32_t code = 0; code <= 8; ++code) {
            const double lit = get(key("literal", input, code)), one = get(key("filter", input, code)),
                         all = get(key("filter_colors", input, code));
            if (one == 0 || all == 0 || empty == 0 || copy == 0 || lit == 0) {
                continue;
            }
            if (!header) {
                header = true;
                printf("\nOne call and records, %zu records (ns per record):\n\n"
                       "| input | code | literal ns | filter ns | x empty call | x faster than literal | "
                       "filter_colors ns | x memcpy | x faster than filter |\n|---|---|---|---|---|---|---|---|---|\n",
                       kRecords);
            }
            printf("| %s | %u | %.2f | %.2f | %.2f | %.1f | %.3f | %.2f | %.1f |\n", input_name(input), code, lit, one,
                   one / empty, lit / one, all, all / get(paired_memcpy(key("filter_colors", input, code))),
                   one / all);
        }
        if (header && empty > 0 && copy > 0) {
            printf("| %s | baselines | empty call %.2f ns | memcpy %.3f ns per record |||||||\n", input_name(input),
                   empty, copy);
        }
    }
}

void print_cached_records_summary() {
    const Input input = Input::random;
    const size_t count = kCachedRecords;
    bool header = false;
    for (uint32_t code = 1; code <= 8; ++code) {
        const std::string one = key("filter", input, code, count), all = key("filter_colors", input, code, count);
        if (get(one) == 0 && get(all) == 0 && !wrong.contains(one) && !wrong.contains(all)) {
            continue;
        }
        if (!header) {
            header = true;
            printf("\nRecords, %zu random records (ns per record):\n\n"
                   "| code | filter ns | filter_colors ns | x memcpy | x faster than the per-call loop |\n"
                   "|---|---|---|---|---|\n",
                   count);
        }
        printf("| %u | %s | %s | %s | %s |\n", code, ns_cell(one, 2).c_str(), ns_cell(all, 3).c_str(),
               ratio_cell(all, paired_memcpy(all), 2).c_str(), ratio_cell(one, all, 1).c_str());
    }
    if (header) {
        printf("| baseline | memcpy %s ns per record ||||\n", ns_cell(key("memcpy", input, 0, count), 3).c_str());
    }
}

// The images of the pixel suite, in the order they run.
struct Image {
    const MeasuredLayout *layout;
    size_t width, height;
};

std::vector<Image> images() {
    std::vector<Image> list(kMeasuredLayouts.size());
    std::transform(kMeasuredLayouts.begin(), kMeasuredLayouts.end(), list.begin(),
                   [](const MeasuredLayout &layout) { return Image{&layout, kWideWidth, kWideHeight}; });
    static_assert(kMeasuredLayouts[1].code == TINTWARDEN_PIXELS_RGBA8);
    list.push_back({&kMeasuredLayouts[1], kSmallSide, kSmallSide});
    return list;
}

bool ran(const Image &image) {
    for (uint32_t code = 0; code <= 8; ++code) {
        const std::string k = pixels_key(code == 0 ? "memcpy" : "filter_pixels", *image.layout, image.width,
                                         image.height, code);
        if (get(k) > 0 || wrong.contains(k)) {
            return true;
        }
    }
    return false;
}

void print_pixels_summary() {
    bool header = false;
    for (const Image &image : images()) {
        if (!ran(image)) {
            continue;
        }
        if (!header) {
            header = true;
            printf("\nPixels, random samples (ns per pixel):\n\n"
                   "| layout | image | memcpy | code 1 | code 2 | code 3 | code 4 | code 5 | code 6 | code 7 | "
                   "code 8 |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
        }
        printf("| %s | %s | %s |", image.layout->name, image_name(image.width, image.height).c_str(),
               ns_cell(pixels_key("memcpy", *image.layout, image.width, image.height), 3).c_str());
        for (uint32_t code = 1; code <= 8; ++code) {
            printf(" %s |",
                   ns_cell(pixels_key("filter_pixels", *image.layout, image.width, image.height, code), 3).c_str());
        }
        printf("\n");
    }
}

// Every ratio by filter code, random input unless named, for the README.
void print_ratios() {
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    auto row = [&rows](const std::string &label, auto cell) {
        std::vector<std::string> cells;
        bool any = false;
        for (uint32_t code = 1; code <= 8; ++code) {
            cells.push_back(cell(code));
            any = any || cells.back() != "-";
        }
        if (any) {
            rows.emplace_back(label, std::move(cells));
        }
    };
    for (Input input : {Input::random, Input::gradient}) {
        const std::string on = input == Input::random ? "" : ", gradient";
        row("`tintwarden_filter`" + on + ": x empty call", [input](uint32_t code) {
            return ratio_cell(key("filter", input, code), key("empty", input), 2);
        });
        row("`tintwarden_filter`" + on + ": x faster than literal", [input](uint32_t code) {
            return ratio_cell(key("literal", input, code), key("filter", input, code), 1);
        });
        row("`tintwarden_filter_colors`, 1M records" + on + ": x memcpy", [input](uint32_t code) {
            return ratio_cell(key("filter_colors", input, code), paired_memcpy(key("filter_colors", input, code)), 2);
        });
        row("`tintwarden_filter_colors`, 1M records" + on + ": x faster than the per-call loop",
            [input](uint32_t code) {
                return ratio_cell(key("filter", input, code), key("filter_colors", input, code), 1);
            });
    }
    row("`tintwarden_filter_colors`, 16K records: x memcpy", [](uint32_t code) {
        const std::string all = key("filter_colors", Input::random, code, kCachedRecords);
        return ratio_cell(all, paired_memcpy(all), 2);
    });
    row("`tintwarden_filter_colors`, 16K records: x faster than the per-call loop", [](uint32_t code) {
        return ratio_cell(key("filter", Input::random, code, kCachedRecords),
                          key("filter_colors", Input::random, code, kCachedRecords), 1);
    });
    for (const Image &image : images()) {
        row("`tintwarden_filter_pixels`, " + std::string(image.layout->name) + " " +
                image_name(image.width, image.height) + ": x memcpy",
            [&image](uint32_t code) {
                const std::string k = pixels_key("filter_pixels", *image.layout, image.width, image.height, code);
                return ratio_cell(k, paired_memcpy(k), 2);
            });
    }
    if (rows.empty()) {
        return;
    }
    printf("\nRatios by filter code (best of a fixed number of passes; x memcpy and x empty call: "
           "lower is faster; x faster: higher is faster):\n\n"
           "| ratio | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const auto &[label, cells] : rows) {
        printf("| %s |", label.c_str());
        for (const std::string &cell : cells) {
            printf(" %s |", cell.c_str());
        }
        printf("\n");
    }
}

#if defined(__clang__)
constexpr const char *kCompiler = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char *kCompiler = "g++ " __VERSION__;
#else
constexpr const char *kCompiler = "an unknown compiler";
#endif

void print_machine() {
    std::string model = "unknown CPU";
    if (FILE *cpuinfo = fopen("/proc/cpuinfo", "r")) {
        char line[256];
        while (fgets(line, sizeof line, cpuinfo) != nullptr) {
            const char *colon = strchr(line, ':');
            if (strncmp(line, "model name", 10) == 0 && colon != nullptr) {
                model.assign(colon + 1 + strspn(colon + 1, " \t"));
                model.erase(model.find_last_not_of(" \n") + 1);
                break;
            }
        }
        (void)fclose(cpuinfo);
    }
    const benchmark::CPUInfo &cpu = benchmark::CPUInfo::Get();
    printf("\nMachine: %s, %d CPUs", model.c_str(), cpu.num_cpus);
    for (const benchmark::CPUInfo::CacheInfo &cache : cpu.caches) {
        printf(", L%d %s %d KiB", cache.level, cache.type.c_str(), cache.size / 1024);
        if (cache.num_sharing > 1) {
            printf(" (shared by %d)", cache.num_sharing);
        }
    }
    printf(". Benchmark built with %s.\n", kCompiler);
}

// Registers a benchmark of a fixed number of passes, timed by run().
template <typename... Args>
void add(const std::string &name, benchmark::IterationCount passes, Args &&...args) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)->UseManualTime()->Iterations(passes);
}

}  // namespace

int main(int argc, char **argv) {
    const char *path = TINTWARDEN_LIBRARY_PATH;
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "--library") == 0) {
            path = argv[i + 1];
            for (int j = i; j + 2 < argc; ++j) {
                argv[j] = argv[j + 2];
            }
            argc -= 2;
            break;
        }
    }
    library = load_library(path);

    // One call and records, a million of each input.
    for (Input input : {Input::random, Input::gradient}) {
        const std::string suffix = std::string("/") + input_name(input);
        add("baseline_empty_call" + suffix, kPasses, bm_empty_call, input);
        add("baseline_memcpy" + suffix, kPasses, bm_memcpy, input, kRecords);
        for (uint32_t code = 0; code <= 8; ++code) {
            const std::string name = suffix + "/code:" + std::to_string(code);
            add("literal_reference" + name, kPasses, bm_literal, input, code);
            add("tintwarden_filter" + name, kPasses, bm_filter, input, code, kRecords);
            add("tintwarden_filter_colors" + name, kPasses, bm_filter_colors, input, code, kRecords);
        }
    }

    // Records that stay in cache.
    const std::string cached = std::string("/") + input_name(Input::random) + count_name(kCachedRecords);
    add("baseline_memcpy" + cached, kCachedPasses, bm_memcpy, Input::random, kCachedRecords);
    for (uint32_t code = 1; code <= 8; ++code) {
        const std::string name = cached + "/code:" + std::to_string(code);
        add("tintwarden_filter" + name, kCachedPasses, bm_filter, Input::random, code, kCachedRecords);
        add("tintwarden_filter_colors" + name, kCachedPasses, bm_filter_colors, Input::random, code, kCachedRecords);
    }

    // Pixels, each image beside memcpy of its bytes.
    for (const Image &image : images()) {
        const std::string suffix = std::string("/") + image.layout->name + "/" + image_name(image.width, image.height);
        const benchmark::IterationCount passes = image.width == kSmallSide ? kCachedPasses : kPasses;
        add("baseline_memcpy" + suffix, passes, bm_memcpy_pixels, image.layout, image.width, image.height);
        for (uint32_t code = 1; code <= 8; ++code) {
            add("tintwarden_filter_pixels" + suffix + "/code:" + std::to_string(code), passes, bm_filter_pixels,
                image.layout, image.width, image.height, code);
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_records_summary();
    print_cached_records_summary();
    print_pixels_summary();
    print_ratios();
    if (!ns_per_color.empty() || !wrong.empty()) {
        print_machine();
    }
    if (!wrong.empty()) {
        (void)fprintf(stderr, "\nOutput differing from the literal reference in %zu benchmarks:\n", wrong.size());
        for (const std::string &name : wrong) {
            (void)fprintf(stderr, "  %s\n", name.c_str());
        }
        return 1;
    }
    return 0;
}
