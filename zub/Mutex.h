// Recursive mutex used to guard shared state throughout the SDK; normally
// taken through Zub::CGuard.
#pragma once

#include "zub/zub_export.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Zub {

class ZUB_EXPORT CMutex
{
public:
    CMutex() = default;
    ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // The holding thread may lock again; it must unlock as often as it locked.
    // Inline and held by value: every registry and guard takes it on its hot path.
    void lock()
    {
        m_mutex.lock();
        if (m_depth++ == 0)
            m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock()
    {
        if (--m_depth == 0)
            m_holder.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }

    // Whether the calling thread holds the mutex, so that code about to wait
    // for another thread can see that it holds what that thread may need.
    // Only the holder writes its own id, and clears it before it unlocks, so
    // a thread reads its own id exactly while it holds the mutex.
    bool isHeldByCurrentThread() const
    {
        return m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_holder{std::thread::id()};
    unsigned int m_depth = 0; // under m_mutex
};

} // namespace Zub
