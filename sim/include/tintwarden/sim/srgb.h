// The sRGB transfer functions of IEC 61966-2-1, as formulas and as the
// fast forms the pixel loops use, which give exactly the formulas' results.
#ifndef TINTWARDEN_SIM_SRGB_H
#define TINTWARDEN_SIM_SRGB_H

#include <stdint.h>

#include "color.h"

namespace tintwarden::sim {

// Encoded value v (0 to 1) to linear light: v / 12.92 below 0.04045,
// ((v + 0.055) / 1.055)^2.4 from there.
double srgb_to_linear(double v);

// Linear light to the encoded value: 0 at or below 0, 1 at or above 1 (and
// for NaN, 0), 12.92 l below 0.0031308, 1.055 l^(1/2.4) - 0.055 from there.
double linear_to_srgb(double l);

// byte / 255 and sample / 65535 through srgb_to_linear, from tables.
double decode8(uint8_t v);
double decode16(uint16_t v);

// round(255 linear_to_srgb(l)) and round(65535 linear_to_srgb(l)), halves
// away from zero.  encode8 takes no power: a 4096-entry table and one
// comparison with the exact threshold between two bytes; it equals the
// formula for every double.  encode16 evaluates the formula.
uint8_t encode8(double l);
uint16_t encode16(double l);

LinearRgb decode(Rgb8 color);
Rgb8 encode(LinearRgb color);

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_SRGB_H
