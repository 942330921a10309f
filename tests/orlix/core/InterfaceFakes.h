// Minimal device, bus and channel classes for the tests of the driver
// interfaces and registries.
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IBus.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IIoChannelInterface.h"
#include "zub/EventListener.h"

#include <string>
#include <vector>

namespace OrxTest {
namespace Iface {

// The overrides do nothing and report no error, so what a test observes comes from the base class.
// The using declarations make two inherited members callable from test code.
class CFakeDevice : public Orx::IDeviceInterface
{
public:
    explicit CFakeDevice(const std::string& name) : Orx::IDeviceInterface(name) {}

    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
    void connectToDevice() override {}
    uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(uint32_t) const override { return std::string(); }
    // Code under test that asks this device for its object dictionary gets null and has to cope
    // with that.
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    using Orx::IDeviceInterface::buildDeviceName;
    using Orx::IDeviceInterface::setProductType;
};

class CFakeBus : public Orx::IBus
{
public:
    explicit CFakeBus(const std::string& name) : m_name(name) {}

    // Returns a reference to a member, so it is valid only as long as the bus exists.
    const std::string& getName() const override { return m_name; }
    void setProperties(const boost::property_tree::ptree&) override {}
    void init() override {}
    // Only flips the flag that isConnected reports; repeated calls change nothing further and no
    // call fails.
    void connect() override { m_connected = true; }
    void disconnect() override { m_connected = false; }
    void requestCommunicationStateChange(const Orx::CCommunicationStateRequest&) override {}
    bool isConnected() const override { return m_connected; }
    const std::string& getBusTypeName() const override { return m_typeName; }
    // Leaves the flag alone: a connected bus still reports itself connected after shutdown.
    void shutdown() override {}

private:
    std::string m_name;
    std::string m_typeName = "OrxTest::CFakeBus";
    bool m_connected = false;
};

// Makes emitEvent public, so a test can raise events itself, and takes over the base class
// constructors.
class CFakeChannel : public Orx::IIoChannelInterface
{
public:
    using Orx::IIoChannelInterface::emitEvent;
    using Orx::IIoChannelInterface::IIoChannelInterface;
};

// Records every event it receives, tagged with its own name.
class CRecordingListener : public Zub::IEventListener
{
public:
    // The vector is not owned and must outlive the listener. Several listeners can share one
    // vector, which then shows the order of calls across them.
    CRecordingListener(const std::string& name, std::vector<std::string>* calls)
        : m_name(name), m_calls(calls)
    {
    }
    void deviceEvent(int event) override
    {
        // Listener "A" receiving event 2 appends "A:2".
        m_calls->push_back(m_name + ":" + std::to_string(event));
    }

private:
    std::string m_name;
    std::vector<std::string>* m_calls;
};

// On every event records "R:<event>" and removes the listeners in toRemove
// from its holder (a device or a channel).
template <class Holder> class CRemovingListener : public Zub::IEventListener
{
public:
    CRemovingListener(Holder* holder, std::vector<std::string>* calls)
        : m_holder(holder), m_calls(calls)
    {
    }
    void deviceEvent(int event) override
    {
        // Recorded before the removals, since toRemove may contain this listener itself.
        m_calls->push_back("R:" + std::to_string(event));
        // Runs while the holder is still emitting, so the holder's listener collection changes in
        // the middle of its own pass.
        for (Zub::IEventListener* listener : toRemove)
            m_holder->removeEventListener(listener);
    }
    // Not emptied after use: if this listener stays registered, the next event removes the same
    // pointers again. They are not owned.
    std::vector<Zub::IEventListener*> toRemove;

private:
    Holder* m_holder;
    std::vector<std::string>* m_calls;
};

// A bus factory whose products are all null.
class CNullBusFactory : public Orx::IBusFactory
{
public:
    // The type name can be chosen, so a test can register a factory under a name of its own.
    explicit CNullBusFactory(const std::string& typeName = "OrxTest::CNullBus")
        : m_typeName(typeName)
    {
    }
    std::string getTypeName() const override { return m_typeName; }

protected:
    Orx::IBus* createObjectImpl(const boost::property_tree::ptree&) override { return nullptr; }

private:
    std::string m_typeName;
};

} // namespace Iface
} // namespace OrxTest
