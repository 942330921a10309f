// The CiA 402 axis factory on a configured CANopen bus: axes of one module
// share their node, and an entry whose node, logical device or bus is not
// what the axis drives is refused before anything reaches the bus.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/FakeCoreObjects.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using CANopenTest::CCANopenNetwork;

// The test network is made once for the suite, while the environment on it is configured before
// each test and shut down after it. Axes are built by the registered factories from XML entries
// and checked through the bus they joined. The returned devices are locals of the tests, so they
// are gone before TearDown shuts the environment down.
class AxisFactoryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { network = new CCANopenNetwork({}); }
    static void TearDownTestSuite()
    {
        delete network;
        network = nullptr;
    }
    void SetUp() override
    {
        network->configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1"), ""));
        // Looked up again for each test, since the previous environment, and its buses with it,
        // has been shut down.
        bus = CCANopenNetwork::bus("CAN1");
    }
    void TearDown() override { CCANopenNetwork::shutdownEnvironment(); }

    static std::unique_ptr<Orx::IDeviceInterface> create(const std::string& xml, const char* type = "Orx::CAxisCANopenDS402")
    {
        // Takes the same route as a configured device: the type name selects the factory in the
        // registry, which builds the device from the entry. An exception of the factory passes
        // through to the test, and on success the caller owns the device.
        const boost::property_tree::ptree element = OrxTest::parseXml(xml).get_child("Device");
        auto factory = Orx::CEnvironment::getInstance()->getDeviceFactoryRegistry().get(type);
        return std::unique_ptr<Orx::IDeviceInterface>(factory->createObject(element));
    }

    static CCANopenNetwork* network;
    Orx::CParloCANopenBus* bus = nullptr;
};

CCANopenNetwork* AxisFactoryTest::network = nullptr;

TEST_F(AxisFactoryTest, AxesOfOneModuleShareTheirNode)
{
    auto first = create(R"(<Device Name="AxisA"><Bus>CAN1</Bus><NodeId>5</NodeId>
        <CANopenDevice>Zub::Trinamic::CTmcmTripleAxisStepperModule</CANopenDevice></Device>)");
    // The second names no node type: the node is on the bus already.
    auto second = create(R"(<Device Name="AxisB"><Bus>CAN1</Bus><NodeId>5</NodeId><LogicalDevice>2</LogicalDevice></Device>)");
    auto* a = dynamic_cast<Orx::CAxisCANopenDS402*>(first.get());
    auto* b = dynamic_cast<Orx::CAxisCANopenDS402*>(second.get());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a->getCANopenDevice()->CANopenNode(), b->getCANopenDevice()->CANopenNode());
    EXPECT_EQ(bus->remoteDeviceByNodeId(5), a->getCANopenDevice()->CANopenNode());
    // The second axis is bound to logical device 2 of the node that the first one created. That
    // node is reused, although the entry of the second names no CANopenDevice.
    EXPECT_EQ(b->getCANopenDevice(), bus->remoteDeviceByNodeId(5)->logicalDeviceAt(2));
    EXPECT_EQ(2u, bus->logicalDevices().size());
    EXPECT_EQ("CAN1", a->getBus()->getName());
}

// Three ways to miss a drive: the logical device is of another class, the node has no such logical
// device, or the bus is not a CANopen bus. The message names the entry, the requested type, the
// reason and the expected class.
TEST_F(AxisFactoryTest, AnEntryThatGivesNoDriveIsRefusedAndNothingJoinsTheBus)
{
    boost::property_tree::ptree fakeBus;
    fakeBus.put("<xmlattr>.Name", "Fake");
    // Registers a bus of another kind next to CAN1, so the third entry finds its bus by name and
    // fails on the type of it.
    Orx::CEnvironment::getInstance()->busRegistry().put(std::make_shared<OrxTest::CFakeBus>(fakeBus));
    struct CCase
    {
        const char* xml;
        const char* message;
    };
    const CCase cases[] = {
        {R"(<Device Name="Io"><Bus>CAN1</Bus><NodeId>6</NodeId><CANopenDevice>Zub::CDS401GenericIoDevice</CANopenDevice></Device>)",
         "Device Io (CANopenDevice \"Zub::CDS401GenericIoDevice\"): logical device 0 is of another class, expected "
         "Zub::DS402::CDriveDevice"},
        {R"(<Device Name="Third"><Bus>CAN1</Bus><NodeId>7</NodeId><LogicalDevice>3</LogicalDevice>
             <CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice></Device>)",
         "Device Third (CANopenDevice \"Zub::DS402::CDriveDevice\"): the node has no logical device 3, expected "
         "Zub::DS402::CDriveDevice"},
        {R"(<Device Name="Far"><Bus>Fake</Bus><NodeId>8</NodeId><CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice></Device>)",
         "Device Far (CANopenDevice \"Zub::DS402::CDriveDevice\"): bus Fake is no CANopen bus, expected "
         "Zub::DS402::CDriveDevice"},
    };
    for (const CCase& c : cases) {
        OrxTest::CLogCapture log("ExceptionLogger");
        EXPECT_EQ(c.message, OrxTest::messageOf<Orx::CConfigurationException>([&] { create(c.xml); }));
        EXPECT_EQ(1, log.count(std::string("Exception CConfigurationException thrown: ") + c.message));
    }
    EXPECT_TRUE(bus->logicalDevices().empty());
    // A node made for a refused entry must not stay behind, or its number would be taken for a
    // corrected one.
    for (unsigned char id : {6, 7, 8})
        EXPECT_FALSE(bus->isNodeIdOnBus(id)) << int(id);
    // None of the refused axes holds its name.
    EXPECT_NO_THROW(create(R"(<Device Name="Io"><Bus>CAN1</Bus><NodeId>9</NodeId>
        <CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice></Device>)"));
}

TEST_F(AxisFactoryTest, EposAxesMakeANodeEachAndASecondOnATakenIdIsRefused)
{
    auto first = create(R"(<Device Name="EposA"><Bus>CAN1</Bus><NodeId>11</NodeId>
        <CANopenDevice>Zub::Epos::CEposDrive</CANopenDevice></Device>)",
                        "Orx::CEposAxis");
    ASSERT_NE(nullptr, dynamic_cast<Orx::CEposAxis*>(first.get()));
    // Here the second entry is refused even though it names the same node type. Unlike the axes of
    // one module, an Epos axis makes its own node and does not join one that exists.
    EXPECT_EQ("Node ID 11 already registered to bus CAN1", OrxTest::messageOf<Orx::CConfigurationException>([&] {
                  create(R"(<Device Name="EposB"><Bus>CAN1</Bus><NodeId>11</NodeId>
                      <CANopenDevice>Zub::Epos::CEposDrive</CANopenDevice></Device>)",
                         "Orx::CEposAxis");
              }));
    EXPECT_EQ(1u, bus->logicalDevices().size());
    // The refused axis left its I/O names free.
    EXPECT_THROW(Orx::IDigitalInInterface::NameServer.lookup("EposBDigitalIn"), Orx::CConfigurationException);
    // The class check is stricter for this axis: a general CiA 402 drive is not enough, logical
    // device 0 has to be an Epos drive.
    EXPECT_EQ("Device Drive (CANopenDevice \"Zub::DS402::CDriveDevice\"): logical device 0 is of another class, "
              "expected Zub::Epos::CEposDrive",
              OrxTest::messageOf<Orx::CConfigurationException>([&] {
                  create(R"(<Device Name="Drive"><Bus>CAN1</Bus><NodeId>12</NodeId>
                      <CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice></Device>)",
                         "Orx::CEposAxis");
              }));
}

} // namespace
