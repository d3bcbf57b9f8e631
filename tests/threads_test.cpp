// Concurrent hosts, as the thread rules allow them: many threads each with
// its own handle and records, and threads filtering disjoint records through
// one shared handle whose settings do not change meanwhile.  Meant to run
// under ThreadSanitizer as well as plainly.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "records.h"

namespace {

constexpr unsigned kThreads = 8;
constexpr size_t kRecordsPerThread = 4096;

// The records depend only on the thread number and index, so every run sees the same input. The
// seeds don't overlap between threads: thread 0 uses 0 to 4095 and thread 1 starts at 4096.
std::vector<tintwarden_color> colors_for(unsigned thread) {
    std::vector<tintwarden_color> colors(kRecordsPerThread);
    for (size_t i = 0; i < colors.size(); ++i) {
        const uint64_t bits = mix64(thread * kRecordsPerThread + i);
        // The three lowest bytes become the channels, each 0 to 255, so bits ending in 0x030201
        // give 1, 2, 3.
        colors[i] = make_record(static_cast<uint16_t>(bits & 0xff), static_cast<uint16_t>(bits >> 8 & 0xff),
                                static_cast<uint16_t>(bits >> 16 & 0xff), bits);
    }
    return colors;
}

// What one thread should end with, computed before any thread starts.
std::vector<tintwarden_color> expected_after(const tintwarden_context *handle, std::vector<tintwarden_color> colors,
                                             int rounds) {
    // Filtering is in place, so each round takes the previous round's output. The vector is passed
    // by value, which leaves the caller's records unfiltered.
    for (int round = 0; round < rounds; ++round) {
        for (tintwarden_color &c : colors) {
            tintwarden_filter(handle, &c);
        }
    }
    return colors;
}

TEST(Threads, EachWithItsOwnHandle) {
    std::vector<std::vector<tintwarden_color>> work(kThreads), want(kThreads);
    for (unsigned t = 0; t < kThreads; ++t) {
        tintwarden_context *reference = tintwarden_create();
        ASSERT_NE(reference, nullptr);
        // With eight threads this gives types 1 to 8, a different one for each thread.
        tintwarden_set_filter_type(reference, 1 + t % 8);
        work[t] = colors_for(t);
        want[t] = expected_after(reference, work[t], 3);
        tintwarden_destroy(reference);
    }
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. work is shared by
        // reference, but each thread touches only its own work[t], and the outer vector is not
        // resized while they run.
        threads.emplace_back([&work, t] {
            // Create, set up, filter and destroy all inside the thread.
            tintwarden_context *handle = tintwarden_create();
            tintwarden_set_filter_type(handle, 1 + t % 8);
            // Round one is split: 2048 records through the array call, 2048 one at a time. The two
            // rounds below make three in all, matching the 3 given to expected_after.
            tintwarden_filter_colors(handle, work[t].data(), work[t].size() / 2);
            for (size_t i = work[t].size() / 2; i < work[t].size(); ++i) {
                tintwarden_filter(handle, &work[t][i]);
            }
            for (int round = 1; round < 3; ++round) {
                tintwarden_filter_colors(handle, work[t].data(), work[t].size());
            }
            tintwarden_destroy(handle);
        });
    }
    // Joining must come before the comparison, which reads what the threads wrote.
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (unsigned t = 0; t < kThreads; ++t) {
        EXPECT_EQ(memcmp(work[t].data(), want[t].data(), kRecordsPerThread * sizeof(tintwarden_color)), 0)
            << "thread " << t;
    }
}

TEST(Threads, ShareOneHandleOnDisjointRecords) {
    const tintwarden_color base = make_record(0, 0, 0);
    tintwarden_context *shared = tintwarden_create();
    ASSERT_NE(shared, nullptr);
    tintwarden_set_base_color(shared, &base);
    for (uint32_t code : {4u, 7u, 9u}) {
        // Settings change only while no thread is filtering.
        ASSERT_EQ(tintwarden_set_filter_type(shared, code), 0);
        std::vector<tintwarden_color> all;
        for (unsigned t = 0; t < kThreads; ++t) {
            const std::vector<tintwarden_color> part = colors_for(t);
            all.insert(all.end(), part.begin(), part.end());
        }
        // Computed through the shared handle itself, before any thread starts. The two rounds
        // stand for the array pass and the single-record pass below.
        const std::vector<tintwarden_color> want = expected_after(shared, all, 2);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < kThreads; ++t) {
            threads.emplace_back([&all, shared, t] {
                // Each thread owns one slice: thread 2 has records 8192 to 12287.
                tintwarden_color *mine = all.data() + t * kRecordsPerThread;
                tintwarden_filter_colors(shared, mine, kRecordsPerThread);
                for (size_t i = 0; i < kRecordsPerThread; ++i) {
                    tintwarden_filter(shared, &mine[i]);
                    // The result is dropped; the comparison below also requires that this call
                    // leave the record's bytes unchanged.
                    tintwarden_get_num_main(shared, &mine[i]);
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        EXPECT_EQ(memcmp(all.data(), want.data(), all.size() * sizeof(tintwarden_color)), 0) << "code " << code;
    }
    tintwarden_destroy(shared);
}

}  // namespace
