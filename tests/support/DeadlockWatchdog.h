// Runs a test body that threads could lock up for good, so that such a
// deadlock fails the test program instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace OrxTest {

// Runs body on its own thread and aborts the test program, naming what did
// not finish, if the body has not finished within a generous limit.
inline void runWithDeadlockWatchdog(const char* what, const std::function<void()>& body,
                                    std::chrono::seconds limit = std::chrono::seconds(60))
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread worker([&] {
        body();
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, limit, [&] { return finished; })) {
            std::fprintf(stderr, "deadlock: %s did not finish\n", what);
            std::abort();
        }
    }
    worker.join();
}

} // namespace OrxTest
