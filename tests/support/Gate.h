// A gate that threads pass only once a test has opened it, and that tells the
// test when a thread arrived: lets a test hold another thread at a chosen
// point (inside a callback, before an event loop turns) without sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace OrxTest {

class CGate
{
public:
    // Waits until the gate is open; counts the arrival first.
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    // Whether count threads arrived within the limit.
    bool waitForArrivals(unsigned int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_arrived >= count; });
    }

    unsigned int arrivals() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrived;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    unsigned int m_arrived = 0;
};

} // namespace OrxTest
