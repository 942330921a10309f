// Records the device events a listener gets, in order, from any thread.
#pragma once

#include "tests/support/WaitFor.h"
#include "zub/EventListener.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ParloTest {

class CEventRecorder : public Zub::IEventListener
{
public:
    void deviceEvent(int event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<int> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    bool waitFor(int event) const
    {
        return OrxTest::waitFor([&] {
            const std::vector<int> all = events();
            return std::find(all.begin(), all.end(), event) != all.end();
        });
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_events;
};

} // namespace ParloTest
