// Counts the allocations of the whole test program: the global operator
// new is replaced to count them.
#ifndef TINTWARDEN_SIM_TESTS_ALLOCATIONS_H
#define TINTWARDEN_SIM_TESTS_ALLOCATIONS_H

#include <stddef.h>

namespace allocations {

// The calls to operator new so far.
size_t count();

}  // namespace allocations

#endif  // TINTWARDEN_SIM_TESTS_ALLOCATIONS_H
