// The handle record.  Hosts see only the opaque type; the layout may grow.
#pragma once

#include "export.h"

namespace tintwarden {
struct Kernels;
}

struct tintwarden_context {
    uint32_t filter_type;
    const tintwarden_color *base_colors;
    int32_t num_base_colors;
    // The array and pixel kernels for this processor, chosen at creation.
    const tintwarden::Kernels *kernels;
};

namespace tintwarden {

// Codes above this name no filter.
inline constexpr uint32_t kLastFilterCode = TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE;

}  // namespace tintwarden
