// The CiA 401 analog and digital I/O drivers on a local CiA 401 node: raw
// values and their conversions, channel checks, masked group writes through
// the output image, channel events from PDOs, calls before connect, and what
// the factories do with a wrong node type or bus.
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS401.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenFactories.h"
#include "orlix/driver/canopen/AnalogIn/CANopenAnalogIn.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS401.h"
#include "orlix/driver/canopen/DigitalIn/DigitalInCANopenDS401.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "tests/orlix/driver/canopen/ProcessIoNetwork.h"
#include "tests/support/FakeCoreObjects.h"
#include "tests/support/LogCapture.h"
#include "tests/support/parlo/DS401TestSlaves.h"

#include <gtest/gtest.h>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace CiA401IoDriversTests {

using namespace Zub;
using OrxTest::messageOf;
using ParloTest::CDS401TestSlave;
using ParloTest::localValue;
using ParloTest::setLocalValue;
using ProcessIoTest::CChannelRecorder;

namespace {

using Events = std::vector<std::pair<unsigned short, int>>;

constexpr unsigned char NODE = 5;

// Each test adds its node and configures the network for itself. The node must be added first, so
// that it can answer when the drivers are set up.
class CiA401IoDriversTest : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    // Six input groups, two output groups, two 16-bit analog inputs and
    // outputs; input group 0 and analog input 1 in transmit PDO 0.
    CDS401TestSlave& ioNode()
    {
        CDS401TestSlave& node = addNode<CDS401TestSlave>(
            NODE, std::vector<ParloTest::CDS401Group>{{DS401_DIGITAL_INPUTS, 6, CANOPEN_UNSIGNED8},
                                                      {DS401_DIGITAL_OUTPUTS, 2, CANOPEN_UNSIGNED8},
                                                      {DS401_ANALOG_INPUTS, 2, CANOPEN_INTEGER16},
                                                      {DS401_ANALOG_OUTPUTS, 2, CANOPEN_INTEGER16}});
        // Sub-indices count from 1 and channels from 0, so 0x6401 sub 2 is analog input 1. The
        // inputs left out of the PDO cause no PDO event, which the inhibit time test relies on for
        // channel 0.
        EXPECT_EQ(0, node.mapIntoTxPdo(0, {CObjDicIndex(0x6000, 1), CObjDicIndex(0x6401, 2)}));
        return node;
    }

    CDS401TestSlave& configureAll()
    {
        CDS401TestSlave& node = ioNode();
        // The four drivers name the same node ID and node type and so share one node, each serving
        // its own part of it.
        configure(deviceXml("AI", "Orx::CAnalogInCANopenDS401", "Zub::CDS401GenericIoDevice", NODE) +
                  deviceXml("AO", "Orx::CAnalogOutCANopenDS401", "Zub::CDS401GenericIoDevice", NODE) +
                  deviceXml("DI", "Orx::CDigitalInCANopenDS401", "Zub::CDS401GenericIoDevice", NODE) +
                  deviceXml("DO", "Orx::CDigitalOutCANopenDS401", "Zub::CDS401GenericIoDevice", NODE));
        return node;
    }

    static Orx::CAnalogInCANopenDS401* ai() { return device<Orx::CAnalogInCANopenDS401>("AI"); }
    static Orx::CAnalogOutCANopenDS401* ao() { return device<Orx::CAnalogOutCANopenDS401>("AO"); }
    static Orx::CDigitalInCANopenDS401* di() { return device<Orx::CDigitalInCANopenDS401>("DI"); }
    // Named dout because do is a C++ keyword.
    static Orx::CDigitalOutCANopenDS401* dout() { return device<Orx::CDigitalOutCANopenDS401>("DO"); }
};

// Runs the action and returns the error code of a device access exception, or 0 if none is thrown.
// Exceptions of other types pass through and fail the test.
int codeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Orx::CDeviceAccessException& e) {
        return static_cast<int>(e.getErrorCode());
    }
    return 0;
}

} // namespace

TEST_F(CiA401IoDriversTest, AnalogInputsAreSignedRawValuesWithinTheChannelCount)
{
    CDS401TestSlave& node = configureAll();
    ASSERT_NE(ai(), nullptr);
    EXPECT_EQ(2, ai()->getNoOfChannels());
    // The pattern is set in the node, and the driver must extend its sign: 0xFFFF in 16 bits is
    // -1, not 65535.
    ASSERT_TRUE(setLocalValue(node, 0x6401, 2, 0xFFFF));
    EXPECT_TRUE(OrxTest::waitFor([] { return ai()->readInput(1) == -1.0; })) << "0xFFFF is -1 on a 16-bit input";
    // The node has channels 0 and 1, so 2 is the first number out of range. It is refused with
    // code 513.
    EXPECT_EQ(513, codeOf([] { ai()->readInput(2); }));
    EXPECT_EQ(0u, ai()->readStatus(1));
}

TEST_F(CiA401IoDriversTest, AnalogOutputsAreTruncatedAndReadBackAsUnsignedNumbers)
{
    CDS401TestSlave& node = configureAll();
    ASSERT_NE(ao(), nullptr);
    // The fraction is cut off, not rounded: 3.9 goes out as 3. Below, -3.9 goes toward zero to -3,
    // which is 0xFFFD in 16 bits.
    ao()->writeOutput(0, 3.9);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6411, 1) == 3; }));
    ao()->writeOutput(0, -3.9);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6411, 1) == 0xFFFD; })) << "bytes FDh FFh";
    // Reading back does not restore the sign. The -3 just written returns as 65536 - 3 = 65533.
    EXPECT_EQ(65533.0, ao()->readOutput(0));
    // The channel is cut to its low byte, 257 - 256 = 1, which is sub-index 2. The value 40000 is
    // above the signed maximum of 32767, but its bits fit into 16 and read back unsigned it is
    // 40000 again.
    ao()->writeOutput(257, 40000.0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6411, 2) == 40000; })) << "channel 257 is 1";
    EXPECT_EQ(40000.0, ao()->readOutput(1));
    // Channel 2 survives the cut to one byte unchanged and then fails the range check, unlike 257.
    EXPECT_EQ(513, codeOf([] { ao()->writeOutput(2, 1.0); }));
    EXPECT_TRUE(ao()->isOn(0));
}

TEST_F(CiA401IoDriversTest, AnInputChangeInAPdoReachesItsChannelListenerOnly)
{
    CDS401TestSlave& node = configureAll();
    CChannelRecorder analog(*ai(), 2);
    CChannelRecorder digital(*di(), 8);
    // Group 0 travels in the same PDO as analog input 1. All on is what the digital driver starts
    // from, so the PDO sent for the analog change reports no digital line.
    ASSERT_TRUE(setLocalValue(node, 0x6000, 1, 0xFF));
    // A node sends PDOs only in the operational state, so the changes that are to cause events
    // come after this.
    startNodes({&node});
    ASSERT_TRUE(setLocalValue(node, 0x6401, 2, 1234));
    ASSERT_TRUE(analog.waitForCount(1));
    // Each pair is a channel and an event kind, 1 for a changed input. The output test below sees
    // kind 2.
    EXPECT_EQ((Events{{1, 1}}), analog.events());

    // The last inputs start all on: the first report of group 0 names every
    // line that is off.
    ASSERT_TRUE(setLocalValue(node, 0x6000, 1, 0x0F));
    // Compared with the starting 0xFF, 0x0F has bits 4 to 7 cleared, which makes four events.
    ASSERT_TRUE(digital.waitForCount(4));
    EXPECT_EQ((Events{{4, 1}, {5, 1}, {6, 1}, {7, 1}}), digital.events());
    ASSERT_TRUE(setLocalValue(node, 0x6000, 1, 0x0E));
    ASSERT_TRUE(digital.waitForCount(5));
    // From 0x0F to 0x0E only bit 0 changes, so one event is added. It stands first because the
    // list is ordered by channel, not by time.
    EXPECT_EQ((Events{{0, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}), digital.events());
}

TEST_F(CiA401IoDriversTest, DigitalInputsAreLinesOfByteGroupsOfWhichFourAreServed)
{
    CDS401TestSlave& node = configureAll();
    EXPECT_EQ(48, di()->getNoOfChannels());
    // Each group gets a value of its own, 10h for sub 1 up to 60h for sub 6, so that a group in
    // the wrong place would show in the result.
    for (unsigned char sub = 1; sub <= 6; ++sub)
        ASSERT_TRUE(setLocalValue(node, 0x6000, sub, 0x10u * sub));
    EXPECT_TRUE(di()->isOn(20)) << "bit 4 of 6000h sub 3 (30h)";
    EXPECT_FALSE(di()->isOn(19));
    // Group 0 forms the lowest byte, so 10h, 20h, 30h and 40h read as 0x40302010. A 32-bit result
    // has room for four groups of the six.
    EXPECT_EQ(0x40302010u, di()->getInputs()) << "groups 4 and 5 are not served";
}

TEST_F(CiA401IoDriversTest, EventsTheDriverCannotServeAreLoggedAndEmitNothing)
{
    addNode<CDS401TestSlave>(NODE, ParloTest::threeByteInputs());
    configure(deviceXml("DI", "Orx::CDigitalInCANopenDS401", "Zub::CDS401GenericIoDevice", NODE));
    CChannelRecorder digital(*di(), 24);
    OrxTest::CLogCapture log("ExceptionLogger");
    // The high byte of the event number is the group. The image holds groups 0 to 3, so group 4 is
    // refused, and the error is logged instead of leaving the event handler.
    EXPECT_NO_THROW(di()->deviceEvent(0x0401)) << "group 4 is beyond the image";
    EXPECT_EQ(1, log.count("Exception std::out_of_range thrown: Device event channel number 4 out of range."));
    // Group 3 has a place in the image but does not exist on this node, so it passes the range
    // check and fails at the read.
    EXPECT_NO_THROW(di()->deviceEvent(0x0301)) << "the node has groups 0 to 2 only: the read fails";
    di()->deviceEvent(0x0201);
    EXPECT_EQ(8u, digital.events().size()) << "a read of group 2 (all off) reports its eight lines";
    di()->deviceEvent(0x0201);
    EXPECT_EQ(8u, digital.events().size()) << "nothing changed since";
}

TEST_F(CiA401IoDriversTest, SixteenBitInputsAreCountedButRefused)
{
    addNode<CDS401TestSlave>(NODE, ParloTest::twoWordInputs());
    configure(deviceXml("DI", "Orx::CDigitalInCANopenDS401", "Zub::CDS401GenericIoDevice", NODE));
    // Two groups of 16 lines are counted as 32 channels, although reading any of them is refused
    // below.
    EXPECT_EQ(32, di()->getNoOfChannels());
    EXPECT_EQ("GRANULARITY_16 not supported yet", messageOf<Orx::CDeviceAccessException>([] { di()->isOn(0); }));
    EXPECT_EQ("GRANULARITY_16 not supported yet", messageOf<Orx::CDeviceAccessException>([] { di()->getInputs(); }));
    EXPECT_NO_THROW(di()->deviceEvent(0x0001));
}

TEST_F(CiA401IoDriversTest, MaskedWritesSendTheTouchedGroupsOnlyAndReadTheImageOnce)
{
    CDS401TestSlave& node = configureAll();
    ASSERT_TRUE(setLocalValue(node, 0x6200, 1, 0x81));
    CChannelRecorder outputs(*dout(), 16);
    dout()->writeOutputs(0x100, 0x100);
    // The first write reads both groups into the image, though it touches one of them.
    EXPECT_EQ(1u, uploads(NODE, 0x6200, 1, 1));
    EXPECT_EQ(1u, uploads(NODE, 0x6200, 2, 1));
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6200, 2) == 0x01; }));
    EXPECT_EQ((Events{{8, 2}}), outputs.events());
    // Group 1 is the upper byte and group 0 the lower: 01h and 81h give 0x0181.
    EXPECT_EQ(0x0181u, dout()->readOutputs());

    // Mask 0x1 clears bit 0 of 0x81, which leaves 0x80, and the whole value 0x3 is then added:
    // 0x83. Bit 1 goes on although the mask does not name it.
    dout()->writeOutputs(0x1, 0x3);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6200, 1) == 0x83; }))
        << "value bits outside the mask are written too";
    dout()->writeOutput(33, false);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6200, 1) == 0x81; })) << "channel 33 is 1";
    EXPECT_TRUE(dout()->isOn(7));
    EXPECT_FALSE(dout()->isOn(1));
    EXPECT_EQ(1u, uploads(NODE, 0x6200, 1, 1)) << "later writes keep the image";
    EXPECT_EQ((Events{{1, 2}, {1, 2}, {8, 2}}), outputs.events());
    EXPECT_EQ(16, dout()->getNoOfChannels());
}

TEST_F(CiA401IoDriversTest, CallsBeforeConnectAreRefusedWithCode515)
{
    configureAll();
    auto* io = dynamic_cast<CDS401GenericIoDevice*>(ai()->getCANopenDevice());
    ASSERT_NE(io, nullptr);
    // These four use the connected node but were never connected themselves. Having a node pointer
    // is not enough for a driver to work.
    Orx::CAnalogInCANopenDS401 input("LateAI", io);
    Orx::CAnalogOutCANopenDS401 output("LateAO", io);
    Orx::CDigitalInCANopenDS401 digitalIn("LateDI", io);
    Orx::CDigitalOutCANopenDS401 digitalOut("LateDO", io);
    EXPECT_EQ("Device LateAI is not connected or has no analog input functionality.",
              messageOf<Orx::CDeviceAccessException>([&] { input.readInput(0); }));
    EXPECT_EQ(515, codeOf([&] { input.getNoOfChannels(); }));
    EXPECT_EQ("Device LateAO is not connected or has no analog output functionality.  "
              "m_pCANopenDevice->AnalogOut() returned invalid reference",
              messageOf<Orx::CDeviceAccessException>([&] { output.getNoOfChannels(); }));
    EXPECT_EQ("Device LateDI is not properly connected or has no digital input functionality.",
              messageOf<Orx::CDeviceAccessException>([&] { digitalIn.getInputs(); }));
    EXPECT_EQ(515, codeOf([&] { digitalOut.readOutputs(); }));
    // An event before the connect is not an error for the caller, in contrast to the reads above.
    EXPECT_NO_THROW(input.deviceEvent(0x0001));
    // After its own connect the same object counts the node's two analog inputs, so the earlier
    // refusals leave no lasting mark.
    input.connectToDevice();
    EXPECT_EQ(2, input.getNoOfChannels());
}

TEST_F(CiA401IoDriversTest, ANodeWithoutTheFunctionalityFailsTheConnect)
{
    addNode<CDS401TestSlave>(NODE, ParloTest::threeByteInputs());
    // Configures the bus without devices. The node object is created by hand below, which lets the
    // driver's connect be called and its exception caught here.
    configure("");
    Orx::CParloCANopenBus* bus = CANopenTest::CCANopenNetwork::bus("CAN1");
    boost::property_tree::ptree element;
    element.put("NodeId", NODE);
    auto* io = dynamic_cast<CDS401GenericIoDevice*>(
        bus->createCANopenDevice("Zub::CDS401GenericIoDevice", element)->logicalDeviceAt(0));
    ASSERT_NE(io, nullptr);
    // The constructor accepts a node with digital inputs alone. The missing analog part is found
    // when the driver connects.
    Orx::CAnalogInCANopenDS401 input("NoAI", io);
    EXPECT_EQ("Device NoAI has no analog input functionality. m_pCANopenDevice->AnalogIn()  returned 0 reference",
              messageOf<Orx::CDeviceAccessException>([&] { input.connectToDevice(); }));
}

TEST_F(CiA401IoDriversTest, FactoriesRefuseAWrongNodeTypeOrBusAndAddNothing)
{
    configure("");
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    environment->busRegistry().put(
        std::make_shared<OrxTest::CFakeBus>(OrxTest::parseXml("<Bus Name=\"Plain\"/>").get_child("Bus")));
    Orx::CAnalogInCANopenDS401Factory factory;
    // Builds a device entry that differs only in its node type, so a refusal can be traced to that
    // one setting. Node ID 9 is not used otherwise.
    auto element = [](const std::string& nodeType) {
        return OrxTest::parseXml(deviceXml("Wrong", "Orx::CAnalogInCANopenDS401", nodeType, 9))
            .get_child("Device");
    };
    boost::property_tree::ptree onPlain = element("Zub::CDS401GenericIoDevice");
    // Replaces the bus name in the entry. The node type is right in this case, so the bus alone is
    // the reason for the refusal.
    onPlain.put("Bus", "Plain");
    EXPECT_EQ("Device Wrong (CANopenDevice \"Zub::CDS401GenericIoDevice\"): bus Plain is no CANopen bus, expected "
              "Zub::CDS401GenericIoDevice",
              messageOf<Orx::CConfigurationException>([&] { factory.createObject(onPlain); }));
    EXPECT_EQ("Device Wrong (CANopenDevice \"Zub::CSysTecIOX4_8AI\"): logical device 0 is of another class, "
              "expected Zub::CDS401GenericIoDevice",
              messageOf<Orx::CConfigurationException>(
                  [&] { factory.createObject(element("Zub::CSysTecIOX4_8AI")); }));
    // A refused creation must not leave anything behind: neither node ID 9 on the bus nor the name
    // of the device in the name server.
    EXPECT_FALSE(CANopenTest::CCANopenNetwork::bus("CAN1")->isNodeIdOnBus(9));
    EXPECT_FALSE(Orx::IAnalogInInterface::NameServer.isRegistered("Wrong"));

    // Every driver of this kind checks its node: an encoder node is none of them.
    const char* const types[] = {"Orx::CDigitalInCANopenDS401", "Orx::CDigitalOutCANopenDS401",
                                 "Orx::CAnalogOutCANopenDS401", "Orx::CAnalogInCANopenDS404",
                                 "Orx::CAnalogOutCANopenDS404", "Orx::CMultiIoCANopenDS401",
                                 "Orx::CMultiIoCANopenDS404", "Orx::CControllerKsVario",
                                 "Orx::CDS434SyringePump", "Orx::CDS434SyringePumpV0"};
    // Each type gets a node ID of its own, from 40 upward, so that a node left behind by one
    // factory could not hide behind the next.
    int node = 40;
    for (const char* type : types) {
        boost::property_tree::ptree entry =
            OrxTest::parseXml(deviceXml("Odd", type, "Zub::DS406::CEncoderDevice", node++)).get_child("Device");
        const std::string message = messageOf<Orx::CConfigurationException>(
            [&] { environment->getDeviceFactoryRegistry().get(type)->createObject(entry); });
        EXPECT_NE(std::string::npos, message.find("Device Odd (CANopenDevice \"Zub::DS406::CEncoderDevice\")"))
            << type << ": " << message;
        // The counter was already raised when the entry was built, so the ID just tried is node -
        // 1.
        EXPECT_FALSE(CANopenTest::CCANopenNetwork::bus("CAN1")->isNodeIdOnBus(static_cast<unsigned char>(node - 1)));
    }
}

namespace {

// Analog inputs that name their entries: 6401h, sub-index channel + 1.
class CIndexedAnalogIn : public Orx::CAnalogInCANopenDS401, public Orx::ICANopenAnalogIn
{
public:
    using CAnalogInCANopenDS401::CAnalogInCANopenDS401;
    CObjDicIndex channelObjDicIndex(unsigned char channel) override
    {
        return CObjDicIndex(0x6401, static_cast<unsigned char>(channel + 1));
    }
};

// Names an entry that is in a PDO but is no CANopen driver. Its inhibit time request therefore
// fails for want of a device, not because of the entry.
class CNoAnalogIn : public Orx::ICANopenAnalogIn
{
public:
    CObjDicIndex channelObjDicIndex(unsigned char) override { return CObjDicIndex(0x6401, 2); }
};

} // namespace

TEST_F(CiA401IoDriversTest, TheInhibitTimeIsSetOnTheTransmitPdoThatCarriesTheChannel)
{
    configureAll();
    auto* io = dynamic_cast<CDS401GenericIoDevice*>(ai()->getCANopenDevice());
    CIndexedAnalogIn indexed("Indexed", io);
    // The call returns the inhibit time that was set before, or -1 if no transmit PDO carries the
    // channel. The first value comes from the node, so it is only checked for not being -1.
    const int previous = indexed.setChannelInhibitTime(1, 50);
    EXPECT_GE(previous, 0) << "6401h sub 2 is in transmit PDO 0";
    EXPECT_EQ(50, indexed.setChannelInhibitTime(1, 70));
    EXPECT_EQ(-1, indexed.setChannelInhibitTime(0, 50)) << "6401h sub 1 is in no PDO";
    // Still 70, so the failed call for channel 0 did not change the PDO that carries channel 1.
    EXPECT_EQ(70, indexed.setChannelInhibitTime(1, 70));
    CNoAnalogIn plain;
    EXPECT_EQ(-1, plain.setChannelInhibitTime(1, 50));
}

} // namespace CiA401IoDriversTests
