// The x86 kernels for processors with AVX-512 F and BW (64-byte registers).

// g++ 12 warns inside its own AVX-512 intrinsics, which start from
// _mm512_undefined_epi32() (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "kernel_set.h"
#include "x86.h"

namespace tintwarden::x86 {

constinit const Kernels kAvx512Kernels = kernels<Avx512>("avx512");

}  // namespace tintwarden::x86
