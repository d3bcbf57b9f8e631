// CIEDE2000's local quadratic forms taken to sRGB, and the most one form
// stretches against another: how the adaptation finds the direction in
// which its table's affine pieces stretch small differences most.
#ifndef TINTWARDEN_SIM_LOCAL_FORMS_H
#define TINTWARDEN_SIM_LOCAL_FORMS_H

#include <tintwarden/sim/difference.h>

#include <array>
#include <utility>

namespace tintwarden::sim::adapting {

// A symmetric 3 x 3 matrix by its entries 00, 01, 02, 11, 12 and 22; kept
// in floats where a table's worth of them is kept.
using Symmetric = std::array<double, 6>;
using StoredSymmetric = std::array<float, 6>;

using Matrix3 = std::array<std::array<double, 3>, 3>;

// m' s m: the form s taken back through the linear map m.
Symmetric pulled_back(const Matrix3 &m, const Symmetric &s);

// The form in floats, as a table's worth of them is kept.
StoredSymmetric stored(const Symmetric &m);

// CIEDE2000's form at sRGB values s (0 to 1 a channel, CIELAB lab) taken
// to sRGB: ciede2000 between s and s + d is sqrt(d' G d) to first order.
Symmetric srgb_form(const std::array<double, 3> &s, const Lab &lab);

// The largest value of (v' b v) / (v' g v) and a v that takes it, for
// symmetric b and positive definite g: the largest eigenvalue of
// l^-1 b l^-T, l g's Cholesky factor, and its eigenvector taken back.
std::pair<double, std::array<double, 3>> largest_ratio(const Symmetric &b, const Symmetric &g);

}  // namespace tintwarden::sim::adapting

#endif  // TINTWARDEN_SIM_LOCAL_FORMS_H
