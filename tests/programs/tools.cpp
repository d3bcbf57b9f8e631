/*
 * Helpers for tests that work with outside programs: they build an ICC profile in memory, run a
 * command with its standard streams redirected to files, and turn fixture images into PNM files
 * and back. The functions share no state, so a test can chain them by path, writing an image,
 * running a tool on it and reading the result.
 */
#include "tools.h"

#include <ctype.h>
#include <fcntl.h>
#include <lcms2.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>


using namespace std::string_literals;

namespace {

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

}  // namespace

std::string p3_profile(size_t padding) {
    // Order is gamma, a, b, c, d for lcms2's type 4: (a*x + b)^gamma from d upwards and c*x below.
    // An input of 1 gives (1/1.055 + 0.055/1.055)^2.4 = 1.
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    // The profile keeps its own copy of the curve, and all three channels point at this one, so it
    // is freed once.
    cmsFreeToneCurve(curve);
    if (padding > 0) {
        cmsMLU *text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", std::string(padding, 'x').c_str());
        cmsWriteTag(profile.get(), cmsSigCharTargetTag, text);
        cmsMLUfree(text);
    }
    cmsUInt32Number size = 0;
    // With no buffer this call just reports the size needed; the second one fills the string.
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}


// Gives the exit status, or -1 if the tool could not be started or did not exit normally, as when
// a signal kills it. An empty in leaves standard input inherited; an empty out discards the
// output.
int run_tool(std::vector<std::string> args, const std::string &in, const std::string &out) {
    // The extra element stays null and ends the list; the others point into args, which must
    // outlive the spawn.
    std::vector<char *> argv(args.size() + 1, nullptr);
    std::ranges::transform(args, argv.begin(), [](std::string &arg) { return arg.data(); });
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (!in.empty()) {
        posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&files, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Samples must fit in 8 bits, and an image that is not grey must have three per pixel, as the P6
// header promises.
void write_pnm(const std::string &path, const fixture::Image &image) {
    const bool grey = image.color_type == fixture::kGrey;
    std::string bytes = (grey ? "P5\n"s : "P6\n"s) + std::to_string(image.width) + " " + std::to_string(image.height) +
                        "\n255\n";
    for (const uint16_t sample : image.samples) {
        bytes += static_cast<char>(sample);
    }
    fixture::write_file(path, bytes);
}

fixture::Image read_pnm(const std::string &path) {
    const std::string bytes = fixture::read_file(path);
    fixture::Image image;
    size_t at = 0;
    const auto number = [&] {
        while (at < bytes.size() && isspace(static_cast<unsigned char>(bytes[at])) != 0) {
            ++at;
        }
        size_t value = 0;
        while (at < bytes.size() && isdigit(static_cast<unsigned char>(bytes[at])) != 0) {
            value = value * 10 + static_cast<size_t>(bytes[at++] - '0');
        }
        return value;
    };
    if (bytes.starts_with("P7")) {
        // WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE lines, then ENDHDR.
        const auto field = [&](const std::string &name) {
            // Lands just past the name and its space. Each search starts from the top, so the
            // order of the header lines does not matter.
            at = bytes.find("\n" + name + " ") + name.size() + 2;
            return number();
        };
        image.width = static_cast<uint32_t>(field("WIDTH"));
        image.height = static_cast<uint32_t>(field("HEIGHT"));
        image.color_type = field("DEPTH") == 4 ? fixture::kRgba : fixture::kRgb;
        at = bytes.find("ENDHDR\n") + 7;
    } else {
        const bool grey = bytes.substr(0, 2) == "P5";
        at = 2;
        image.width = static_cast<uint32_t>(number());
        image.height = static_cast<uint32_t>(number());
        (void)number();
        // Skips exactly one whitespace byte, since a pixel byte may itself look like whitespace.
        // In "P6\n4 3\n255\n" the third number stops at 10, so samples start at 11.
        ++at;
        image.color_type = grey ? fixture::kGrey : fixture::kRgb;
    }
    for (; at < bytes.size(); ++at) {
        // Without the unsigned cast a byte such as 0xff could be sign-extended instead of giving
        // 255.
        image.samples.push_back(static_cast<uint8_t>(bytes[at]));
    }
    return image;
}

