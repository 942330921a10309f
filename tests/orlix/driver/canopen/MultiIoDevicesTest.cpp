// The CiA 401 and CiA 404 multi-I/O devices: parts made under the names the
// configuration gives, entered as devices of their own, connected and put
// on the bus with the device; taken names are configuration errors.
#include "orlix/common/Exceptions.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/Controller/ControllerCANopenDS404.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenDS401.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenDS404.h"
#include "tests/orlix/driver/canopen/ProcessIoNetwork.h"
#include "tests/support/parlo/DS401TestSlaves.h"
#include "tests/support/parlo/DS404TestTwin.h"

#include <gtest/gtest.h>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace MultiIoDevicesTests {

using namespace Zub;
using OrxTest::messageOf;
using ParloTest::localValue;

namespace {

// Each id serves twice, for the simulated node and for the NodeId in the configuration text. The
// two must agree, or the device would talk to a node that is not there.
constexpr unsigned char IO_NODE = 5, BEAGLE = 10;

// The tests share one pattern: put a simulated node on the network, configure the environment from
// XML text, then look the devices up by name.
class MultiIoDevicesTest : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    // The groups set the channel counts the tests expect. One UNSIGNED8 group gives eight digital
    // channels, one for each bit, and two INTEGER16 entries give two analog channels.
    ParloTest::CDS401TestSlave& ioNode()
    {
        return addNode<ParloTest::CDS401TestSlave>(
            IO_NODE, std::vector<ParloTest::CDS401Group>{{DS401_DIGITAL_INPUTS, 1, CANOPEN_UNSIGNED8},
                                                         {DS401_DIGITAL_OUTPUTS, 1, CANOPEN_UNSIGNED8},
                                                         {DS401_ANALOG_INPUTS, 2, CANOPEN_INTEGER16},
                                                         {DS401_ANALOG_OUTPUTS, 2, CANOPEN_INTEGER16}});
    }
    // The names go in as ready XML elements, so a test picks the parts by the elements it passes.
    // A part whose element is left out stays null.
    static std::string ds401(const std::string& names)
    {
        return deviceXml("Block", "Orx::CMultiIoCANopenDS401", "Zub::CDS401GenericIoDevice", IO_NODE, names);
    }
};

} // namespace

TEST_F(MultiIoDevicesTest, AllFourPartsAreDevicesOfTheirOwnOnTheDevicesBus)
{
    ParloTest::CDS401TestSlave& node = ioNode();
    configure(ds401("<AnalogInName>BlockAI</AnalogInName><AnalogOutName>BlockAO</AnalogOutName>"
                    "<DigitalInName>BlockDI</DigitalInName><DigitalOutName>BlockDO</DigitalOutName>"));
    auto* block = device<Orx::CMultiIoCANopenDS401>("Block");
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->AnalogIn(), nullptr);
    // The same pointer from both sides shows that the block holds the very object registered under
    // the configured name, not a second one.
    EXPECT_EQ(block->AnalogIn(), Orx::IAnalogInInterface::NameServer.lookup("BlockAI"));
    EXPECT_EQ(block->DigOut(), Orx::IDigitalOutInterface::NameServer.lookup("BlockDO"));
    // A part is entered twice, in the name server of its own interface and in the registry of
    // devices. This lookup goes through the second.
    EXPECT_NE(nullptr, device<Orx::IDeviceInterface>("BlockDI"));
    EXPECT_EQ(block->getBus(), block->AnalogOut()->device()->getBus()) << "setBus reaches the parts";
    EXPECT_EQ(block->getBus(), block->DigIn()->device()->getBus());

    // Only the block is connected here. The writes below go through its parts, which get no
    // connect call of their own.
    block->connectToDevice();
    // Output 3 is bit 3 of the first 8-bit group, so object 6200h sub 1 becomes 1 << 3 = 0x08.
    block->DigOut()->writeOutput(3, true);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6200, 1) == 0x08; }));
    // Channels count from 0 and subindexes from 1, so channel 1 lands in 6411h sub 2. The value
    // 7.0 arrives as the integer 7, without scaling.
    block->AnalogOut()->writeOutput(1, 7.0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(node, 0x6411, 2) == 7; }));
    EXPECT_EQ(2, block->AnalogIn()->getNoOfChannels());
}

TEST_F(MultiIoDevicesTest, OnlyTheNamedPartsAreMade)
{
    ioNode();
    configure(ds401("<DigitalOutName>OnlyDO</DigitalOutName>"));
    auto* block = device<Orx::CMultiIoCANopenDS401>("Block");
    // A part without a configured name is a null pointer, so code that uses a block has to check
    // before it calls a part.
    EXPECT_EQ(nullptr, block->AnalogIn());
    EXPECT_EQ(nullptr, block->DigIn());
    ASSERT_NE(nullptr, block->DigOut());
    // Connecting has to pass over the three parts that were not made.
    EXPECT_NO_THROW(block->connectToDevice());
    EXPECT_EQ(8, block->DigOut()->getNoOfChannels());
}

TEST_F(MultiIoDevicesTest, TheCiA404DeviceHasNoDigitalInputs)
{
    addNode<ParloTest::CDS404TestTwin>(BEAGLE);
    configure(deviceXml("Beagle", "Orx::CMultiIoCANopenDS404", "Zub::CBeagleboneBlackController", BEAGLE,
                        "<AnalogInName>BAI</AnalogInName><AnalogOutName>BAO</AnalogOutName>"
                        "<ControllerName>BLoop</ControllerName><DigitalOutName>BDO</DigitalOutName>"
                        "<DigitalInName>BDI</DigitalInName>"));
    auto* beagle = device<Orx::CMultiIoCANopenDS404>("Beagle");
    ASSERT_NE(beagle, nullptr);
    // DigitalInName is given above all the same. The device ignores it without an error and makes
    // no part, so the name stays free in the name server.
    EXPECT_EQ(nullptr, beagle->DigIn());
    EXPECT_FALSE(Orx::IDigitalInInterface::NameServer.isRegistered("BDI"));
    ASSERT_NE(nullptr, beagle->controller());
    // These counts are asked before connectToDevice, so they have to be right without it.
    EXPECT_EQ(2, beagle->controller()->getNoOfChannels());
    EXPECT_EQ(8, beagle->AnalogIn()->getNoOfChannels());
    EXPECT_EQ(2, beagle->DigOut()->getNoOfChannels());
    EXPECT_NO_THROW(beagle->connectToDevice());
}

TEST_F(MultiIoDevicesTest, TakenPartNamesAreConfigurationErrors)
{
    ioNode();
    // The order in the text matters: the single device comes first and holds its name by the time
    // the block makes its part. Both are analog inputs, so they meet in the same name server.
    EXPECT_THROW(configure(deviceXml("Single", "Orx::CAnalogInCANopenDS401", "Zub::CDS401GenericIoDevice", IO_NODE) +
                           ds401("<AnalogInName>Single</AnalogInName>")),
                 Orx::CConfigurationException)
        << "the analog input name server holds the name";
    // Here the kinds differ, an analog output and a digital input, so the interface name servers
    // do not clash. The refusal comes from the registry that devices of every kind share.
    EXPECT_THROW(configure(deviceXml("Taken", "Orx::CAnalogOutCANopenDS401", "Zub::CDS401GenericIoDevice", IO_NODE) +
                           ds401("<DigitalInName>Taken</DigitalInName>")),
                 Orx::CConfigurationException)
        << "the device registry holds the name";
    // The digital input name server had no objection to the name, so a part refused by the
    // registry has to take its entry there back as well.
    EXPECT_FALSE(Orx::IDigitalInInterface::NameServer.isRegistered("Taken")) << "the refused part is gone";
}

} // namespace MultiIoDevicesTests
