// Fake buses, devices, I/O channels and their factories for tests of the
// environment and of everything configured through it. Every fake writes what
// is done to it into one journal ("connect bus B1", "setProperties device D1",
// ...) so tests can check calls and their order across objects.
//
// A configuration entry controls its fake:
//   <Name>, attribute Name or <ChannelName>   the object's name
//   <Fail>op</Fail>       the operation op ("connect", "setProperties", ...)
//                         throws std::runtime_error("<op> failed: <name>")
//   <Probe>text</Probe>   (channel) shown in the journal entries of the channel
//   <Bus>name</Bus>       (device) the factory puts the device on that bus
//   <Device>name</Device> (channel) the factory looks the device up
#pragma once

#include "orlix/common/Event.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IBus.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/ICANControllerFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IIoChannelInterface.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace OrxTest {

// Process-wide record of the calls made on fakes.
class CCallJournal
{
public:
    static CCallJournal& instance();

    void add(const std::string& entry);
    std::vector<std::string> entries() const;
    // Entries that start with prefix, in order.
    std::vector<std::string> entriesStartingWith(const std::string& prefix) const;
    bool contains(const std::string& entry) const;
    // Position of the first entry equal to entry, -1 when absent.
    int indexOf(const std::string& entry) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Type names under which registerFakeFactories() registers the fakes.
extern const char* const FakeBusType;
extern const char* const FakeDeviceType;
extern const char* const FakeChannelType;
extern const char* const FakeCANControllerType;
// A device factory whose createObject returns null.
extern const char* const NullDeviceType;

class CFakeBus : public Orx::IBus
{
public:
    explicit CFakeBus(const boost::property_tree::ptree& entry);
    ~CFakeBus() override;

    const std::string& getName() const override { return m_name; }
    void setProperties(const boost::property_tree::ptree& properties) override;
    void init() override;
    void connect() override;
    void disconnect() override;
    void requestCommunicationStateChange(const Orx::CCommunicationStateRequest& request) override;
    bool isConnected() const override { return m_connected; }
    const std::string& getBusTypeName() const override;
    void shutdown() override;

    // Forces the connection state, e.g. to test requests to disconnected buses.
    void setConnected(bool connected) { m_connected = connected; }

private:
    void record(const std::string& operation, const std::string& detail = std::string());

    std::string m_name;
    std::string m_fail;
    bool m_connected = false;
};

// A second bus class, for casts that must fail.
class COtherFakeBus : public CFakeBus
{
public:
    using CFakeBus::CFakeBus;
};

class CFakeDevice : public Orx::IDeviceInterface
{
public:
    explicit CFakeDevice(const boost::property_tree::ptree& entry);
    ~CFakeDevice() override;

    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
    void setProperties(const boost::property_tree::ptree& properties) override;
    void connectToDevice() override;
    void disconnectFromDevice() override;
    uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    // Run in connectToDevice and in the destructor, to act from inside them.
    std::function<void()> onConnect;
    std::function<void()> onDestroy;

private:
    void record(const std::string& operation, const std::string& detail = std::string());

    std::string m_fail;
};

class CFakeChannel : public Orx::IIoChannelInterface
{
public:
    explicit CFakeChannel(const boost::property_tree::ptree& entry);
    ~CFakeChannel() override;

    void connectToDevice() override;
    void setProperties(const boost::property_tree::ptree& properties) override;

private:
    void record(const std::string& operation, const std::string& detail = std::string());

    std::string m_fail;
};

class CFakeBusFactory : public Orx::IBusFactory
{
public:
    explicit CFakeBusFactory(std::string typeName = FakeBusType) : m_typeName(std::move(typeName))
    {
    }
    std::string getTypeName() const override { return m_typeName; }

protected:
    Orx::IBus* createObjectImpl(const boost::property_tree::ptree& properties) override;

private:
    std::string m_typeName;
};

class CFakeDeviceFactory : public Orx::IDeviceFactory
{
public:
    explicit CFakeDeviceFactory(std::string typeName = FakeDeviceType, bool createsNull = false)
        : m_typeName(std::move(typeName)), m_createsNull(createsNull)
    {
    }
    std::string getTypeName() const override { return m_typeName; }

protected:
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;

private:
    std::string m_typeName;
    bool m_createsNull;
};

class CFakeChannelFactory : public Orx::IIoChannelFactory
{
public:
    explicit CFakeChannelFactory(std::string typeName = FakeChannelType)
        : m_typeName(std::move(typeName))
    {
    }
    std::string getTypeName() const override { return m_typeName; }

protected:
    Orx::IIoChannelInterface*
    createObjectImpl(const boost::property_tree::ptree& properties) override;

private:
    std::string m_typeName;
};

class CFakeCANControllerFactory : public Orx::ICANControllerFactory
{
public:
    std::string getTypeName() const override { return FakeCANControllerType; }

protected:
    Zub::ICANController* createObjectImpl(const boost::property_tree::ptree&) override
    {
        return nullptr;
    }
};

// Puts the fake bus, device (including the null one) and channel factories
// into the current environment's factory registries.
void registerFakeFactories();

// Connects registerFakeFactories() to the current environment's
// registerFactories() signal, as the built-in plug-ins do; the environment's
// shutdown() drops the connection.
boost::signals2::connection connectFakeFactories();

// An event whose text is "Event <id>"; or one of any sender, type byte
// (kind in the low four bits, severity in the high four), data word and text.
class CFakeEvent : public Orx::CEvent
{
public:
    explicit CFakeEvent(int id);
    CFakeEvent(Orx::INamedObject* sender, std::uint8_t typeAndLevel, std::uint32_t data,
               std::string text);
    std::string toString() const override;
    int id() const { return m_id; }

private:
    int m_id;
    std::string m_text;
};

} // namespace OrxTest
