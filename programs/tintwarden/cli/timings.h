// A profiler of the score and report commands' phases.
#ifndef TINTWARDEN_CLI_TIMINGS_H
#define TINTWARDEN_CLI_TIMINGS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <array>
#include <atomic>
#include <chrono>
#include <type_traits>

namespace tintwarden::cli {

// Where the time goes, shown on standard error when the environment
// variable TINTWARDEN_TIMING is set (to anything but empty or 0).  The
// report makes its pictures on several threads: pictures is the time that
// took, simulate (the filters and the simulation) and encode the time
// each took summed over the threads.
enum class Phase : uint8_t { decode, convert, palette, downscale, score, pictures, simulate, encode, page, write };
inline constexpr size_t kPhases = 10;

class Timings {
public:
    Timings();
    bool enabled() const { return enabled_; }

    // Runs work, adding its time to phase, and returns what it returns.
    template <class Work>
    auto time(Phase phase, Work &&work) {
        const auto start = std::chrono::steady_clock::now();
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            add(phase, std::chrono::steady_clock::now() - start);
        } else {
            auto result = work();
            add(phase, std::chrono::steady_clock::now() - start);
            return result;
        }
    }
    // May be called from several threads at once.
    void add(Phase phase, std::chrono::steady_clock::duration elapsed) {
        nanoseconds_[static_cast<size_t>(phase)].fetch_add(
            std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(), std::memory_order_relaxed);
    }
    // One line, "tintwarden: timing: decode 1.234 s, ...", of the phases
    // that took any time, the summed ones in parentheses after pictures;
    // nothing unless enabled.
    void print(FILE *err) const;

private:
    bool enabled_;
    std::array<std::atomic<int64_t>, kPhases> nanoseconds_{};
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_TIMINGS_H
