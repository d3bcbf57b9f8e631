// Conversion to sRGB: images in profiles made here with Little CMS (gamma
// 1.8, Display P3) against Little CMS's own transform of the same colours
// in doubles; the same spaces from gamma and chromaticities; which
// numbers count as sRGB; and every way a profile or number can be bad.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tintwarden/sim/conversion.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tintwarden::sim;

// Builds ICC profiles in memory, converts pixel rows with SrgbConverter and compares them with a
// reference transform, sample by sample. The helpers come first: one makes a profile, one
// serialises it, Reference gives the expected colours and expect_converts_like joins the two for
// one pixel layout. The tests then feed the converter from profile bytes or from gamma and
// chromaticities, and check the near-identity flag, the sRGB decision and the error text of
// refused input. Rows are converted in place, so the helpers keep the input apart for the
// comparison.
constexpr Chromaticities kDisplayP3{0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};

// Lets unique_ptr own a Little CMS handle, which is a plain void pointer, so that a failed ASSERT
// that leaves a test early still closes the profile.
struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Saves twice: with a null buffer Little CMS only reports the size needed, and the second call
// fills a buffer of that size. The profile stays the caller's to close.
std::vector<uint8_t> bytes_of(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    return bytes;
}

// An exponent above 0 gives a pure power curve; 0 selects the piecewise sRGB curve, since no real
// decoding exponent is 0.
Profile rgb_profile(const Chromaticities &c, double decoding_exponent) {
    // In the order parametric type 4 takes them: exponent, scale and offset of the power part,
    // slope of the linear part, and the threshold between the two. An input of 0.04 is below
    // 0.04045, so it decodes as 0.04 / 12.92 = 0.0031.
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve *curve = decoding_exponent > 0 ? cmsBuildGamma(nullptr, decoding_exponent)
                                                : cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    // One curve serves all three channels, so it is freed once, and only after the profile has
    // been made from it.
    cmsToneCurve *curves[3] = {curve, curve, curve};
    const cmsCIExyY white{c.white_x, c.white_y, 1.0};
    const cmsCIExyYTRIPLE primaries{{c.red_x, c.red_y, 1.0}, {c.green_x, c.green_y, 1.0}, {c.blue_x, c.blue_y, 1.0}};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

Profile gamma_18() { return rgb_profile(kSrgbChromaticities, 1.8); }
Profile display_p3() { return rgb_profile(kDisplayP3, 0); }

// Little CMS's own conversion of the profile's colours in doubles, clamped
// to the sRGB gamut: samples 0 to 1 in, 0 to 1 out.
class Reference {
public:
    // The sRGB profile is needed only while the transform is made and closes at the end of the
    // constructor. The flags keep Little CMS from replacing the pipeline by a precomputed
    // approximation and from caching the last pixel.
    explicit Reference(cmsHPROFILE profile) {
        const Profile srgb(cmsCreate_sRGBProfile());
        transform_ = cmsCreateTransform(profile, TYPE_RGB_DBL, srgb.get(), TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }
    ~Reference() { cmsDeleteTransform(transform_); }
    // The transform is deleted in the destructor, so a copy would delete it a second time.
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;

    std::array<double, 3> operator()(std::array<double, 3> in) const {
        std::array<double, 3> out{};
        cmsDoTransform(transform_, in.data(), out.data(), 1);
        // Transforms in doubles can leave the range 0 to 1: a saturated Display P3 green has
        // negative sRGB red. An integer row can't hold that, so the expected value is the clamped
        // one.
        for (double &v : out) {
            v = std::clamp(v, 0.0, 1.0);
        }
        return out;
    }

private:
    cmsHTRANSFORM transform_;
};

// Converts a row of every layout and checks each pixel against the
// reference, within a unit; alpha as it was.
void expect_converts_like(const SrgbConverter &converter, const Reference &reference, PixelLayout layout) {
    const bool sixteen = is_16_bit(layout);
    const size_t channels = has_alpha(layout) ? 4 : 3;
    // Scales samples to the 0 to 1 of the reference and back, which makes the tolerance below one
    // step of the layout's own depth.
    const double top = sixteen ? 65535 : 255;
    std::vector<std::array<uint16_t, 4>> pixels;
    // Steps of 17 reach both 0 and 255 (15 * 17), so each channel takes 16 values and the lattice
    // has 4096 colours, the cube's corners among them.
    for (unsigned r = 0; r < 256; r += 17) {
        for (unsigned g = 0; g < 256; g += 17) {
            for (unsigned b = 0; b < 256; b += 17) {
                // Alpha varies from pixel to pixel, so that a converter that wrote a constant, or
                // shifted alpha by a pixel, would be caught.
                pixels.push_back({uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(r ^ b)});
            }
        }
    }
    // Every grey, with alpha running the other way.
    for (unsigned v = 0; v < 256; ++v) {
        pixels.push_back({uint16_t(v), uint16_t(v), uint16_t(v), uint16_t(255 - v)});
    }
    if (sixteen) {
        // Off the 8-bit values too.
        const auto widen = [](uint16_t v) { return static_cast<uint16_t>(v * 257 + (v & 7) * 13); };
        for (auto &p : pixels) {
            std::transform(p.begin(), p.end(), p.begin(), widen);
        }
    }
    // And colours from anywhere, near the gamut's edges too.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the same values every run.
    std::mt19937 random(1997);
    for (int i = 0; i < 20000; ++i) {
        const auto sample = [&] { return static_cast<uint16_t>(random() % (sixteen ? 65536 : 256)); };
        // Braces evaluate their elements from left to right, so the four draws land in the same
        // channels on every compiler.
        pixels.push_back({sample(), sample(), sample(), sample()});
    }
    // 16-bit rows stay aligned: a vector of uint16_t.
    std::vector<uint16_t> row16;
    std::vector<uint8_t> row8;
    // Both rows are filled, but only the one of the layout's depth is converted and read. Without
    // alpha the fourth sample is left out and pixels are packed three samples apart.
    for (const auto &p : pixels) {
        for (size_t c = 0; c < channels; ++c) {
            row16.push_back(p[c]);
            row8.push_back(static_cast<uint8_t>(p[c]));
        }
    }
    // The count is in pixels, not bytes or samples. The whole row goes in one call, over the
    // input.
    converter.convert_row(sixteen ? reinterpret_cast<uint8_t *>(row16.data()) : row8.data(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const auto &in = pixels[i];
        // Takes the samples from pixels, which the conversion hasn't touched; the row itself now
        // holds the output.
        const std::array<double, 3> expected = reference({in[0] / top, in[1] / top, in[2] / top});
        for (size_t c = 0; c < channels; ++c) {
            const double out = sixteen ? row16[i * channels + c] : row8[i * channels + c];
            if (c == 3) {
                ASSERT_EQ(out, in[3]) << "alpha of pixel " << i;
            } else {
                // The expected value isn't rounded, so rounding alone uses up to half of the unit
                // allowed.
                ASSERT_LE(std::fabs(out - expected[c] * top), 1.0)
                    << "channel " << c << " of " << in[0] << "," << in[1] << "," << in[2];
            }
        }
    }
}

constexpr PixelLayout kLayouts[] = {PixelLayout::rgb8, PixelLayout::rgba8, PixelLayout::rgb16, PixelLayout::rgba16};

TEST(Conversion, ProfilesFromTheImageConvertAsLittleCmsDoes) {
    const std::pair<const char *, Profile> profiles[] = {{"gamma 1.8", gamma_18()}, {"Display P3", display_p3()}};
    for (const auto &[what, profile] : profiles) {
        // The profile as read back: saving rounds its numbers (gamma 1.8 to
        // 461 / 256).
        const std::vector<uint8_t> bytes = bytes_of(profile.get());
        // The reference must start from the same rounded numbers as the converter, or the
        // difference between 1.8 and 461 / 256 = 1.8008 would count as an error of the conversion.
        const Profile read(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
        const Reference reference(read.get());
        for (const PixelLayout layout : kLayouts) {
            std::string error;
            const std::optional<SrgbConverter> converter = SrgbConverter::from_icc(bytes, layout, error);
            ASSERT_TRUE(converter) << what << ": " << error;
            EXPECT_EQ(converter->layout(), layout);
            EXPECT_FALSE(converter->near_identity()) << what;
            // Names the profile in failures reported from inside the helper, which doesn't know
            // it.
            SCOPED_TRACE(what);
            expect_converts_like(*converter, reference, layout);
        }
    }
}

TEST(Conversion, GammaAndChromaticitiesMakeTheSameSpaces) {
    const Profile p3 = display_p3(), g18 = gamma_18();
    // Made from the profiles as built, without saving them, so that the exponent is 1.8 itself, as
    // in the numbers given to the converter below.
    const Reference p3_reference(p3.get()), g18_reference(g18.get());
    for (const PixelLayout layout : kLayouts) {
        std::string error;
        // Without a gamma the sRGB curve is expected, which is what display_p3 is built with;
        // without chromaticities, further down, the sRGB primaries of gamma_18.
        const std::optional<SrgbConverter> from_p3 =
            SrgbConverter::from_gamma_and_chromaticities(std::nullopt, kDisplayP3, layout, error);
        ASSERT_TRUE(from_p3) << error;
        expect_converts_like(*from_p3, p3_reference, layout);
        // A file gamma is the encoding exponent: 1 / 1.8 decodes with 1.8.
        const std::optional<SrgbConverter> from_gamma =
            SrgbConverter::from_gamma_and_chromaticities(1 / 1.8, std::nullopt, layout, error);
        ASSERT_TRUE(from_gamma) << error;
        expect_converts_like(*from_gamma, g18_reference, layout);
        EXPECT_FALSE(from_gamma->near_identity());
    }
    // Mid grey of a gamma 1.8 image is darker light, so lighter in sRGB:
    // (128 / 255)^1.8 = 0.2893, which sRGB encodes as 146.5.
    std::string error;
    const std::optional<SrgbConverter> converter =
        SrgbConverter::from_gamma_and_chromaticities(1 / 1.8, kSrgbChromaticities, PixelLayout::rgb8, error);
    ASSERT_TRUE(converter) << error;
    uint8_t grey[3] = {128, 128, 128};
    converter->convert_row(grey, 1);
    // The exact value lies halfway between two integers, so either 146 or 147 must pass.
    EXPECT_NEAR(grey[0], 146.5, 1);
}

// Converts the same 100 pixels at an aligned and at an odd address and expects equal bytes. This
// guards against reading samples through a uint16_t pointer that requires alignment.
TEST(Conversion, SixteenBitRowsMayStartAtAnyAddress) {
    std::string error;
    const std::optional<SrgbConverter> converter =
        SrgbConverter::from_gamma_and_chromaticities(std::nullopt, kDisplayP3, PixelLayout::rgba16, error);
    ASSERT_TRUE(converter) << error;
    std::vector<uint16_t> aligned(size_t{4} * 100);
    for (size_t i = 0; i < aligned.size(); ++i) {
        // The cast keeps the low 16 bits of the product, which scatters the samples over the
        // range: 0, 31153, 62306, then 93459 - 65536 = 27923.
        aligned[i] = static_cast<uint16_t>(i * 2654435761U);
    }
    // One byte more than the samples need, so that they can start at offset 1.
    std::vector<uint8_t> odd(aligned.size() * 2 + 1);
    // Has to come before the first conversion, which overwrites the aligned samples.
    std::memcpy(odd.data() + 1, aligned.data(), aligned.size() * 2);
    converter->convert_row(reinterpret_cast<uint8_t *>(aligned.data()), 100);
    converter->convert_row(odd.data() + 1, 100);
    EXPECT_EQ(std::memcmp(odd.data() + 1, aligned.data(), aligned.size() * 2), 0);
}

TEST(Conversion, SrgbItselfIsNearIdentity) {
    const Profile srgb(cmsCreate_sRGBProfile());
    std::string error;
    const std::optional<SrgbConverter> from_profile = SrgbConverter::from_icc(bytes_of(srgb.get()), PixelLayout::rgb8, error);
    ASSERT_TRUE(from_profile) << error;
    EXPECT_TRUE(from_profile->near_identity());
    // With neither number given the image is taken as sRGB, so this too must come out as near
    // identity.
    const std::optional<SrgbConverter> from_nothing =
        SrgbConverter::from_gamma_and_chromaticities(std::nullopt, std::nullopt, PixelLayout::rgba16, error);
    ASSERT_TRUE(from_nothing) << error;
    EXPECT_TRUE(from_nothing->near_identity());
    // A pure 2.2 power is not the sRGB curve, which is linear near black.
    const std::optional<SrgbConverter> from_gamma =
        SrgbConverter::from_gamma_and_chromaticities(kSrgbFileGamma, std::nullopt, PixelLayout::rgb8, error);
    ASSERT_TRUE(from_gamma) << error;
    EXPECT_FALSE(from_gamma->near_identity());
}

TEST(Conversion, WhatCountsAsSrgb) {
    Chromaticities close = kSrgbChromaticities;
    close.white_x = 0.31271;
    // 0.0045 from sRGB's green y of 0.600, just inside the tolerance of 0.005 that the case below
    // names.
    close.green_y = 0.6045;
    Chromaticities smpte_c = kSrgbChromaticities;
    // Only red is moved, by 0.010 in x and y, so one primary out of tolerance has to be enough.
    smpte_c.red_x = 0.630;
    smpte_c.red_y = 0.340;
    Chromaticities d50 = kSrgbChromaticities;
    // The primaries stay sRGB's, so that the white point alone decides this case.
    d50.white_x = 0.3457;
    d50.white_y = 0.3585;
    const struct {
        const char *what;
        std::optional<double> gamma;
        std::optional<Chromaticities> chromaticities;
        bool srgb;
    } cases[] = {
        {"nothing said", std::nullopt, std::nullopt, true},
        {"gAMA 45455", 0.45455, std::nullopt, true},
        {"gAMA 45000", 0.45, std::nullopt, true},
        {"2% above", 1 / 2.2 * 1.019, std::nullopt, true},
        {"3% below", 1 / 2.2 * 0.97, std::nullopt, false},
        {"gamma 1.8", 1 / 1.8, std::nullopt, false},
        {"linear", 1.0, std::nullopt, false},
        {"sRGB's cHRM", std::nullopt, kSrgbChromaticities, true},
        {"cHRM within 0.005", std::nullopt, close, true},
        {"SMPTE C primaries", std::nullopt, smpte_c, false},
        {"Display P3", std::nullopt, kDisplayP3, false},
        {"a D50 white", std::nullopt, d50, false},
        {"both sRGB's", 0.45455, kSrgbChromaticities, true},
        {"sRGB gamma, P3 primaries", 0.45455, kDisplayP3, false},
        {"sRGB primaries, gamma 1.8", 1 / 1.8, kSrgbChromaticities, false},
    };
    // An absent number counts as sRGB's, and when both are given both have to match. The gamma
    // cases stand on either side of the tolerance: 1 / 2.2 * 1.019 = 0.4632 passes, 1 / 2.2 * 0.97
    // = 0.4409 doesn't.
    for (const auto &c : cases) {
        EXPECT_EQ(is_srgb(c.gamma, c.chromaticities), c.srgb) << c.what;
    }
}

// A profile with a header but no tags. That is enough to test refusals that depend on the colour
// space, and for RGB it gives a profile that opens but has nothing to build a transform from.
std::vector<uint8_t> placeholder(cmsProfileClassSignature kind, cmsColorSpaceSignature space) {
    const Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetDeviceClass(profile.get(), kind);
    cmsSetColorSpace(profile.get(), space);
    cmsSetPCS(profile.get(), cmsSigXYZData);
    return bytes_of(profile.get());
}

TEST(Conversion, BadProfilesFailWithTheirReason) {
    const Profile p3 = display_p3();
    const std::vector<uint8_t> good = bytes_of(p3.get());
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    const Profile grey(cmsCreateGrayProfile(&d65, curve));
    cmsFreeToneCurve(curve);
    const Profile lab(cmsCreateLab4Profile(nullptr));
    const Profile srgb(cmsCreate_sRGBProfile());
    // Needed only as the source of the device link. The link takes RGB in, so its colour space
    // looks right and it has to be refused for its class instead.
    cmsHTRANSFORM p3_to_srgb = cmsCreateTransform(p3.get(), TYPE_RGB_16, srgb.get(), TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    const Profile link(cmsTransform2DeviceLink(p3_to_srgb, 4.3, 0));
    cmsDeleteTransform(p3_to_srgb);
    const std::string text = "this is not a colour profile, though it is long enough to be mistaken for one";

    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *reason;
    } cases[] = {
        {"no bytes", {}, "empty ICC profile"},
        {"text", {text.begin(), text.end()}, "unreadable ICC profile"},
        {"the header alone", {good.begin(), good.begin() + 128}, "unreadable ICC profile"},
        {"a grey profile", bytes_of(grey.get()), "ICC profile for grey, not RGB"},
        {"a CMYK profile", placeholder(cmsSigOutputClass, cmsSigCmykData), "ICC profile for CMYK, not RGB"},
        {"a Lab profile", bytes_of(lab.get()), "ICC profile for Lab, not RGB"},
        {"an RGB device link", bytes_of(link.get()), "describes no image"},
        {"an RGB display profile without tags", placeholder(cmsSigDisplayClass, cmsSigRgbData), "unusable ICC profile"},
    };
    for (const auto &c : cases) {
        for (const PixelLayout layout : kLayouts) {
            std::string error;
            EXPECT_FALSE(SrgbConverter::from_icc(c.bytes, layout, error)) << c.what;
            // Looks for the reason as a part of the message, so the message may say more around
            // it.
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}

// Every truncation of a good profile, and every byte of it spoilt in turn,
// fails with a reason or converts; nothing crashes.  Cut inside its header
// or tag table, it always fails (its last tags may go unread).
TEST(Conversion, DamagedProfilesNeverCrash) {
    const Profile p3 = display_p3();
    const std::vector<uint8_t> good = bytes_of(p3.get());
    // Accepts either outcome and checks what must hold in each: a converter leaves alpha alone, a
    // failure gives a reason. Returns whether there was a converter, for callers that know which
    // to expect.
    const auto try_bytes = [](const std::vector<uint8_t> &bytes) {
        std::string error;
        // 16 bits: Little CMS makes the float conversion four times as fast
        // as the 8-bit one.
        const std::optional<SrgbConverter> converter = SrgbConverter::from_icc(bytes, PixelLayout::rgba16, error);
        if (converter) {
            // Two RGBA pixels, with alpha 4 at index 3 and 65535 at index 7.
            uint16_t row[8] = {1, 2, 3, 4, 65000, 32768, 0, 65535};
            converter->convert_row(reinterpret_cast<uint8_t *>(row), 2);
            EXPECT_EQ(row[3], 4);
            EXPECT_EQ(row[7], 65535);
        } else {
            EXPECT_FALSE(error.empty());
        }
        return converter.has_value();
    };
    for (size_t size = 0; size < good.size(); ++size) {
        const bool converted = try_bytes({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)});
        // The tag count is a big-endian word at 128, under 256 here.
        if (size < 132 + 12 * size_t{good[131]}) {
            // The header takes 128 bytes, the count 4 and each table entry 12: with 10 tags, every
            // size below 252 must fail.
            EXPECT_FALSE(converted) << size;
        }
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> spoilt = good;
        // Flips all eight bits, so the byte is certain to change whatever it held.
        spoilt[at] ^= 0xff;
        // The result goes unused: some bytes can change without making the profile unusable, so
        // only the checks inside apply.
        try_bytes(spoilt);
    }
}

TEST(Conversion, BadNumbersFailWithTheirReason) {
    // Copies sRGB's chromaticities and replaces one field, chosen by a pointer to member, so that
    // nothing but that field can cause the refusal.
    const auto with = [](double Chromaticities::*field, double value) {
        Chromaticities c = kSrgbChromaticities;
        c.*field = value;
        return c;
    };
    // NaN compares false with everything, so a check that only asks whether a value is below or
    // above its limits would let it through.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const struct {
        const char *what;
        std::optional<double> gamma;
        std::optional<Chromaticities> chromaticities;
        const char *reason;
    } cases[] = {
        {"gamma 0", 0.0, std::nullopt, "file gamma out of range"},
        {"gamma below 0", -0.45, std::nullopt, "file gamma out of range"},
        {"gamma too small", 0.005, std::nullopt, "file gamma out of range"},
        {"gamma too large", 101.0, std::nullopt, "file gamma out of range"},
        {"gamma NaN", nan, std::nullopt, "file gamma out of range"},
        {"gamma infinite", inf, std::nullopt, "file gamma out of range"},
        {"white y 0", std::nullopt, with(&Chromaticities::white_y, 0), "chromaticities out of range"},
        {"red x below 0", std::nullopt, with(&Chromaticities::red_x, -0.1), "chromaticities out of range"},
        {"green x + y above 1", std::nullopt, with(&Chromaticities::green_x, 0.5), "chromaticities out of range"},
        {"blue y NaN", std::nullopt, with(&Chromaticities::blue_y, nan), "chromaticities out of range"},
        {"primaries on one line", std::nullopt,
         Chromaticities{0.3127, 0.3290, 0.6, 0.3, 0.4, 0.4, 0.2, 0.5}, "the chromaticities make no RGB space"},
    };
    // The last case passes any check of single points: its primaries all lie in range but on the
    // line y = 0.6 - x / 2, so they span no triangle and the failure has to come from building the
    // space.
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(SrgbConverter::from_gamma_and_chromaticities(c.gamma, c.chromaticities, PixelLayout::rgb8, error))
            << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
