// The x86 kernels, written once over the lane operations of simd.h and
// built by ssse3.cpp and avx2.cpp for their instruction sets.  Everything
// whole vectors cannot do (the last pixels of a row, the last records of an
// array) goes to the portable kernels, which these must match exactly.
#pragma once

#include "pixel_kernels.h"
#include "record_kernels.h"

namespace tintwarden::x86 {
namespace {  // NOLINT(cert-dcl59-cpp,google-build-namespaces)

template <class I>
constexpr Kernels kernels(const char *name) {
    return {name, filter_colors<I>, filter_pixels<I>};
}

}  // namespace
}  // namespace tintwarden::x86
