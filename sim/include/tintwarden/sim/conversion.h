// Converting pixels that are not sRGB to sRGB through Little CMS: from an
// embedded ICC profile, or from a gamma and chromaticities.
#ifndef TINTWARDEN_SIM_CONVERSION_H
#define TINTWARDEN_SIM_CONVERSION_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "color.h"

namespace tintwarden::sim {

// CIE 1931 xy of the white point and the three primaries.
struct Chromaticities {
    double white_x = 0;
    double white_y = 0;
    double red_x = 0;
    double red_y = 0;
    double green_x = 0;
    double green_y = 0;
    double blue_x = 0;
    double blue_y = 0;
};

inline constexpr Chromaticities kSrgbChromaticities{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

// The file gamma written with sRGB images: the encoding exponent, 1 / 2.2.
inline constexpr double kSrgbFileGamma = 1.0 / 2.2;

// Whether an image described only by a file gamma (the encoding exponent:
// samples decode as v^(1 / gamma)) and chromaticities, either possibly
// absent, is to be taken as sRGB.  Absent values say nothing; a gamma
// counts as sRGB within 2% of 1 / 2.2 (0.4455 to 0.4636, so 0.45 and
// 0.45455 do and 1 / 1.8 does not), chromaticities when every coordinate is
// within 0.005 of sRGB's.  An sRGB chunk or an embedded profile, where an
// image has one, outranks both.
bool is_srgb(std::optional<double> file_gamma, const std::optional<Chromaticities> &chromaticities);

// Converts rows of one layout to sRGB in place; alpha keeps its value.
// The perceptual intent, without black-point compensation; colours outside
// sRGB are clipped.  Every result lies within a unit of Little CMS's
// conversion in doubles: 8-bit rows of a matrix-shaper profile (as every
// profile made from gamma and chromaticities is) take its fast path, about
// 12 ns a pixel; 16-bit rows and other profiles go through floats, about
// 0.25 us a pixel.  Made once, it never changes, so threads may share one.
class SrgbConverter {
public:
    // From the bytes of an ICC profile.  Fails, with the reason in error,
    // when they are not a profile Little CMS can read, when the profile is
    // not for RGB (a grey or CMYK one, say) or not for a device, or when no
    // transform can be made of it.
    static std::optional<SrgbConverter> from_icc(std::span<const uint8_t> profile, PixelLayout layout,
                                                 std::string &error);

    // From a file gamma and chromaticities: an RGB profile of those
    // primaries and white with the curve v^(1 / gamma).  Without a gamma,
    // the sRGB curve; without chromaticities, sRGB's.  Fails when the gamma
    // is not a number from 0.01 to 100, when a coordinate is out of range
    // (x below 0, y not above 0, x + y above 1) or when the primaries make
    // no RGB space (on one line, say).
    static std::optional<SrgbConverter> from_gamma_and_chromaticities(std::optional<double> file_gamma,
                                                                      const std::optional<Chromaticities> &chromaticities,
                                                                      PixelLayout layout, std::string &error);

    PixelLayout layout() const { return layout_; }

    // The conversion moves no colour by more than a quarter of an 8-bit
    // step (judged on a grid of colours in floating point): the image is as
    // good as sRGB already, and may be left as it is.
    bool near_identity() const { return near_identity_; }

    // Converts width pixels in place.
    void convert_row(uint8_t *row, size_t width) const;

private:
    struct State;
    struct StateDeleter {
        void operator()(State *state) const;
    };
    static std::optional<SrgbConverter> make(std::unique_ptr<State, StateDeleter> state, void *source,
                                             PixelLayout layout, std::string &error);
    SrgbConverter(std::unique_ptr<State, StateDeleter> state, PixelLayout layout, bool near_identity)
        : state_(std::move(state)), layout_(layout), near_identity_(near_identity) {}

    std::unique_ptr<State, StateDeleter> state_;
    PixelLayout layout_;
    bool near_identity_;
};

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_CONVERSION_H
