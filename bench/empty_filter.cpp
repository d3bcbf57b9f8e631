#include "workload.h"

int empty_filter(const tintwarden_context * /*handle*/, tintwarden_color * /*color*/) { return 0; }
