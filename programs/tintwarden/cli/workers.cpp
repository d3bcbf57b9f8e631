/*
 * Splits a thread budget between jobs and runs indexed work on threads. Workers draw indices from
 * one shared counter, so a slow item holds up only the thread that took it.
 */
#include "cli/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tintwarden::cli {

// The cores this process may run on, which taskset or a container may make
// fewer than the machine's.
size_t core_count() {
#ifdef __linux__
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return static_cast<size_t>(std::max(1, CPU_COUNT(&cores)));
    }
#endif
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1U, std::thread::hardware_concurrency());
}

ThreadShare share_threads(size_t budget, size_t requested, size_t count) {
    budget = std::max<size_t>(budget, 1);
    // A budget of 8 with requested 0 and count 3 gives 3 jobs of 2 threads each; the 2 left over
    // go unused.
    const size_t at_once = std::max<size_t>(std::min({requested != 0 ? requested : budget, budget, count}), 1);
    return {at_once, budget / at_once};
}

void run_on_workers(size_t count, size_t workers, const std::function<void(size_t)> &each,
                    const std::function<void()> &while_working) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            each(i);
        }
    };
    const bool caller_works = !while_working;
    std::vector<std::thread> threads;
    for (size_t i = caller_works ? 1 : 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // fewer threads do the same work
        }
    }
    // If no thread started, the caller finishes all the work before while_working runs.
    if (caller_works || threads.empty()) {
        work();
    }
    if (while_working) {
        while_working();
    }
    // The threads use next and each by reference, so they must end before this returns.
    for (std::thread &thread : threads) {
        thread.join();
    }
}

}  // namespace tintwarden::cli
