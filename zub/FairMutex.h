// Recursive mutex that hands the lock to waiting threads in the order they
// asked for it. A thread that unlocks and locks again at once queues behind
// those already waiting, so a device's polling thread keeps getting its turn
// while client threads call the device back to back.
#pragma once

#include "zub/zub_export.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Zub {

class ZUB_EXPORT CFairMutex
{
public:
    CFairMutex() = default;
    ~CFairMutex() = default;
    CFairMutex(const CFairMutex&) = delete;
    CFairMutex& operator=(const CFairMutex&) = delete;

    // The holding thread may lock again; it must unlock as often as it locked.
    void lock();
    void unlock();
    // Threads waiting for the lock now.
    unsigned long waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    unsigned long m_nextTicket = 0;
    unsigned long m_serving = 0;
    std::thread::id m_owner;
    unsigned int m_depth = 0;
};

} // namespace Zub
