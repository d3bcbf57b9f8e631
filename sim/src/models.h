// The published matrices, as tables indexed by Viewer.
#ifndef TINTWARDEN_SIM_MODELS_H
#define TINTWARDEN_SIM_MODELS_H

#include <array>

#include <tintwarden/sim/simulation.h>

namespace tintwarden::sim::detail {

extern const std::array<std::array<Matrix, 11>, 3> kMachado;
extern const std::array<HalfPlanes, 3> kBrettel;

}  // namespace tintwarden::sim::detail

#endif  // TINTWARDEN_SIM_MODELS_H
