// The x86-64 kernels, each built for its own instruction set.
#pragma once

#include "../kernels.h"

namespace tintwarden::x86 {

extern const Kernels kSsse3Kernels;
extern const Kernels kAvx2Kernels;
extern const Kernels kAvx512Kernels;

}  // namespace tintwarden::x86
