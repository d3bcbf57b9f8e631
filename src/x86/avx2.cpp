// The x86 kernels for processors with AVX2 (32-byte registers).
#include "kernel_set.h"
#include "x86.h"

namespace tintwarden::x86 {

constinit const Kernels kAvx2Kernels = kernels<Avx2>("avx2");

}  // namespace tintwarden::x86
