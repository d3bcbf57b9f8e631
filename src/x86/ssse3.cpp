// The x86 kernels for processors with SSSE3 (16-byte registers).
#include "kernel_set.h"
#include "x86.h"

namespace tintwarden::x86 {

constinit const Kernels kSsse3Kernels = kernels<Ssse3>("ssse3");

}  // namespace tintwarden::x86
