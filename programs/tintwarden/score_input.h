// What score, check and report share: reading their input (an image, the
// built-in sample or a list of colours) into a palette, and scoring the
// library's filters on it.
#ifndef TINTWARDEN_SCORE_INPUT_H
#define TINTWARDEN_SCORE_INPUT_H

#include <stdint.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tintwarden/sim/color.h>
#include <tintwarden/sim/palette.h>
#include <tintwarden/sim/score.h>

#include "commands.h"
#include "recolor.h"

namespace tintwarden::cli {

// The report's pictures are at most this many pixels on a side.
inline constexpr uint32_t kPictureSide = 512;

// The name the report gives its default input, the built-in sample.
inline constexpr std::string_view kSampleName = "sample";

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

// The image at most kPictureSide pixels on a side, 8-bit RGB or RGBA.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    sim::PixelLayout layout = sim::PixelLayout::rgb8;
    std::vector<uint8_t> pixels;
};

struct ScoreInput {
    // As given: the image's file name ("-" for standard input), "sample",
    // the --colors lists joined by spaces, or the --colors-file name.
    std::string name;
    bool is_image = false;
    uint32_t width = 0;
    uint32_t height = 0;
    // The image's 64 main colours, or the listed colours (distinct, in the
    // order first given).
    std::vector<sim::PaletteColor> palette;
    // With pictures asked for and an image read.
    std::optional<Picture> picture;
};

// Reads the input that options name; with pictures, also makes the
// picture of an image.  On failure, says why on console.err and returns
// nothing.
std::optional<ScoreInput> read_score_input(const Options &options, const Console &console, bool pictures,
                                           Timings &timings);

// The library's nine filters, code 0 to 8 in order, each applied to a
// record of the 8-bit colour through its own handle.
class LibraryFilters {
public:
    // Empty when memory ran out.
    static std::optional<LibraryFilters> create();

    const std::vector<sim::Filter> &filters() const { return filters_; }
    const std::vector<std::string> &names() const { return names_; }
    const tintwarden_context *handle(size_t code) const { return handles_[code].get(); }

private:
    LibraryFilters() = default;
    std::vector<Handle> handles_;
    std::vector<sim::Filter> filters_;
    std::vector<std::string> names_;
};

// The name of the daltonization reference in every output.
inline constexpr std::string_view kReferenceName = "daltonize";

sim::ScoreSettings score_settings(const Options &options);

// Scores filters on input's palette; false, with a message on console.err,
// only when memory ran out.
bool score_input(const ScoreInput &input, const LibraryFilters &filters, const Options &options,
                 const Console &console, sim::Score &score);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_SCORE_INPUT_H
