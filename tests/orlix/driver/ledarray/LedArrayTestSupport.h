// Common ground of the LED array tests: the simulation tests' fresh
// environment, with serial buses and real LED array devices entered into it
// as a configuration would, and a recorder of an I/O object's events.
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice.h"
#include "orlix/driver/ledarray/RixBus.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/ScopedEnv.h"
#include "zub/EventListener.h"

#include <rix/RixDevice.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace OrxTest {

inline boost::property_tree::ptree tree(std::initializer_list<std::pair<std::string, std::string>> entries)
{
    boost::property_tree::ptree result;
    for (const auto& entry : entries)
        result.put(entry.first, entry.second);
    return result;
}

// Behind each refusal of a layout that leaves LED channels beyond 253
// without their place in the bank objects.
inline const std::string BankObjectsReason =
    " (the LED channels beyond 253 lie in the bank objects 2101h + channel / (Single / Bank), sub-index channel "
    "mod (Single / Bank) + 1, which must not pass 21FFh and 255)";

// Hears the channel events of an I/O object in the order they come.
class CIoEvents
{
public:
    class CListener : public Zub::IEventListener
    {
    public:
        CListener(CIoEvents* owner, unsigned short channel) : m_owner(owner), m_channel(channel) {}
        void deviceEvent(int eventId) override { m_owner->record(m_channel, eventId); }

    private:
        CIoEvents* m_owner;
        unsigned short m_channel;
    };

    std::vector<std::pair<unsigned short, int>> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    std::unique_ptr<CListener> listener(unsigned short channel) { return std::make_unique<CListener>(this, channel); }

private:
    void record(unsigned short channel, int eventId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.emplace_back(channel, eventId);
    }
    mutable std::mutex m_mutex;
    std::vector<std::pair<unsigned short, int>> m_events;
};

// Counts the events that a channel object tells, from whatever thread (the
// polling thread's). Listens from construction on and stops first thing in
// its destructor, waiting for a call under way, so that no event reaches it
// once it is gone. The channel object must outlive it.
class CChannelEventCount : public Zub::IEventListener
{
public:
    explicit CChannelEventCount(Orx::IIoChannelInterface* channel) : m_channel(channel)
    {
        m_channel->addEventListener(this);
    }
    ~CChannelEventCount() { m_channel->removeEventListenerAndWait(this); }
    CChannelEventCount(const CChannelEventCount&) = delete;
    CChannelEventCount& operator=(const CChannelEventCount&) = delete;

    void deviceEvent(int) override { ++m_count; }
    int count() const { return m_count; }

private:
    Orx::IIoChannelInterface* const m_channel;
    std::atomic<int> m_count{0};
};

class CLedArrayEnvironment : public CSimTestBase
{
protected:
    static void connectSimulatedBus() { simBus()->connect(); }

    // A serial bus named name on port, registered in the environment. The
    // driver's wait, 2000 ms unless given, outlasts a test process stalled
    // for a few hundred milliseconds within one exchange.
    static std::shared_ptr<Orx::CRixBus> addBus(const std::string& port, unsigned int timeoutMs = 2000,
                                                const std::string& name = "Line")
    {
        auto bus = std::make_shared<Orx::CRixBus>(name);
        bus->setProperties(tree({{"BaudRate", "115200"}, {"DeviceName", port}, {"TimeoutMs", std::to_string(timeoutMs)}}));
        environment()->busRegistry().put(bus);
        return bus;
    }

    // An LED array on bus, owned by the environment's device registry.
    static Orx::CLedArrayAnalogOutDevice* addDevice(Orx::CRixBus& bus, int hardwareVersion, bool readConfig,
                                                    const std::string& name = "LA")
    {
        auto device = std::make_shared<Orx::CLedArrayAnalogOutDevice>(name);
        bus.addDevice(device.get());
        environment()->deviceRegistry().put(device);
        device->setProperties(tree({{"HardwareVersion", std::to_string(hardwareVersion)},
                                    {"ReadConfigFromDevice", readConfig ? "true" : "false"}}));
        return device.get();
    }

    // Only the ports a test names are searched, never the machine's own.
    CScopedEnv m_noSearch{RIX_SEARCH_PORTS_VARIABLE, std::string()};
};

} // namespace OrxTest
