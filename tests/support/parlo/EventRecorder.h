// Records the device events a listener gets, in order, from any thread.
#pragma once

#include "tests/support/WaitFor.h"
#include "zub/EventListener.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace ParloTest {

class CEventRecorder : public Zub::IEventListener
{
public:
    CEventRecorder() = default;
    CEventRecorder(const CEventRecorder&) = delete;
    CEventRecorder& operator=(const CEventRecorder&) = delete;
    // A recorder that listens through listenTo or listenToChannel takes
    // itself off its source first: the source's threads never call a
    // recorder that is gone.
    ~CEventRecorder()
    {
        if (m_stopListening)
            m_stopListening();
    }

    // Listens to a source with one listener (setEventListener) until the
    // recorder goes; the source outlives the recorder.
    template <class Source>
    void listenTo(Source& source)
    {
        source.setEventListener(this);
        m_stopListening = [&source] { source.setEventListener(nullptr); };
    }
    // The same for one channel of a device with a listener per channel.
    template <class Device>
    void listenToChannel(Device& device, unsigned short channel)
    {
        device.setChannelEventListener(channel, this);
        m_stopListening = [&device, channel, this] { device.withdrawChannelEventListener(channel, this); };
    }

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
    std::function<void()> m_stopListening;
};

} // namespace ParloTest
