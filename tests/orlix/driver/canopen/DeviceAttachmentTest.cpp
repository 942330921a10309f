// Attaching drivers to the CANopen bus, making their nodes, and what the
// bus's connect does with absent or wrong nodes.
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/master/CANopenMaster.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using CANopenTest::CCANopenNetwork;
using OrxTest::CTestCANopenDriver;
using OrxTest::messageOf;

// A device of another kind than CANopen.
class CPlainDevice : public Orx::IDeviceInterface
{
public:
    // The name given here is the one the bus puts in its refusals, which
    // OnlyCANopenDriversAreTaken compares word for word.
    CPlainDevice() : Orx::IDeviceInterface("Plain") {}
    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
    void connectToDevice() override {}
    uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }
};

// The simulated network with twins for nodes 5 and 6 is made once for the suite, while each test
// configures its own environment on top of it and TearDown shuts that down. Whatever a test leaves
// in a twin, such as recorded frames, is therefore still there for the next one.
class DeviceAttachmentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { network = new CCANopenNetwork({5, 6}); }
    static void TearDownTestSuite()
    {
        delete network;
        network = nullptr;
    }
    void TearDown() override { CCANopenNetwork::shutdownEnvironment(); }

    // Takes the driver elements as XML; an empty string gives a bus without drivers, for tests
    // that make nodes or drivers by hand.
    static Orx::CParloCANopenBus* configure(const std::string& devices)
    {
        network->configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1"), devices));
        return CCANopenNetwork::bus("CAN1");
    }

    // The node ID is text, not a number, so that a test can pass values such as "-5" or "261" just
    // as a configuration file would hold them.
    static boost::property_tree::ptree nodeElement(const std::string& nodeId, int logicalDevices = 1)
    {
        boost::property_tree::ptree element;
        element.put("NodeId", nodeId);
        element.put("LogicalDevices", logicalDevices);
        return element;
    }

    static CCANopenNetwork* network;
};

CCANopenNetwork* DeviceAttachmentTest::network = nullptr;

TEST_F(DeviceAttachmentTest, TwoNodesUnderOneIdAreAConfigurationError)
{
    Orx::CParloCANopenBus* bus = configure(CANopenTest::driverXml("First", "CAN1", 5));
    // Making a node does not claim its ID: this succeeds although First already holds 5. The clash
    // only shows when a driver using the node is added to the bus.
    Zub::CRemoteDevice* second = bus->createCANopenDevice("Test::CANopenNode", nodeElement("5"));
    CTestCANopenDriver driver("Second", second->logicalDeviceAt(0));
    EXPECT_EQ("Node ID 5 already registered to bus CAN1",
              messageOf<Orx::CConfigurationException>([&] { bus->addDevice(&driver); }));
    // A refused driver must leave no trace: it has no bus, ID 5 still leads to First's node, and
    // the list still holds one logical device.
    EXPECT_EQ(nullptr, driver.getBus());
    EXPECT_EQ(CCANopenNetwork::driver("First")->getCANopenDevice()->CANopenNode(), bus->remoteDeviceByNodeId(5));
    EXPECT_EQ(1u, bus->logicalDevices().size());
}

// Left creates node 5 with two logical devices and Right takes the one at index 1, so two drivers
// share one remote node instead of clashing over the ID.
TEST_F(DeviceAttachmentTest, ASecondDriverSharesTheNodeAndRemovingEitherUnregistersIt)
{
    Orx::CParloCANopenBus* bus = configure(
        CANopenTest::driverXml("Left", "CAN1", 5, "<LogicalDevices>2</LogicalDevices>") +
        CANopenTest::driverXml("Right", "CAN1", 5, "<LogicalDevice>1</LogicalDevice>"));
    Zub::CRemoteDevice* node = bus->remoteDeviceByNodeId(5);
    EXPECT_EQ(node, bus->canopenMaster()->getDevice(5));
    EXPECT_EQ(2u, bus->logicalDevices().size());

    OrxTest::CLogCapture configuration("CfgLogger");
    // Removal acts on the whole node but on just one logical device. The ID, the lookup and the
    // master's entry all go, while the list shrinks from two to one because Left's logical device
    // stays.
    bus->removeDevice(CCANopenNetwork::driver("Right"));
    EXPECT_EQ(1, configuration.count("Device Right NodeId 5 removed from bus CAN1"));
    EXPECT_FALSE(bus->isNodeIdOnBus(5));
    EXPECT_EQ(nullptr, bus->remoteDeviceByNodeId(5));
    EXPECT_EQ(nullptr, bus->canopenMaster()->getDevice(5));
    EXPECT_EQ(1u, bus->logicalDevices().size());
}

TEST_F(DeviceAttachmentTest, OnlyCANopenDriversAreTaken)
{
    Orx::CParloCANopenBus* bus = configure("");
    CPlainDevice plain;
    EXPECT_EQ("Device Plain is no CANopen device and cannot be added to bus CAN1",
              messageOf<Orx::CConfigurationException>([&] { bus->addDevice(&plain); }));
    OrxTest::CLogCapture configuration("CfgLogger");
    // Unlike addDevice, removing a device of the wrong kind does not throw; it is only reported to
    // the log.
    bus->removeDevice(&plain);
    EXPECT_EQ(1, configuration.count("Device Plain is no CANopen device and is not on bus CAN1"));
    // The right kind of driver is not enough. Without a logical device there is no node to
    // register, so it is refused with the same exception type.
    CTestCANopenDriver homeless("Homeless", nullptr);
    EXPECT_THROW(bus->addDevice(&homeless), Orx::CConfigurationException);
}

TEST_F(DeviceAttachmentTest, ADriverThatGoesIsForgottenByTheBus)
{
    Orx::CParloCANopenBus* bus = configure("");
    Zub::CRemoteDevice* node = bus->createCANopenDevice("Test::CANopenNode", nodeElement("6"));
    auto driver = std::make_unique<CTestCANopenDriver>("Short", node->logicalDeviceAt(0));
    // The bus gets a plain pointer and the test keeps ownership, so the driver can be destroyed
    // while still attached.
    bus->addDevice(driver.get());
    ASSERT_TRUE(bus->isNodeIdOnBus(6));
    // Nobody calls removeDevice here. Destroying the driver must itself detach it, otherwise the
    // bus would keep a dangling pointer to it.
    driver.reset();
    EXPECT_FALSE(bus->isNodeIdOnBus(6));
    EXPECT_TRUE(bus->logicalDevices().empty());
    EXPECT_EQ(nullptr, bus->canopenMaster()->getDevice(6));
}

TEST_F(DeviceAttachmentTest, NodeIdsOutsideTheCANopenRangeMakeNoNode)
{
    Orx::CParloCANopenBus* bus = configure("");
    // 0 and 128 lie one step beyond either end of the valid range 1 to 127. The check has to see
    // the full value: 261 is 256 + 5 and would pass as node 5 if it were cut to eight bits first.
    for (const char* id : {"0", "128", "200", "261", "-5"})
        EXPECT_THROW(bus->createCANopenDevice("Test::CANopenNode", nodeElement(id)), Orx::CConfigurationException)
            << id;
    EXPECT_EQ("Factory Zub::CNoSuchDevice does not exist in factory registry",
              messageOf<Orx::CConfigurationException>(
                  [&] { bus->createCANopenDevice("Zub::CNoSuchDevice", nodeElement("5")); }));
    OrxTest::CLogCapture configuration("CfgLogger");
    // 127 is the highest ID allowed. The log capture starts after the refusals, so the count of
    // one belongs to this creation alone.
    Zub::CRemoteDevice* node = bus->createCANopenDevice("Test::CANopenNode", nodeElement("127", 3));
    EXPECT_EQ(127, node->getNodeId());
    EXPECT_EQ(3, node->numberOfLogicalDevices());
    EXPECT_EQ(1, configuration.count("CANopen device created"));
}

// Node 9 has no twin on the network, so Missing cannot answer, while Present on node 5 can. One
// absent node is enough to fail the connect of the environment.
TEST_F(DeviceAttachmentTest, AnAbsentNodeFailsTheConnectAndClosesTheNetwork)
{
    Orx::CParloCANopenBus* bus =
        configure(CANopenTest::driverXml("Present", "CAN1", 5) + CANopenTest::driverXml("Missing", "CAN1", 9));
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const std::string message =
        messageOf<Orx::CConfigurationException>([] { Orx::CEnvironment::getInstance()->connect(); });
    EXPECT_EQ("Device Missing not available on bus CAN1", message);
    EXPECT_EQ(1, exceptions.count("Exception CConfigurationException thrown: Device Missing not available on bus CAN1"));
    // Both layers must be closed again, the driver side's bus and the CANopen bus beneath it, even
    // though one of the nodes was there.
    EXPECT_FALSE(bus->isConnected());
    EXPECT_FALSE(bus->canopenBus()->isConnected());
}

TEST_F(DeviceAttachmentTest, AWrongProductFailsWithTheWholeText)
{
    // The vendor ID has no 0x prefix and is still read as hexadecimal, so it matches the twin's
    // 0xabcd. Only the product code differs, 123f against the twin's 1234.
    Orx::CParloCANopenBus* bus = configure(CANopenTest::driverXml(
        "Pump6", "CAN1", 6, R"(<Identity VendorId="ABCD" ProductCode="0x0000123F"/>)"));
    const std::string message =
        messageOf<Orx::CConfigurationException>([] { Orx::CEnvironment::getInstance()->connect(); });
    // The comparison covers the exact layout: two spaces after the closing bracket, 0x before the
    // vendor IDs but not before the product codes, and no leading zeros.
    EXPECT_EQ("Wrong device detected. Device type of node 6 (Pump6)  does not match the device type in the device "
              "configuration file.\n\nExpected device: Vendor ID: 0xabcd  Product code: 123f\n"
              "Detected device: Vendor ID: 0xabcd  Product code: 1234",
              message);
    EXPECT_FALSE(bus->isConnected());
}

// The identity check needs both values. Pump5 gives no product code and Pump6 gives one that is no
// number, so neither is checked. Pump6's vendor BAD differs from the twin's and would fail the
// connect if it were compared.
TEST_F(DeviceAttachmentTest, AnIdentityWithOneValueIsNotChecked)
{
    Orx::CParloCANopenBus* bus = configure(
        CANopenTest::driverXml("Pump5", "CAN1", 5, R"(<Identity VendorId="0xBAD"/>)") +
        CANopenTest::driverXml("Pump6", "CAN1", 6, R"(<Identity VendorId="BAD" ProductCode="none"/>)"));
    // The recorded frames are cleared before the connect so that the search for reads of 1018h
    // subindex 1, the vendor ID, covers this connect only.
    network->twin(5).clearFrames();
    network->twin(6).clearFrames();
    Orx::CEnvironment::getInstance()->connect();
    EXPECT_TRUE(bus->isConnected());
    EXPECT_TRUE(CANopenTest::uploadsOf(network->twin(5), 0x1018, 1).empty());
    EXPECT_TRUE(CANopenTest::uploadsOf(network->twin(6), 0x1018, 1).empty());
    Orx::CEnvironment::getInstance()->disconnect();
}

TEST_F(DeviceAttachmentTest, EventsOfANodeWhoseDeviceLeavesMeanwhileAreSafe)
{
    Orx::CParloCANopenBus* bus = configure(CANopenTest::driverXml("Flood5", "CAN1", 5));
    Orx::CEnvironment::getInstance()->connect();
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        // 0x085 is 0x80 + 5, the emergency identifier of node 5. The error code goes low byte
        // first, so 0x10, 0x81 is read as 0x8110.
        Zub::CCANMsg frame(0x085, 8);
        frame[0] = 0x10;
        frame[1] = 0x81;
        while (!stop)
            network->twin(5).send(frame);
    });
    // Emergencies are being turned into events while the device leaves.
    ASSERT_NE(nullptr, CCANopenNetwork::waitForEvent([](const Orx::CEvent& e) { return e.getType() == 5; }));
    // The sender is still running at this point, which is the purpose of the test: stopping it
    // first would leave no overlap between removal and incoming emergencies.
    bus->removeDevice(CCANopenNetwork::driver("Flood5"));
    // Has to come before the join, since the sending loop ends only when it sees this flag.
    stop = true;
    flood.join();
    EXPECT_FALSE(bus->isNodeIdOnBus(5));
    Orx::CEnvironment::getInstance()->disconnect();
}

// Eight threads ask for the registry at once and each must get the same object. Every thread
// writes its own slot of a vector that is sized beforehand, so the slots need no lock.
TEST(CANopenNodeFactoryRegistryTest, IsFilledOnceWhoeverAsksFirst)
{
    std::vector<Orx::CFactoryRegistry<Orx::ICANopenDeviceFactory>*> seen(8, nullptr);
    std::vector<std::thread> askers;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (std::size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back([&seen, i] { seen[i] = &Orx::canopenNodeFactoryRegistry(); });
    for (std::thread& asker : askers)
        asker.join();
    for (auto* registry : seen)
        EXPECT_EQ(&Orx::canopenNodeFactoryRegistry(), registry);
}

struct NodeIdCase
{
    const char* xml;
    int nodeId;
};

// GoogleTest finds this by argument lookup and shows the XML for a failing case instead of the raw
// bytes of the struct.
void PrintTo(const NodeIdCase& c, std::ostream* os)
{
    *os << c.xml;
}

class NodeIdFromPropertiesTest : public ::testing::TestWithParam<NodeIdCase>
{
};

// The NodeId element takes precedence over the NodeId attribute of CANopenDevice, which serves as
// the fallback.
TEST_P(NodeIdFromPropertiesTest, ElementFirstThenAttribute)
{
    const boost::property_tree::ptree element = OrxTest::parseXml(GetParam().xml).get_child("Device");
    EXPECT_EQ(GetParam().nodeId, Orx::ICANopenDeviceFactory::nodeIdFromProperties(element));
}

// With both present the element's 5 wins over the attribute's 7. In the last case "five" is no
// number, so the element counts as absent and the attribute gives 7.
INSTANTIATE_TEST_SUITE_P(
    Elements, NodeIdFromPropertiesTest,
    ::testing::Values(NodeIdCase{"<Device><NodeId>5</NodeId></Device>", 5},
                      NodeIdCase{R"(<Device><CANopenDevice NodeId="7">X</CANopenDevice></Device>)", 7},
                      NodeIdCase{R"(<Device><NodeId>5</NodeId><CANopenDevice NodeId="7">X</CANopenDevice></Device>)", 5},
                      NodeIdCase{R"(<Device><NodeId>five</NodeId><CANopenDevice NodeId="7">X</CANopenDevice></Device>)",
                                 7}));

TEST(NodeIdFromPropertiesErrorsTest, MissingOrUnreadableOrOutOfRange)
{
    auto nodeId = [](const std::string& xml) {
        return Orx::ICANopenDeviceFactory::nodeIdFromProperties(OrxTest::parseXml(xml).get_child("Device"));
    };
    // Caught by hand because the text matters too: it must name the attribute's path, the last
    // place searched.
    try {
        nodeId("<Device><CANopenDevice>X</CANopenDevice></Device>");
        ADD_FAILURE() << "no error";
    } catch (const boost::property_tree::ptree_bad_path& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("CANopenDevice.<xmlattr>.NodeId")) << e.what();
    }
    // An unreadable attribute is an error of its own kind, bad data and not a bad path, as there
    // is no further place to fall back to.
    EXPECT_THROW(nodeId(R"(<Device><CANopenDevice NodeId="x">X</CANopenDevice></Device>)"),
                 boost::property_tree::ptree_bad_data);
    // 261 would be node 5 in eight bits.
    EXPECT_THROW(nodeId("<Device><NodeId>261</NodeId></Device>"), Orx::CConfigurationException);
}

} // namespace
