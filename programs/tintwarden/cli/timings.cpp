/*
 * Turns the nanoseconds summed per phase into one line on the given stream. The environment is
 * read once, at construction, and of the code here only print heeds it: time and add keep counting
 * either way. Phases are listed in three groups, so that times summed over threads stand apart
 * from the elapsed times before and after them.
 */
#include "cli/timings.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace tintwarden::cli {

namespace {

// In the order of Phase's enumerators, since print uses a phase's value as the index both here and
// in nanoseconds_.
constexpr std::array<std::string_view, kPhases> kPhaseNames{"decode", "convert", "palette",  "downscale", "score",
                                                             "pictures", "simulate", "encode", "page",      "write"};

}  // namespace

Timings::Timings() {
    const char *setting = getenv("TINTWARDEN_TIMING");
    enabled_ = setting != nullptr && *setting != '\0' && strcmp(setting, "0") != 0;
}

void Timings::print(FILE *err) const {
    if (!enabled_) {
        return;
    }
    // "name 1.234 s" for a phase that took any time, else "".
    const auto figure = [this](Phase phase) {
        const auto p = static_cast<size_t>(phase);
        const int64_t nanoseconds = nanoseconds_[p].load();
        std::array<char, 64> text{};
        (void)snprintf(text.data(), text.size(), "%.*s %.3f s", static_cast<int>(kPhaseNames[p].size()),
                       kPhaseNames[p].data(), static_cast<double>(nanoseconds) / 1e9);
        // Tested on the raw count, not the rounded figure: 400000 ns still shows, as 0.000 s.
        return nanoseconds > 0 ? std::string(text.data()) : std::string();
    };
    const auto listed = [&figure](std::initializer_list<Phase> phases) {
        std::string list;
        for (const Phase phase : phases) {
            const std::string text = figure(phase);
            // An empty figure brings no comma, so a phase that took no time leaves no gap.
            list += list.empty() || text.empty() ? text : ", " + text;
        }
        return list;
    };
    std::string line = listed({Phase::decode, Phase::convert, Phase::palette, Phase::downscale, Phase::score,
                               Phase::pictures});
    const std::string threaded = listed({Phase::simulate, Phase::encode});
    if (!threaded.empty()) {
        line += " (summed over threads: " + threaded + ")";
    }
    const std::string last = listed({Phase::page, Phase::write});
    line += line.empty() || last.empty() ? last : ", " + last;
    (void)fprintf(err, "tintwarden: timing: %s\n", line.c_str());
}

}  // namespace tintwarden::cli
