#include "workload.h"

int empty_filter(const tintwarden_context *, tintwarden_color *) { return 0; }
