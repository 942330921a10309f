// Process I/O drivers against local twins of I/O nodes on the simulated CAN
// bus: the twins boot on their own buses, the environment configures a
// CANopen bus "CAN1" on the same simulated bus with the CANopen plug-in's
// registration, and connects. Channel events are recorded per channel.
#pragma once

#include "orlix/core/Environment.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/canopen/CANopenTestFactories.h"
#include "tests/support/parlo/LocalNodeNetwork.h"
#include "tests/support/parlo/LocalNodeValues.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ProcessIoTest {

// (channel, code) of every event one channel listener received.
class CChannelEvents : public Zub::IEventListener
{
public:
    explicit CChannelEvents(unsigned short channel) : m_channel(channel) {}
    void deviceEvent(int code) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.push_back(code);
    }
    std::vector<int> codes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }
    unsigned short channel() const { return m_channel; }

private:
    unsigned short m_channel;
    mutable std::mutex m_mutex;
    std::vector<int> m_codes;
};

// Listeners on channels 0 to count - 1 of a device; the channels that got an
// event, in order of their numbers.
class CChannelRecorder
{
public:
    CChannelRecorder(Orx::IIoDeviceInterface& io, unsigned short count) : m_io(io)
    {
        for (unsigned short c = 0; c < count; ++c)
            m_listeners.emplace_back(new CChannelEvents(c));
        for (auto& listener : m_listeners)
            m_io.setChannelEventListener(listener->channel(), listener.get());
    }
    ~CChannelRecorder()
    {
        for (auto& listener : m_listeners)
            m_io.withdrawChannelEventListener(listener->channel(), listener.get());
    }
    // (channel, code) pairs, by channel.
    std::vector<std::pair<unsigned short, int>> events() const
    {
        std::vector<std::pair<unsigned short, int>> all;
        for (const auto& listener : m_listeners)
            for (int code : listener->codes())
                all.emplace_back(listener->channel(), code);
        return all;
    }
    bool waitForCount(std::size_t count) const
    {
        return OrxTest::waitFor([&] { return events().size() >= count; });
    }

private:
    Orx::IIoDeviceInterface& m_io;
    std::vector<std::unique_ptr<CChannelEvents>> m_listeners;
};

class ProcessIoNetworkTest : public ::testing::Test
{
protected:
    static constexpr unsigned int CYCLE_MS = 5;

    void TearDown() override { Orx::CEnvironment::getInstance()->shutdown(); }

    template <class Node, class... Args>
    Node& addNode(Args&&... args)
    {
        Node& node = network.addNode<Node>(CYCLE_MS, std::forward<Args>(args)...);
        EXPECT_TRUE(network.startAndWaitForPreOperational(node));
        return node;
    }

    // A fresh environment with the plug-in's and the tests' factories.
    Orx::CEnvironment* fresh()
    {
        Orx::CEnvironment::getInstance()->shutdown();
        Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
        Orx::registerCANopenPlugin();
        Zub::CSimCanBus* simBus = &network.simBus();
        environment->registerFactories().connect([simBus] { OrxTest::registerCANopenTestFactories(simBus); });
        environment->registerFactories()();
        return environment;
    }

    // Configures "CAN1" with the devices and channels, and connects.
    void configure(const std::string& devices, const std::string& channels = "")
    {
        Orx::CEnvironment* environment = fresh();
        boost::property_tree::ptree tree = OrxTest::orlixTree(
            "<BusList>" + CANopenTest::busXml("CAN1") + "</BusList><DeviceList>" + devices +
            "</DeviceList><ChannelList>" + channels + "</ChannelList>");
        environment->initializeFromTree(tree);
        environment->connect();
    }

    static std::string deviceXml(const std::string& name, const std::string& type, const std::string& nodeType,
                                 int nodeId, const std::string& extra = "")
    {
        return "<Device Name=\"" + name + "\"><Type>" + type + "</Type><Bus>CAN1</Bus><CANopenDevice>" + nodeType +
               "</CANopenDevice><NodeId>" + std::to_string(nodeId) + "</NodeId>" + extra + "</Device>";
    }

    // The device the registry holds under the name, as T.
    template <class T>
    static T* device(const std::string& name)
    {
        return dynamic_cast<T*>(Orx::CEnvironment::getInstance()->deviceRegistry().get(name).get());
    }

    // SDO uploads of the master from the node's index and sub-index, once at
    // least `least` of them reached the recorder (it hears the bus on its own
    // thread).
    std::size_t uploads(unsigned char node, unsigned short index, unsigned char sub, std::size_t least)
    {
        OrxTest::waitFor([&] { return uploads(node, index, sub) >= least; });
        return uploads(node, index, sub);
    }
    std::size_t uploads(unsigned char node, unsigned short index, unsigned char sub)
    {
        std::size_t count = 0;
        for (const Zub::CCANMsg& frame : network.recorder().framesWithId(0x600u + node))
            if (frame[0] == 0x40 && frame[1] == (index & 0xFF) && frame[2] == (index >> 8) && frame[3] == sub)
                ++count;
        return count;
    }

    // Starts every node (NMT start), so their transmit PDOs flow.
    void startNodes(std::initializer_list<Zub::CSlaveDevice*> nodes)
    {
        Orx::CEnvironment::getInstance()->requestCommunicationStateChange(Orx::CCommunicationStateRequest::START);
        for (Zub::CSlaveDevice* node : nodes)
            EXPECT_TRUE(OrxTest::waitFor([node] { return node->getNmtState() == 5; }));
    }

    ParloTest::CLocalNodeNetwork network;
};

} // namespace ProcessIoTest
