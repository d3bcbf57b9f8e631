/*
 * Turns sRGB bytes into CIELAB and measures CIEDE2000 differences with Little CMS. create builds
 * one transform from sRGB to XYZ, which the object owns and lab reuses for each colour. The Lab
 * values that lab returns are the kind of input delta_e2000 compares.
 */
#include <tintwarden/sim/difference.h>

#include <lcms2.h>

namespace tintwarden::sim {

namespace {

cmsCIEXYZ d65_white() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIEXYZ xyz;
    cmsxyY2XYZ(&xyz, &white);
    return xyz;
}

}  // namespace

double delta_e2000(const Lab &x, const Lab &y) {
    const cmsCIELab first{x.L, x.a, x.b};
    const cmsCIELab second{y.L, y.a, y.b};
    return cmsCIE2000DeltaE(&first, &second, 1.0, 1.0, 1.0);
}

void ColorDifference::TransformDeleter::operator()(void *transform) const {
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
}

std::optional<ColorDifference> ColorDifference::create() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM transform = nullptr;
    if (srgb != nullptr && xyz != nullptr) {
        // Doubles throughout and no optimisation: the curves and matrix are
        // evaluated, not sampled into tables.
        transform = cmsCreateTransform(srgb, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }
    // Both profiles are closed on success and failure alike; a finished transform no longer needs
    // them.
    if (srgb != nullptr) {
        cmsCloseProfile(srgb);
    }
    if (xyz != nullptr) {
        cmsCloseProfile(xyz);
    }
    if (transform == nullptr) {
        return std::nullopt;
    }
    return ColorDifference(transform);
}

Lab ColorDifference::lab(Rgb8 color) const {
    const double rgb[3] = {color.r / 255.0, color.g / 255.0, color.b / 255.0};
    cmsCIEXYZ d50;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_.get()), rgb, &d50, 1);
    static const cmsCIEXYZ white = d65_white();
    cmsCIEXYZ d65;
    // The profile's XYZ is relative to D50. Adapting it to D65 and then using D65 as the reference
    // white puts sRGB white at L 100 with a and b near 0.
    cmsAdaptToIlluminant(&d65, cmsD50_XYZ(), &white, &d50);
    cmsCIELab lab;
    cmsXYZ2Lab(&white, &lab, &d65);
    return {lab.L, lab.a, lab.b};
}

}  // namespace tintwarden::sim
