// Work shared out over threads: the image commands' files, the report's
// rows.
#ifndef TINTWARDEN_CLI_WORKERS_H
#define TINTWARDEN_CLI_WORKERS_H

#include <stddef.h>

#include <functional>

namespace tintwarden::cli {

// One thread per core this process may use.
size_t core_count();

// A budget of threads shared out over count jobs: how many run at once
// (requested, or as many as the budget allows when requested is 0; never
// more than the budget or the jobs, at least 1), and how many threads each
// of them gets (the budget split evenly, at least 1), so that the two
// multiplied stay within the budget.
struct ThreadShare {
    size_t jobs_at_once;
    size_t threads_each;
};
ThreadShare share_threads(size_t budget, size_t requested, size_t count);

// Runs each(i) for every i below count, on up to workers threads that take
// the next i as they become free.  Without while_working the calling thread
// is one of the workers; with it, the calling thread runs while_working
// instead, once the others have started.  A thread that cannot be started
// leaves its share to the others (to the caller when none started).
void run_on_workers(size_t count, size_t workers, const std::function<void(size_t)> &each,
                    const std::function<void()> &while_working = nullptr);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_CLI_WORKERS_H
