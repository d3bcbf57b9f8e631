// Included by every library source in place of the public header: gives the
// export macro its meaning, so that only the functions the header declares
// leave the shared object (everything else is hidden by default).
#pragma once

#define TINTWARDEN_API __attribute__((visibility("default")))
#include "tintwarden.h"
