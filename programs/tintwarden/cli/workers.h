// Work shared out over threads: the image commands' files, the report's
// rows.
#ifndef TINTWARDEN_CLI_WORKERS_H
#define TINTWARDEN_CLI_WORKERS_H

#include <stddef.h>

#include <functional>

namespace tintwarden::cli {

// One thread per core.
size_t core_count();

// Runs each(i) for every i below count, on up to workers threads that take
// the next i as they become free.  Without while_working the calling thread
// is one of the workers; with it, the calling thread runs while_working
// instead, once the others have started.  A thread that cannot be started
// leaves its share to the others (to the caller when none started).
void run_on_workers(size_t count, size_t workers, const std::function<void(size_t)> &each,
                    const std::function<void()> &while_working = nullptr);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_WORKERS_H
