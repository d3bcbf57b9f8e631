// The public header on its own, compiled as C++.
#include "tintwarden.h"

static_assert(sizeof(tintwarden_color) == 16);
static_assert(offsetof(tintwarden_color, host_data) == 0 && offsetof(tintwarden_color, red) == 8 &&
              offsetof(tintwarden_color, green) == 10 && offsetof(tintwarden_color, blue) == 12 &&
              offsetof(tintwarden_color, host_extra) == 14);
static_assert(TINTWARDEN_FILTER_HUE_SHIFT_NEGATIVE == 8u);
