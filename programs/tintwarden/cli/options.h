// The command line, read in one place into one struct.
#ifndef TINTWARDEN_CLI_OPTIONS_H
#define TINTWARDEN_CLI_OPTIONS_H

#include <stdint.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/palette.h>
#include <tintwarden/sim/score.h>
#include <tintwarden/sim/simulation.h>

namespace tintwarden::cli {

enum class Command { none, filters, color, image, sample, simulate, adapt, score, check, report };

inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;
// report without -o.
inline constexpr std::string_view kDefaultReportName = "tintwarden-report.html";
// zlib's level 2: for photos about five times as fast to write as libpng's
// default of 6, in files some 15% larger.
inline constexpr int kDefaultLevel = 2;
// The JPEG quality written unless --quality says.
inline constexpr int kDefaultQuality = 90;
// adapt's .cube grid without --cube-size.
inline constexpr unsigned kDefaultCubeSize = 33;
// The most files image and simulate write at once.
inline constexpr unsigned kMaxJobs = 1024;

// The image formats an output's name may ask for by its extension.
enum class ImageFormat { png, jpeg, webp, gif, tiff, bmp };

struct Options {
    Command command = Command::none;
    bool help = false;
    bool version = false;
    uint32_t filter = 0;
    // color: the colour arguments; image, simulate: the input files;
    // score, check, report: the image, if any.
    std::vector<std::string> operands;
    // image and simulate IN OUT, sample OUT, report -o: the output file.
    std::string output;
    // image and simulate -o DIR: the folder that takes every output.
    std::string output_dir;
    bool json = false;
    bool strip = false;
    double strength = 1.0;
    // simulate: whose vision; simulate, score, check and report: by which
    // model, how strongly (0 to 1).
    sim::Viewer viewer = sim::Viewer::protan;
    // adapt: the viewers one map serves, one or all three.
    std::vector<sim::Viewer> viewers;
    sim::Model model = sim::Model::machado;
    double severity = 1.0;
    // score, check, report: each --colors as given (checked to hold 8-bit
    // colours), --colors-file, and the colour differences (CIEDE2000) at
    // which a pair is distinct in normal vision, and confused and weak as
    // simulated.
    std::vector<std::string> color_lists;
    std::string colors_file;
    double distinct = sim::ScoreSettings{}.distinct;
    double confused = sim::ScoreSettings{}.confused;
    double weak = sim::ScoreSettings{}.weak;
    // The least share of an image's pixels (0 to 1) that a colour must
    // cover to count, and the least gain (0 to 1) a recommended filter has.
    double min_share = sim::PaletteSettings{}.min_share;
    double min_gain = sim::ScoreSettings{}.min_gain;
    // The most CIEDE2000 a recommended filter moves the colours on average.
    double max_cost = sim::ScoreSettings{}.max_cost;
    // check: the best band (confused or weak) that still fails.
    sim::Band fail_on = sim::Band::confused;
    // check --fix: print the palette adapted for all three viewers too.
    bool fix = false;
    // adapt --cube: where the map goes as a .cube file, and its grid size.
    std::string cube;
    unsigned cube_size = kDefaultCubeSize;
    unsigned jobs = 0;  // 0: as many as the threads allow
    // The threads that work on images at once, shared by the files done
    // at once; 0: one per core.
    unsigned threads = 0;
    uint64_t max_pixels = kDefaultMaxPixels;
    int level = kDefaultLevel;
    // image, simulate: --format, which outranks the output's extension.
    std::optional<ImageFormat> format;
    int quality = kDefaultQuality;
};

struct ParsedOptions {
    Options options;
    // Empty when the command line was good, else one line saying what is
    // wrong with it.
    std::string error;
};

// Reads the arguments after the program's name.  Options may stand before
// or after the other arguments; "--" ends them.  With --help or --version
// the command's own arguments are not checked; the command's name and
// whether each option applies to it still are.
ParsedOptions parse_options(std::span<const std::string_view> args);

// The format path asks for by its extension, in any case; nullopt for an
// extension of none of them, or none.
std::optional<ImageFormat> format_for_name(std::string_view path);

// Where -o DIR writes input: DIR and the input's own file name.
std::string output_in_folder(std::string_view folder, std::string_view input);

// The name of a command as typed.
std::string_view command_name(Command command);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_OPTIONS_H
