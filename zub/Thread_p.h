// Private state of Zub::CThread, shared between the owner and the running
// thread so that a body that destroys its own object never touches freed
// state on its way out.
#pragma once

#include "zub/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Zub {

class CThreadPrivate
{
public:
    CThreadPrivate(CThread* owner, const char* name, int priority);

    // Entry point of the thread; self keeps the state alive while it runs.
    static void threadMain(std::shared_ptr<CThreadPrivate> self);

    CThread* owner;                     // cleared when the owner is destroyed
    std::atomic<bool> runFlag{false};
    const std::string name;             // copied: callers' texts need not outlive us
    std::atomic<std::uint64_t> threadId{0};
    const int priority;

    std::mutex mutex;                   // guards owner, running and thread
    std::condition_variable finished;
    bool running = false;               // true from start until the body returned
    std::thread thread;
};

} // namespace Zub
