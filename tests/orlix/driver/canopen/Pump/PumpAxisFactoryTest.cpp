// The pump-axis factories on a configured CANopen bus: an entry whose node
// type or bus gives no drive of the axis's class is refused before anything
// joins the bus.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/canopen/Pump/VantisAxis.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/FakeCoreObjects.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using CANopenTest::CCANopenNetwork;

// Builds pump axes through the device factory registry from short XML entries and checks which
// node type and bus each axis class accepts. An entry goes from text to a property tree, then to
// the factory registered under the requested type name, and comes back as an owned device or as a
// configuration exception whose text is compared in full. One network object serves the whole
// suite, while SetUp configures it with the single bus CAN1 and TearDown shuts the environment
// down again.
class PumpAxisFactoryTest : public ::testing::Test
{
protected:
    // The pointer is static because the suite-level functions run without a fixture instance.
    static void SetUpTestSuite() { network = new CCANopenNetwork({}); }
    static void TearDownTestSuite()
    {
        delete network;
        network = nullptr;
    }
    void SetUp() override
    {
        network->configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1"), ""));
        // Looked up after configure(), which creates the bus, and not owned here: TearDown shuts
        // the environment down without deleting it.
        bus = CCANopenNetwork::bus("CAN1");
    }
    void TearDown() override { CCANopenNetwork::shutdownEnvironment(); }

    static std::unique_ptr<Orx::IDeviceInterface> create(const std::string& xml, const char* type)
    {
        // The parsed text has Device as its root, and the factory wants the content of that
        // element, so the root is stripped first.
        const boost::property_tree::ptree element = OrxTest::parseXml(xml).get_child("Device");
        auto factory = Orx::CEnvironment::getInstance()->getDeviceFactoryRegistry().get(type);
        return std::unique_ptr<Orx::IDeviceInterface>(factory->createObject(element));
    }

    static CCANopenNetwork* network;
    Orx::CParloCANopenBus* bus = nullptr;
};

CCANopenNetwork* PumpAxisFactoryTest::network = nullptr;

TEST_F(PumpAxisFactoryTest, TheClassicAxisRefusesAnotherNodeTypeOrBus)
{
    boost::property_tree::ptree fakeBus;
    fakeBus.put("<xmlattr>.Name", "Fake");
    // With a bus registered under the name Fake the entry's lookup succeeds, so the second refusal
    // below comes from the kind of bus and not from an unknown name.
    Orx::CEnvironment::getInstance()->busRegistry().put(std::make_shared<OrxTest::CFakeBus>(fakeBus));
    EXPECT_EQ("Device Classic (CANopenDevice \"Zub::DS402::CDriveDevice\"): logical device 0 is of another class, "
              "expected Zub::Epos::CEposDrive",
              OrxTest::messageOf<Orx::CConfigurationException>([&] {
                  create(R"(<Device Name="Classic"><Bus>CAN1</Bus><NodeId>12</NodeId>
                      <CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice></Device>)",
                         "Vantis::CVantisAxis");
              }));
    EXPECT_EQ("Device Classic (CANopenDevice \"Zub::Epos::CEposDrive\"): bus Fake is no CANopen bus, expected "
              "Zub::Epos::CEposDrive",
              OrxTest::messageOf<Orx::CConfigurationException>([&] {
                  create(R"(<Device Name="Classic"><Bus>Fake</Bus><NodeId>13</NodeId>
                      <CANopenDevice>Zub::Epos::CEposDrive</CANopenDevice></Device>)",
                         "Vantis::CVantisAxis");
              }));
    // The drive class that the classic axis accepts further down is refused here, so each axis
    // class checks for its own.
    EXPECT_EQ("Device Pump4 (CANopenDevice \"Zub::Epos::CEposDrive\"): logical device 0 is of another class, "
              "expected Zub::Epos4::CEpos4Drive",
              OrxTest::messageOf<Orx::CConfigurationException>([&] {
                  create(R"(<Device Name="Pump4"><Bus>CAN1</Bus><NodeId>15</NodeId>
                      <CANopenDevice>Zub::Epos::CEposDrive</CANopenDevice></Device>)",
                         "Orx::CVantis4Axis");
              }));
    for (const char* type : {"Orx::CVantis2XLAxis", "Orx::CMelvarAxis"})
        EXPECT_EQ("Device Elmo (CANopenDevice \"Zub::Epos::CEposDrive\"): logical device 0 is of another class, "
                  "expected Zub::Elmo::CElmoDrive",
                  OrxTest::messageOf<Orx::CConfigurationException>([&] {
                      create(R"(<Device Name="Elmo"><Bus>CAN1</Bus><NodeId>16</NodeId>
                          <CANopenDevice>Zub::Epos::CEposDrive</CANopenDevice></Device>)",
                             type);
                  }))
            << type;
    // Four of the five refused entries named CAN1. A factory that joined the bus first and checked
    // the class afterwards would leave devices behind here.
    EXPECT_TRUE(bus->logicalDevices().empty());

    // The counterpart: the same axis type builds once node type and bus both fit, which shows that
    // the refusals were not caused by the setup.
    auto classic = create(R"(<Device Name="Classic"><Bus>CAN1</Bus><NodeId>14</NodeId>
        <CANopenDevice>Zub::Epos::CEposDrive</CANopenDevice></Device>)",
                          "Vantis::CVantisAxis");
    EXPECT_NE(nullptr, dynamic_cast<Orx::CVantisAxis*>(classic.get()));
}

} // namespace
