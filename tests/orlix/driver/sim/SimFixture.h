// Common ground of the simulation tests: a fresh environment in which the
// simulation plug-in has registered its factories and "SimulatedBus".
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimPlugin.h"

#include "orlix/core/IDeviceFactory.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OrxTest {

// What an exception of type E thrown by action says, or "" when action
// returns normally.
template <class E, class F> std::string simMessageOf(F&& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    return std::string();
}

// Records the channel events it hears, from whatever thread emits them.
class CEventRecorder : public Zub::IEventListener
{
public:
    void deviceEvent(int eventId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(eventId);
    }
    std::vector<int> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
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

// A configuration entry naming a device.
inline boost::property_tree::ptree deviceEntry(const std::string& name, const std::string& type)
{
    boost::property_tree::ptree tree;
    tree.put("<xmlattr>.Name", name);
    tree.put("Type", type);
    return tree;
}

class CSimTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Orx::CEnvironment::getInstance()->shutdown();
        Orx::registerSimPlugin();
        Orx::CEnvironment::getInstance()->registerFactories()();
    }

    void TearDown() override { Orx::CEnvironment::getInstance()->shutdown(); }

    static Orx::CEnvironment* environment() { return Orx::CEnvironment::getInstance(); }

    static Orx::CSimBus* simBus()
    {
        return environment()->getBus<Orx::CSimBus>("SimulatedBus");
    }

    // A device of type D built by its factory from entry, on "SimulatedBus".
    template <class D, class Factory>
    static std::unique_ptr<D> build(const boost::property_tree::ptree& entry)
    {
        Factory factory;
        Orx::IDeviceInterface* device = factory.createObject(entry);
        D* typed = dynamic_cast<D*>(device);
        if (typed == nullptr)
            delete device;
        return std::unique_ptr<D>(typed);
    }

    static const std::string& notConnectedText()
    {
        static const std::string text = "Data link layer error - bus SimulatedBus not connected";
        return text;
    }
};

} // namespace OrxTest
