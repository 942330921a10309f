// The node factories of the plug-in: filled once, in table order, on the
// first request of the process.
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/driver/ds301/KsVarioCtrl.h"
#include "parlo/driver/ds401/BeckhoffBK51xx.h"
#include "parlo/driver/ds401/SysTecIOX3_24DO.h"
#include "parlo/driver/ds401/VivuR40.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "parlo/driver/ds402/Epos4Drive.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "parlo/driver/ds402/TmcmLogicalDrive.h"
#include "parlo/driver/ds402/TmcmTripleAxisStepperModule.h"
#include "parlo/driver/ds404/BeagleboneBlackController.h"
#include "parlo/driver/ds404/SysTecIOX4_8AI.h"
#include "parlo/driver/ds404/SysTecIOX5_8RTD.h"
#include "parlo/driver/ds404/SysTecIOX6_8AO.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds406/EncoderDevice.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"
#include "parlo/profiles/ds434/SyringePumpDeviceV0.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/canopen/CANopenTestFactories.h"
#include "tests/support/parlo/DS406TestEncoder.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <functional>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every node type, in table order.
const std::vector<std::string> kWiredNodeTypes = {
    "Zub::CDS401GenericIoDevice",
    "Zub::CBeckhoffBK51xx",
    "Zub::CKsVarioCtrl",
    "Zub::DS402::CDriveDevice",
    "Zub::Epos::CEposDrive",
    "Zub::Epos4::CEpos4Drive",
    "Zub::Nanotec::CSmcDrive",
    "Zub::Elmo::CElmoDrive",
    "Zub::Trinamic::CTmcmTripleAxisStepperModule",
    "Zub::CSysTecIOX3_24DO",
    "Zub::CSysTecIOX4_8AI",
    "Zub::CSysTecIOX5_8RTD",
    "Zub::CSysTecIOX6_8AO",
    "Zub::SysTec::CVivuR40",
    "Zub::CBeagleboneBlackController",
    "Zub::DS434Pump::CSyringePumpDevice",
    "Zub::DS434Pump::CSyringePumpDeviceV0",
    "Zub::DS406::CEncoderDevice",
};

// The registration lines of the first request, compared in a fresh process.
void fillAndCompare()
{
    // The capture has to stand before the first request, since the registry logs its lines while
    // it is being filled.
    OrxTest::CLogCapture log("EnvLogger");
    // The result is not needed: the call itself fills the registry.
    Orx::canopenNodeFactoryRegistry();
    std::vector<std::string> registered;
    // rfind with position 0 matches only at the start of the message, so other lines of this
    // logger are left out.
    for (const std::string& message : log.messages())
        if (message.rfind("Factory ", 0) == 0)
            registered.push_back(message);
    // Comparing whole vectors makes a missing, an extra, a doubled or a misplaced registration
    // fail alike.
    std::vector<std::string> expected;
    for (const std::string& type : kWiredNodeTypes)
        expected.push_back("Factory " + type + " registered in registry");
    // The exit code is the way the result gets out of the child process: 0 for equal lists, 1 for
    // a difference.
    std::exit(registered == expected ? 0 : 1);
}

// The order can be seen only while the registry is filled, which happens once in a process. So the
// log is compared in a child process, and the parent then checks the lookups.
TEST(CANopenNodeFactoriesTest, TheFirstRequestRegistersEveryNodeTypeInTableOrder)
{
    // The threadsafe style starts the test program anew for the child, so its registry is still
    // empty. The fast style only forks, and the child would inherit a registry that an earlier
    // test had filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fillAndCompare(), ::testing::ExitedWithCode(0), "");
    // A factory has to report the same type name it is registered under, since the configuration
    // finds it by that text.
    for (const std::string& type : kWiredNodeTypes)
        EXPECT_EQ(type, Orx::canopenNodeFactoryRegistry().get(type)->getTypeName());
}

// The cast succeeds for TProfile and for classes derived from it, so a true result does not prove
// the exact type.
template <class TProfile>
bool isA(Zub::CLogicalDevice* device)
{
    return dynamic_cast<TProfile*>(device) != nullptr;
}

// Pairs the configured type name with the check for its class. The std::function lets instances of
// isA for different classes stand in one table.
struct NodeTypeCase
{
    const char* typeName;
    std::function<bool(Zub::CLogicalDevice*)> isProfile;
};

// Covers 17 of the 18 wired types. The Trinamic module is left to the next test, because it
// carries three logical devices and the check here is for exactly one.
TEST(CANopenNodeFactoriesTest, EachTypeGivesANodeWhoseFirstLogicalDeviceIsOfThatProfile)
{
    const NodeTypeCase cases[] = {
        {"Zub::CDS401GenericIoDevice", isA<Zub::CDS401GenericIoDevice>},
        {"Zub::CBeckhoffBK51xx", isA<Zub::CBeckhoffBK51xx>},
        {"Zub::CKsVarioCtrl", isA<Zub::CKsVarioCtrl>},
        {"Zub::DS402::CDriveDevice", isA<Zub::DS402::CDriveDevice>},
        {"Zub::Nanotec::CSmcDrive", isA<Zub::Nanotec::CSmcDrive>},
        {"Zub::Elmo::CElmoDrive", isA<Zub::Elmo::CElmoDrive>},
        {"Zub::Epos::CEposDrive", isA<Zub::Epos::CEposDrive>},
        {"Zub::Epos4::CEpos4Drive", isA<Zub::Epos4::CEpos4Drive>},
        {"Zub::DS434Pump::CSyringePumpDevice", isA<Zub::DS434Pump::CSyringePumpDevice>},
        {"Zub::DS434Pump::CSyringePumpDeviceV0", isA<Zub::DS434Pump::CSyringePumpDeviceV0>},
        {"Zub::CSysTecIOX3_24DO", isA<Zub::CSysTecIOX3_24DO>},
        {"Zub::CSysTecIOX4_8AI", isA<Zub::CSysTecIOX4_8AI>},
        {"Zub::CSysTecIOX5_8RTD", isA<Zub::CSysTecIOX5_8RTD>},
        {"Zub::CSysTecIOX6_8AO", isA<Zub::CSysTecIOX6_8AO>},
        {"Zub::SysTec::CVivuR40", isA<Zub::SysTec::CVivuR40>},
        {"Zub::CBeagleboneBlackController", isA<Zub::CBeagleboneBlackController>},
        {"Zub::DS406::CEncoderDevice", isA<Zub::DS406::CEncoderDevice>},
    };
    Orx::CParloCANopenBus bus("CANopenNodes");
    // Captures from before the first node on, so that the count after the loop covers each
    // creation.
    OrxTest::CLogCapture configuration("CfgLogger");
    unsigned char nodeId = 1;
    for (const NodeTypeCase& c : cases) {
        // One element shape serves all the types. NodeId stands here as an attribute of
        // CANopenDevice, while the tests below give it as an element of its own; both forms are
        // read. NoOfChannels is there for CKsVarioCtrl, which cannot be made without it.
        boost::property_tree::ptree element;
        element.put("CANopenDevice", c.typeName);
        element.put("CANopenDevice.<xmlattr>.NodeId", nodeId);
        element.put("NoOfChannels", 12);
        Zub::CRemoteDevice* node = bus.createCANopenDevice(c.typeName, element);
        ASSERT_NE(nullptr, node) << c.typeName;
        // The increment inside the check is sound because gtest evaluates the argument once. It
        // gives the next case a node id of its own, so the ids run from 1 to 17.
        EXPECT_EQ(nodeId++, node->getNodeId());
        ASSERT_EQ(1, node->numberOfLogicalDevices()) << c.typeName;
        EXPECT_TRUE(c.isProfile(node->logicalDeviceAt(0))) << c.typeName;
        // Logical devices count from 0 within their node.
        EXPECT_EQ(0, node->logicalDeviceAt(0)->logicalDeviceIndex());
    }
    // One line for each case, so 17 here; a node logged twice or not at all changes the count.
    EXPECT_EQ(static_cast<int>(std::size(cases)), configuration.count("CANopen device created"));
}

TEST(CANopenNodeFactoriesTest, ATmcmModuleIsOneNodeWithThreeDrivesItKeeps)
{
    Orx::CParloCANopenBus bus("CANopenTmcm");
    boost::property_tree::ptree element;
    element.put("NodeId", 4);
    Zub::CRemoteDevice* node = bus.createCANopenDevice("Zub::Trinamic::CTmcmTripleAxisStepperModule", element);
    // The bus hands out the general node type; the axes can be reached only through the module's
    // own class.
    auto* module = dynamic_cast<Zub::Trinamic::CTmcmTripleAxisStepperModule*>(node);
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(4, module->getNodeId());
    ASSERT_EQ(3, node->numberOfLogicalDevices());
    for (unsigned char index = 0; index < 3; ++index) {
        EXPECT_EQ(index, node->logicalDeviceAt(index)->logicalDeviceIndex());
        // The cast brings both sides to the same base type, so the pointers can be compared. They
        // have to be one object: the axis is the logical device, not a copy of it.
        EXPECT_EQ(static_cast<Zub::CLogicalDevice*>(module->axis(index)), node->logicalDeviceAt(index));
    }
    // The bus deletes the module; the module deletes its drives.
}

TEST(CANopenNodeFactoriesTest, AKsVarioNodeReadsItsChannelCountAsANumber)
{
    Orx::CParloCANopenBus bus("CANopenVario");
    // A null argument leaves the NoOfChannels key out altogether, which is a different case from a
    // key with wrong text.
    auto element = [](const char* channels) {
        boost::property_tree::ptree tree;
        tree.put("NodeId", 9);
        if (channels != nullptr)
            tree.put("NoOfChannels", channels);
        return tree;
    };
    Zub::CRemoteDevice* node = bus.createCANopenDevice("Zub::CKsVarioCtrl", element("12"));
    unsigned char channels = 0;
    // The count comes back through a reference. The cast is not checked for null, as the test
    // above already proves the type.
    dynamic_cast<Zub::CKsVarioCtrl*>(node->logicalDeviceAt(0))->getNoOfChannels(channels);
    // The text is read as a number. Taken as a single character, "12" would give 49, the code of
    // '1'.
    EXPECT_EQ(12, channels);
    // Each kind of wrong input has its own exception: the missing key and the text that is no
    // number come from the property tree, a number out of range from the configuration check.
    EXPECT_THROW(bus.createCANopenDevice("Zub::CKsVarioCtrl", element(nullptr)), boost::property_tree::ptree_bad_path);
    EXPECT_THROW(bus.createCANopenDevice("Zub::CKsVarioCtrl", element("many")), boost::property_tree::ptree_bad_data);
    // The count is held in an unsigned char. Without the range check 256 would wrap to 0 and -1 to
    // 255.
    EXPECT_THROW(bus.createCANopenDevice("Zub::CKsVarioCtrl", element("256")), Orx::CConfigurationException);
    EXPECT_THROW(bus.createCANopenDevice("Zub::CKsVarioCtrl", element("-1")), Orx::CConfigurationException);
}

TEST(CANopenNodeFactoriesTest, AProfileNodeComesUpWithTheBusAgainstItsTwin)
{
    ParloTest::CLocalNodeNetwork network;
    // The twin must be up before the environment connects, and its id 12 has to match the NodeId
    // in the XML below.
    ASSERT_TRUE(network.startAndWaitForPreOperational(network.addNode<ParloTest::CDS406TestEncoder>(5, 12)));
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    // Leaves behind whatever earlier tests put into the environment. The instance is fetched again
    // because the old pointer must not be used after shutdown.
    environment->shutdown();
    environment = Orx::CEnvironment::getInstance();
    Orx::registerCANopenPlugin();
    Zub::CSimCanBus* simBus = &network.simBus();
    // The slot has to be connected before initializeFromTree, which needs the Test types named in
    // the XML. It keeps a bare pointer to the simulated bus, so the network has to outlive the
    // environment.
    environment->registerFactories().connect([simBus] { OrxTest::registerCANopenTestFactories(simBus); });
    boost::property_tree::ptree tree = OrxTest::orlixTree(
        R"(<BusList><Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>
             <CANController Type="Test::SimCanController"/><SdoTimeoutOperational>1000</SdoTimeoutOperational>
             <SdoTimeoutPreOperational>1000</SdoTimeoutPreOperational></Bus></BusList>
           <DeviceList><Device Name="Encoder12"><Type>Test::CANopenDriver</Type><Bus>CAN1</Bus>
             <CANopenDevice NodeId="12">Zub::DS406::CEncoderDevice</CANopenDevice></Device></DeviceList>)");
    // Keeps what start-up prints out of the test output. Each capture needs its matching
    // GetCapturedStdout, whose text is dropped here.
    testing::internal::CaptureStdout();
    environment->initializeFromTree(tree);
    environment->connect();
    testing::internal::GetCapturedStdout();
    OrxTest::CTestCANopenDriver* encoder = OrxTest::CTestCANopenDriver::NameServer.lookup("Encoder12");
    EXPECT_NE(nullptr, dynamic_cast<Zub::DS406::CEncoderDevice*>(encoder->getCANopenDevice()));
    unsigned int deviceType = 0;
    // Object 1000h is the device type. Its low 16 bits hold the profile number: 0x0196 is 406, the
    // encoder profile.
    encoder->readObjDicEntry(&deviceType, 4, 0x1000, 0, true);
    EXPECT_EQ(0x00020196u, deviceType);
    // The environment is taken down while the simulated network still exists; the network goes
    // only at the end of the test.
    environment->disconnect();
    environment->shutdown();
}

} // namespace
