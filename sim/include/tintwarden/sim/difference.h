// Colour difference: CIELAB relative to D65 and CIEDE2000, through Little
// CMS.
#ifndef TINTWARDEN_SIM_DIFFERENCE_H
#define TINTWARDEN_SIM_DIFFERENCE_H

#include <memory>
#include <optional>

#include "color.h"

namespace tintwarden::sim {

struct Lab {
    double L = 0;
    double a = 0;
    double b = 0;
};

// CIEDE2000 with kL = kC = kH = 1.
double delta_e2000(const Lab &x, const Lab &y);

// sRGB colours to D65 CIELAB: Little CMS takes sRGB to its D50 connection
// space, Bradford adapts that to D65, and CIELAB is taken against the D65
// white (x 0.3127, y 0.3290).  Made once, it is never changed again, so
// threads may share one.
class ColorDifference {
public:
    // Empty only when memory ran out.
    static std::optional<ColorDifference> create();

    Lab lab(Rgb8 color) const;
    double delta_e(Rgb8 x, Rgb8 y) const { return delta_e2000(lab(x), lab(y)); }

private:
    struct TransformDeleter {
        void operator()(void *transform) const;
    };
    explicit ColorDifference(void *transform) : transform_(transform) {}

    std::unique_ptr<void, TransformDeleter> transform_;
};

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_DIFFERENCE_H
