// Helpers of the channel suites: configuration entries from XML text and a
// listener that counts the events it hears.
#pragma once

#include "orlix/common/PropertyTree.h"
#include "tests/support/EnvironmentFixture.h"
#include "zub/EventListener.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace OrxTest {

// The entry of one channel, from the XML body of a <Channel> element.
inline boost::property_tree::ptree channelEntry(const std::string& body,
                                                const std::string& name = "Ch1")
{
    return parseXml("<Channel Name=\"" + name + "\">" + body + "</Channel>").get_child("Channel");
}

class CEventRecorder : public Zub::IEventListener
{
public:
    void deviceEvent(int code) override
    {
        if (onEvent)
            onEvent(code);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.push_back(code);
    }
    std::vector<int> codes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }
    // Runs first, in the emitting thread.
    std::function<void(int)> onEvent;

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_codes;
};

} // namespace OrxTest
