/*
 * Converts rows of RGB pixels to sRGB in place with Little CMS, from an ICC profile or from a file
 * gamma and chromaticities. Both factories check their input, open or build a source profile
 * inside a fresh State and pass it to make, which creates the transform and tests whether the
 * conversion changes anything. convert_row then follows the byte or float path that make recorded
 * in the State. is_srgb stands apart: it compares a gamma and chromaticities with sRGB's without
 * using Little CMS.
 */
#include <tintwarden/sim/conversion.h>

#include <lcms2.h>

#include "samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace tintwarden::sim {

namespace {

constexpr double kGammaTolerance = 0.02;            // relative, on the file gamma
constexpr double kChromaticityTolerance = 0.005;    // absolute, on each coordinate
constexpr double kIdentityTolerance = 0.25 / 255.0;  // a quarter of an 8-bit step

bool near(double value, double target, double tolerance) { return std::fabs(value - target) <= tolerance; }

struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
    void operator()(cmsToneCurve *curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// Serves the byte path alone: make sends 16-bit layouts through floats, so they never need a
// format here.
cmsUInt32Number format_of(PixelLayout layout) { return has_alpha(layout) ? TYPE_RGBA_8 : TYPE_RGB_8; }

// Signatures as plain numbers.  A profile's own may hold any 32 bits,
// which Little CMS's enum types cannot in C++, so they are read from the
// header's bytes, not through its functions.
constexpr uint32_t signature(auto value) { return static_cast<uint32_t>(value); }

// ICC headers are big-endian: the bytes 52 47 42 20 in hex, "RGB ", give 0x52474220. The caller
// must make sure that four bytes exist at the offset.
uint32_t header_word(std::span<const uint8_t> profile, size_t offset) {
    return (uint32_t{profile[offset]} << 24) | (uint32_t{profile[offset + 1]} << 16) |
           (uint32_t{profile[offset + 2]} << 8) | profile[offset + 3];
}
constexpr size_t kDeviceClassOffset = 12;
constexpr size_t kColourSpaceOffset = 16;

// Names a colour space for an error message. Spaces without a case use their signature, so "HSV "
// becomes "HSV"; a signature with no printable character gets the fallback text.
std::string colour_space_name(uint32_t space) {
    switch (space) {
        case signature(cmsSigGrayData):
            return "grey";
        case signature(cmsSigCmykData):
            return "CMYK";
        case signature(cmsSigCmyData):
            return "CMY";
        case signature(cmsSigLabData):
            return "Lab";
        case signature(cmsSigXYZData):
            return "XYZ";
        default:
            break;
    }
    // The four characters of the signature, spaces dropped.
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((space >> shift) & 0xff);
        // Bytes of 128 and above are dropped whether char is signed or not: as negative values
        // they fail the first test, as positive ones the second.
        if (c > ' ' && c < 127) {
            name.push_back(c);
        }
    }
    return name.empty() ? "an unknown colour space" : name;
}

// y must be above zero because going from xyY to XYZ divides by it, and x + y may not pass 1
// because z, the remainder, would be negative.
bool valid_chromaticity(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && x >= 0 && y > 0 && x + y <= 1;
}

}  // namespace

// A value that is absent counts as agreeing with sRGB, so with neither given the answer is true.
// Given values must all be within tolerance.
bool is_srgb(std::optional<double> file_gamma, const std::optional<Chromaticities> &chromaticities) {
    if (file_gamma && !near(*file_gamma, kSrgbFileGamma, kGammaTolerance * kSrgbFileGamma)) {
        return false;
    }
    if (chromaticities) {
        const Chromaticities &c = *chromaticities;
        const Chromaticities &s = kSrgbChromaticities;
        const double pairs[][2] = {{c.white_x, s.white_x}, {c.white_y, s.white_y}, {c.red_x, s.red_x},
                                   {c.red_y, s.red_y},     {c.green_x, s.green_x}, {c.green_y, s.green_y},
                                   {c.blue_x, s.blue_x},   {c.blue_y, s.blue_y}};
        return std::all_of(std::begin(pairs), std::end(pairs),
                           [](const double(&pair)[2]) { return near(pair[0], pair[1], kChromaticityTolerance); });
    }
    return true;
}

// A Little CMS context of its own, whose error messages land here rather
// than in a global handler, and the transform made in it.
struct SrgbConverter::State {
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;
    // The transform takes floats, RGB only, rather than the row's layout.
    bool floats = false;
    // The first error Little CMS reported.
    char message[256] = {};

    // Null when memory ran out.
    static std::unique_ptr<State, StateDeleter> create() {
        // A failed allocation gives null here instead of an exception. If the context then fails,
        // the unique_ptr still frees the State, and its deleter skips the handles that are null.
        std::unique_ptr<State, StateDeleter> state(new (std::nothrow) State);
        if (state == nullptr || (state->context = cmsCreateContext(nullptr, state.get())) == nullptr) {
            return nullptr;
        }
        cmsSetLogErrorHandlerTHR(state->context, &State::log);
        return state;
    }

    // Little CMS passes back just the context, so the State is found through the user data that
    // create registered; the State must therefore stay at one address. A text longer than 255
    // characters is cut.
    static void log(cmsContext context, cmsUInt32Number /*code*/, const char *text) {
        auto *state = static_cast<State *>(cmsGetContextUserData(context));
        if (state != nullptr && state->message[0] == '\0' && text != nullptr) {
            (void)std::snprintf(state->message, sizeof state->message, "%s", text);
        }
    }

    // Adds the library's message in brackets when there is one; otherwise the result is what
    // alone.
    std::string reason(const char *what) const {
        std::string text = what;
        if (message[0] != '\0') {
            text += " (";
            text += message;
            text += ")";
        }
        return text;
    }
};

// The transform goes before the context it was made in. Either may be null when construction
// stopped halfway.
void SrgbConverter::StateDeleter::operator()(State *state) const {
    if (state->transform != nullptr) {
        cmsDeleteTransform(state->transform);
    }
    if (state->context != nullptr) {
        cmsDeleteContext(state->context);
    }
    delete state;
}

// Whenever this returns nullopt, error has been set; on success it is left as it was. The same
// holds for from_gamma_and_chromaticities and make.
std::optional<SrgbConverter> SrgbConverter::from_icc(std::span<const uint8_t> profile_bytes, PixelLayout layout,
                                                     std::string &error) {
    if (profile_bytes.empty()) {
        error = "empty ICC profile";
        return std::nullopt;
    }
    // The size is cast to 32 bits below. Without this check a buffer of 4 GiB plus 200 bytes would
    // be opened as one of 200 bytes.
    if (profile_bytes.size() > UINT32_MAX) {
        error = "ICC profile too large";
        return std::nullopt;
    }
    std::unique_ptr<State, StateDeleter> state = State::create();
    if (state == nullptr) {
        error = "out of memory";
        return std::nullopt;
    }
    const Profile source(cmsOpenProfileFromMemTHR(state->context, profile_bytes.data(),
                                                  static_cast<cmsUInt32Number>(profile_bytes.size())));
    if (source == nullptr) {
        error = state->reason("unreadable ICC profile");
        return std::nullopt;
    }
    // Little CMS read the 128-byte header: the bytes are there.
    const uint32_t space = header_word(profile_bytes, kColourSpaceOffset);
    if (space != signature(cmsSigRgbData)) {
        error = "ICC profile for " + colour_space_name(space) + ", not RGB";
        return std::nullopt;
    }
    // The colour space alone is not enough: a device link from RGB also carries the RGB signature
    // in its header, so the class has to be checked too.
    switch (header_word(profile_bytes, kDeviceClassOffset)) {
        case signature(cmsSigInputClass):
        case signature(cmsSigDisplayClass):
        case signature(cmsSigOutputClass):
        case signature(cmsSigColorSpaceClass):
            break;
        default:
            error = "ICC profile of a kind that describes no image (a device link, abstract or named colour profile)";
            return std::nullopt;
    }
    return make(std::move(state), source.get(), layout, error);
}

// Each missing part falls back to sRGB's own: no gamma selects the sRGB curve, no chromaticities
// the sRGB primaries and white.
std::optional<SrgbConverter> SrgbConverter::from_gamma_and_chromaticities(
    std::optional<double> file_gamma, const std::optional<Chromaticities> &chromaticities, PixelLayout layout,
    std::string &error) {
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected as
    // well. It also keeps the reciprocal taken below between 0.01 and 100.
    if (file_gamma && !(*file_gamma >= 0.01 && *file_gamma <= 100)) {
        error = "file gamma out of range (0.01 to 100)";
        return std::nullopt;
    }
    const Chromaticities c = chromaticities.value_or(kSrgbChromaticities);
    if (!valid_chromaticity(c.white_x, c.white_y) || !valid_chromaticity(c.red_x, c.red_y) ||
        !valid_chromaticity(c.green_x, c.green_y) || !valid_chromaticity(c.blue_x, c.blue_y)) {
        error = "chromaticities out of range";
        return std::nullopt;
    }
    std::unique_ptr<State, StateDeleter> state = State::create();
    if (state == nullptr) {
        error = "out of memory";
        return std::nullopt;
    }

    // The sRGB curve: a parametric curve of type 4.
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    // The file gamma is the exponent that encoded the samples, while the profile needs the curve
    // from sample to light, hence the reciprocal: 0.45455 becomes 2.2.
    const Curve curve(file_gamma ? cmsBuildGamma(state->context, 1.0 / *file_gamma)
                                 : cmsBuildParametricToneCurve(state->context, 4, srgb_curve));
    if (curve == nullptr) {
        error = state->reason("no tone curve for that gamma");
        return std::nullopt;
    }
    cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
    const cmsCIExyY white{c.white_x, c.white_y, 1.0};
    // Just x and y carry information here. The luminances of the primaries follow from the
    // requirement that together they make the white, so Y is set to 1.
    const cmsCIExyYTRIPLE primaries{{c.red_x, c.red_y, 1.0}, {c.green_x, c.green_y, 1.0}, {c.blue_x, c.blue_y, 1.0}};
    const Profile source(cmsCreateRGBProfileTHR(state->context, &white, &primaries, curves));
    // Chromaticities that are each valid can still fail together: three primaries on one line span
    // no triangle, and their matrix has no inverse.
    if (source == nullptr) {
        error = state->reason("the chromaticities make no RGB space");
        return std::nullopt;
    }
    return make(std::move(state), source.get(), layout, error);
}

// Takes over the State, which ends up in the converter or is freed on failure. The source profile
// is borrowed: the caller's handle closes it.
std::optional<SrgbConverter> SrgbConverter::make(std::unique_ptr<State, StateDeleter> state, void *source,
                                                 PixelLayout layout, std::string &error) {
    const Profile srgb(cmsCreate_sRGBProfileTHR(state->context));
    if (srgb == nullptr) {
        error = "out of memory";
        return std::nullopt;
    }
    // Little CMS's fast path for 8-bit rows of matrix-shaper profiles keeps
    // its results within rounding.  Elsewhere it samples the conversion into
    // a grid whose nodes are clipped to the gamut, and colours near the edge
    // of the sRGB gamut come out up to 12 8-bit units wrong: those rows go
    // through floats instead, which it does not sample.
    state->floats = is_16_bit(layout) || !cmsIsMatrixShaper(source);
    // Input and output share one format, so both paths can convert within a single buffer.
    const cmsUInt32Number format = state->floats ? TYPE_RGB_FLT : format_of(layout);
    // Copying alpha needs a fourth channel in the format. TYPE_RGB_FLT has none, so the flag is
    // left out on the float path, where alpha stays in the row.
    const cmsUInt32Number flags =
        cmsFLAGS_NOCACHE | (has_alpha(layout) && !state->floats ? cmsFLAGS_COPY_ALPHA : 0);
    state->transform =
        cmsCreateTransformTHR(state->context, source, format, srgb.get(), format, INTENT_PERCEPTUAL, flags);
    if (state->transform == nullptr) {
        error = state->reason("unusable ICC profile");
        return std::nullopt;
    }

    // The same conversion in doubles, on a grid of colours.
    cmsHTRANSFORM exact = cmsCreateTransformTHR(state->context, source, TYPE_RGB_DBL, srgb.get(), TYPE_RGB_DBL,
                                                INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    // If the exact transform cannot be made, the converter is still returned, merely not marked as
    // an identity.
    bool identity = exact != nullptr;
    constexpr int kSteps = 4;
    // Five levels on each axis make up to 125 colours, and the loops end at the first that moves
    // too far. The tolerance is about 0.00098, so 0.5 coming out as 0.5012 already rules out an
    // identity.
    for (int r = 0; identity && r <= kSteps; ++r) {
        for (int g = 0; identity && g <= kSteps; ++g) {
            for (int b = 0; identity && b <= kSteps; ++b) {
                const double in[3] = {r / double{kSteps}, g / double{kSteps}, b / double{kSteps}};
                double out[3];
                cmsDoTransform(exact, in, out, 1);
                identity = near(out[0], in[0], kIdentityTolerance) && near(out[1], in[1], kIdentityTolerance) &&
                           near(out[2], in[2], kIdentityTolerance);
            }
        }
    }
    if (exact != nullptr) {
        cmsDeleteTransform(exact);
    }
    return SrgbConverter(std::move(state), layout, identity);
}

namespace {

// Through floats, a chunk at a time: RGB out of the row, converted, clamped
// and rounded back in; alpha is never touched.
template <class Sample>
void convert_through_floats(cmsHTRANSFORM transform, uint8_t *row, size_t width, size_t bytes) {
    constexpr size_t kChunk = 256;
    constexpr float top = std::numeric_limits<Sample>::max();
    float samples[kChunk * 3];
    // A row of 600 pixels is done as 256, 256 and 88, which bounds the stack buffer at 768 floats
    // whatever the width.
    for (size_t done = 0; done < width; done += kChunk) {
        const size_t count = std::min(kChunk, width - done);
        uint8_t *first = row + done * bytes;
        for (size_t i = 0; i < count; ++i) {
            for (size_t c = 0; c < 3; ++c) {
                samples[i * 3 + c] = static_cast<float>(load_sample<Sample>(first + i * bytes + c * sizeof(Sample))) / top;
            }
        }
        cmsDoTransform(transform, samples, samples, static_cast<cmsUInt32Number>(count));
        for (size_t i = 0; i < count; ++i) {
            for (size_t c = 0; c < 3; ++c) {
                const float v = samples[i * 3 + c];
                // Float results are not held to the gamut, so values below 0 and above 1 do occur.
                // The comparison is arranged so that NaN fails it and becomes 0, where a plain min
                // and max could let it through to the cast.
                const float clamped = v > 0.0F ? std::min(v, 1.0F) : 0.0F;
                const auto value = static_cast<Sample>(std::lround(clamped * top));
                store_sample(first + i * bytes + c * sizeof(Sample), value);
            }
        }
    }
}

}  // namespace

// The row must have the layout the converter was made for, since the transform's format and the
// pixel size both come from it. A width of zero does nothing.
void SrgbConverter::convert_row(uint8_t *row, size_t width) const {
    const size_t bytes = pixel_bytes(layout_);
    if (state_->floats) {
        if (is_16_bit(layout_)) {
            convert_through_floats<uint16_t>(state_->transform, row, width, bytes);
        } else {
            // Reached by 8-bit rows whose source profile is not a matrix-shaper, such as one built
            // on lookup tables.
            convert_through_floats<uint8_t>(state_->transform, row, width, bytes);
        }
        return;
    }
    // Little CMS counts pixels in 32 bits.
    constexpr size_t kChunk = size_t{1} << 30;
    // A width of 2^31 + 5 takes three calls, of 2^30, 2^30 and 5 pixels.
    while (width > 0) {
        const size_t count = std::min(width, kChunk);
        cmsDoTransform(state_->transform, row, row, static_cast<cmsUInt32Number>(count));
        row += count * bytes;
        width -= count;
    }
}

}  // namespace tintwarden::sim
