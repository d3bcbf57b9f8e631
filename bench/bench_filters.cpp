// Times the library as a dlopen host calls it, beside its baselines in the
// same run: the literal rule-by-rule reference, an empty call through a
// function pointer (the floor of one call) and memcpy of the same records
// (the ceiling for an array).  Ratios to the baselines are reported as
// counters and, at the end, as one table.
//
//   tintwarden_bench [--library PATH] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <stdio.h>
#include <string.h>
#include <string>

#include "literal_reference.h"
#include "workload.h"

namespace {

Library library;

const char *input_name(Input input) { return input == Input::random ? "random" : "gradient"; }

// Nanoseconds per colour of each finished benchmark, by name.
std::map<std::string, double> ns_per_color;

std::string key(const char *what, Input input, uint32_t code = 0) {
    return std::string(what) + "/" + input_name(input) + "/" + std::to_string(code);
}

// Every benchmark makes this many passes over the million records.  A fixed
// count keeps a pass that does nothing from running without end, and the
// best pass stands for the run: on a shared machine the others measure
// interruptions.
constexpr benchmark::IterationCount kPasses = 30;

// Runs pass over a fresh copy of the input for every iteration, timing only
// pass, and records its best nanoseconds per colour under name.
template <typename Pass>
double run(benchmark::State &state, const std::string &name, Input input, Pass &&pass) {
    static const std::map<Input, std::vector<tintwarden_color>> inputs = {
        {Input::random, make_input(Input::random)}, {Input::gradient, make_input(Input::gradient)}};
    const std::vector<tintwarden_color> &source = inputs.at(input);
    std::vector<tintwarden_color> work(source.size());
    double best_ns = 0;
    for (auto _ : state) {
        memcpy(work.data(), source.data(), source.size() * sizeof source[0]);
        const auto start = std::chrono::steady_clock::now();
        pass(work.data(), work.size());
        const auto stop = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
        state.SetIterationTime(ns * 1e-9);
        best_ns = best_ns == 0 || ns < best_ns ? ns : best_ns;
    }
    const double per_color = best_ns / static_cast<double>(source.size());
    ns_per_color[name] = per_color;
    state.counters["best_ns_per_color"] = per_color;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
    return per_color;
}

void ratio(benchmark::State &state, const char *counter, double numerator, const std::string &denominator) {
    const auto found = ns_per_color.find(denominator);
    if (found != ns_per_color.end() && found->second > 0) {
        state.counters[counter] = numerator / found->second;
    }
}

void inverse_ratio(benchmark::State &state, const char *counter, const std::string &numerator, double denominator) {
    const auto found = ns_per_color.find(numerator);
    if (found != ns_per_color.end() && denominator > 0) {
        state.counters[counter] = found->second / denominator;
    }
}

void bm_empty_call(benchmark::State &state, Input input) {
    int (*volatile call)(const tintwarden_context *, tintwarden_color *) = empty_filter;
    run(state, key("empty", input), input, [&](tintwarden_color *colors, size_t count) {
        int sum = 0;
        for (size_t i = 0; i < count; ++i) {
            sum += call(nullptr, &colors[i]);
        }
        benchmark::DoNotOptimize(sum);
    });
}

void bm_memcpy(benchmark::State &state, Input input) {
    std::vector<tintwarden_color> destination(kRecords);
    run(state, key("memcpy", input), input, [&](tintwarden_color *colors, size_t count) {
        memcpy(destination.data(), colors, count * sizeof *colors);
        benchmark::DoNotOptimize(destination.data());
    });
}

void bm_literal(benchmark::State &state, Input input, uint32_t code) {
    run(state, key("literal", input, code), input, [&](tintwarden_color *colors, size_t count) {
        int sum = 0;
        for (size_t i = 0; i < count; ++i) {
            sum += literal::filter(code, &colors[i]);
        }
        benchmark::DoNotOptimize(sum);
    });
}

void bm_filter(benchmark::State &state, Input input, uint32_t code) {
    tintwarden_context *handle = make_handle(library, code);
    const double ns = run(state, key("filter", input, code), input, [&](tintwarden_color *colors, size_t count) {
        int sum = 0;
        for (size_t i = 0; i < count; ++i) {
            sum += library.filter(handle, &colors[i]);
        }
        benchmark::DoNotOptimize(sum);
    });
    library.destroy(handle);
    ratio(state, "x_empty_call", ns, key("empty", input));
    inverse_ratio(state, "speedup_vs_literal", key("literal", input, code), ns);
}

void bm_filter_colors(benchmark::State &state, Input input, uint32_t code) {
    tintwarden_context *handle = make_handle(library, code);
    const double ns = run(state, key("filter_colors", input, code), input, [&](tintwarden_color *colors, size_t count) {
        benchmark::DoNotOptimize(library.filter_colors(handle, colors, count));
    });
    library.destroy(handle);
    ratio(state, "x_memcpy", ns, key("memcpy", input));
    inverse_ratio(state, "speedup_vs_filter", key("filter", input, code), ns);
}

void print_summary() {
    auto get = [](const std::string &k) {
        const auto found = ns_per_color.find(k);
        return found == ns_per_color.end() ? 0.0 : found->second;
    };
    printf("\n| input | code | literal ns | filter ns | x empty call | x faster than literal | filter_colors ns | "
           "x memcpy | x faster than filter |\n|---|---|---|---|---|---|---|---|---|\n");
    for (Input input : {Input::random, Input::gradient}) {
        const double empty = get(key("empty", input)), copy = get(key("memcpy", input));
        for (uint32_t code = 0; code <= 8; ++code) {
            const double lit = get(key("literal", input, code)), one = get(key("filter", input, code)),
                         all = get(key("filter_colors", input, code));
            if (one == 0 || all == 0 || empty == 0 || copy == 0 || lit == 0) {
                continue;
            }
            printf("| %s | %u | %.2f | %.2f | %.2f | %.1f | %.3f | %.2f | %.1f |\n", input_name(input), code, lit, one,
                   one / empty, lit / one, all, all / copy, one / all);
        }
        if (empty > 0 && copy > 0) {
            printf("| %s | baselines | empty call %.2f ns | memcpy %.3f ns per record |||||||\n", input_name(input),
                   empty, copy);
        }
    }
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

    for (Input input : {Input::random, Input::gradient}) {
        const std::string suffix = std::string("/") + input_name(input);
        benchmark::RegisterBenchmark(("baseline_empty_call" + suffix).c_str(), bm_empty_call, input)->UseManualTime()->Iterations(kPasses);
        benchmark::RegisterBenchmark(("baseline_memcpy" + suffix).c_str(), bm_memcpy, input)->UseManualTime()->Iterations(kPasses);
        for (uint32_t code = 0; code <= 8; ++code) {
            const std::string name = suffix + "/code:" + std::to_string(code);
            benchmark::RegisterBenchmark(("literal_reference" + name).c_str(), bm_literal, input, code)
                ->UseManualTime()
                ->Iterations(kPasses);
            benchmark::RegisterBenchmark(("tintwarden_filter" + name).c_str(), bm_filter, input, code)
                ->UseManualTime()->Iterations(kPasses);
            benchmark::RegisterBenchmark(("tintwarden_filter_colors" + name).c_str(), bm_filter_colors, input, code)
                ->UseManualTime()->Iterations(kPasses);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
