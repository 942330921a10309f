// The CANopen bus itself: its configuration keys, connect and disconnect,
// NMT requests, the CAN trace, the LSS and EMCY wrappers, and the bus on the
// VCI 3 driver.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/driver/canopen/Bus/BaudRateProperty.h"
#include "orlix/driver/canopen/Bus/EmcyMsgConfig.h"
#include "orlix/driver/canopen/Bus/LSSMaster.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBusFactory.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/CANController.h"
#include "parlo/controller/systec_usbcan/SystecUsbCanController.h"
#include "parlo/lss/LSSMsg.h"
#include "parlo/master/CANopenMaster.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "platform/can/net/VirtualCanNet.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/LogCapture.h"
#include "tests/support/parlo/TestLssSlave.h"
#include "tests/support/parlo/VirtualCanBridge.h"

#include <log4cplus/logger.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

namespace {

using CANopenTest::CCANopenNetwork;
using OrxTest::messageOf;

// A text as it may stand in the configuration, and the rate it has to give.
struct BaudRateCase
{
    const char* text;
    Zub::eBaudRate rate;
};

// gtest prints a failing case with this. The quotes make the leading blank of " +500" visible.
void PrintTo(const BaudRateCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class BaudRatePropertyTest : public ::testing::TestWithParam<BaudRateCase>
{
};

TEST_P(BaudRatePropertyTest, ReadsTheNumberAsStoiDoes)
{
    // Leading blanks, a plus sign and text after the number are accepted, so "250kbit" gives 250.
    // A number that is no CAN rate, such as 300, gives BAUDRATE_AUTO instead of an error.
    EXPECT_EQ(GetParam().rate, Orx::baudRateFromKbitText(GetParam().text));
}

// The cut to 16 bits explains the last two cases: 66036 - 65536 = 500 is a rate, while -500
// becomes 65036, which is none.
INSTANTIATE_TEST_SUITE_P(Texts, BaudRatePropertyTest,
                         ::testing::Values(BaudRateCase{"10", Zub::BAUDRATE_10K}, BaudRateCase{"125", Zub::BAUDRATE_125K},
                                           BaudRateCase{"250kbit", Zub::BAUDRATE_250K},
                                           BaudRateCase{" +500", Zub::BAUDRATE_500K},
                                           BaudRateCase{"1000", Zub::BAUDRATE_1000K},
                                           BaudRateCase{"300", Zub::BAUDRATE_AUTO},
                                           // Only the low 16 bits count: 65536 + 500.
                                           BaudRateCase{"66036", Zub::BAUDRATE_500K},
                                           BaudRateCase{"-500", Zub::BAUDRATE_AUTO}));

TEST(BaudRatePropertyErrorsTest, NoNumberIsAConfigurationError)
{
    // Text without digits and a number too large for int fail in different ways in std::stoi. Both
    // have to come out as the same configuration error, with the text at its end.
    for (const char* text : {"fast", "", "99999999999"})
        EXPECT_EQ(std::string("Invalid baudrate property: ") + text,
                  messageOf<Orx::CConfigurationException>([&] { Orx::baudRateFromKbitText(text); }));
    EXPECT_EQ("250", Orx::kbitTextFromBaudRate(Zub::BAUDRATE_250K));
    // The way back is not exact: BAUDRATE_AUTO has no number and is written as 1000, which would
    // be read as the fixed rate.
    EXPECT_EQ("1000", Orx::kbitTextFromBaudRate(Zub::BAUDRATE_AUTO));
}

// The simulated network with node 3 is built once for a suite, while the environment is shut down
// after each test. Objects and frames left in the node can therefore reach the next test, but
// buses and devices cannot.
class ParloCANopenBusTest : public ::testing::Test
{
protected:
    // The suites derived from this class inherit both functions, so each of them builds and
    // deletes a network of its own through the one static pointer.
    static void SetUpTestSuite() { network = new CCANopenNetwork({3}); }
    static void TearDownTestSuite()
    {
        delete network;
        network = nullptr;
    }
    void TearDown() override { CCANopenNetwork::shutdownEnvironment(); }

    // Makes a bus without devices, so it opens only when the keys contain ForceConnect. The keys
    // are XML text placed inside the Bus element.
    static Orx::CParloCANopenBus* configure(const std::string& keys)
    {
        network->configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1", keys), ""));
        return CCANopenNetwork::bus("CAN1");
    }

    // An I/O module on node 3 of bus CAN1 with the given elements.
    static void configureModule(const std::string& elements)
    {
        // The device is named Drive3, and the expected error texts below begin with that name.
        network->configure(CANopenTest::configurationXml(
            CANopenTest::busXml("CAN1"),
            "<Device Name=\"Drive3\"><Type>Orx::CMultiIoCANopenDS401</Type><Bus>CAN1</Bus>"
            "<CANopenDevice>Zub::CDS401GenericIoDevice</CANopenDevice><NodeId>3</NodeId>" +
                elements + "</Device>"));
    }

    static CCANopenNetwork* network;
};

CCANopenNetwork* ParloCANopenBusTest::network = nullptr;

TEST_F(ParloCANopenBusTest, WithoutDevicesConnectOpensNothing)
{
    Orx::CParloCANopenBus* bus = configure("");
    // The bus has no nodes and no ForceConnect, so connect passes it by without an error.
    Orx::CEnvironment::getInstance()->connect();
    EXPECT_FALSE(bus->isConnected());
    EXPECT_FALSE(bus->canopenBus()->isConnected());
    // Never connected: disconnecting finds nothing to close.
    bus->disconnect();
    EXPECT_FALSE(bus->isConnected());
    // The whole range of a 7-bit node id, with 0, which is no valid node.
    for (int id = 0; id < 128; ++id)
        EXPECT_FALSE(bus->isNodeIdOnBus(static_cast<unsigned char>(id)));
    // A closed network takes no NMT command.
    EXPECT_THROW(bus->requestCommunicationStateChange(Orx::CCommunicationStateRequest::START),
                 Orx::CDeviceAccessException);
}

TEST_F(ParloCANopenBusTest, DefaultsOfABusWithoutOptionalKeys)
{
    // The bus element is written out in full, so that only the keys seen here are set and the rest
    // falls to the defaults.
    network->configure(CANopenTest::configurationXml(
        R"(<Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>
             <CANController Type="Test::SimCanController"/><ForceConnect>1</ForceConnect></Bus>)",
        ""));
    Orx::CParloCANopenBus* bus = CCANopenNetwork::bus("CAN1");
    EXPECT_EQ(400u, bus->canopenBus()->sdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT));
    EXPECT_EQ(200u, bus->canopenBus()->sdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP));
    // The read and write timeouts and the bit rate are asked of the controller, so the bus is
    // opened first. ForceConnect is needed for that, as there is no device.
    bus->connect();
    Zub::ICANController* controller = bus->canopenBus()->CANController();
    unsigned int readMs = 0, writeMs = 0;
    controller->getTimeouts(readMs, writeMs);
    EXPECT_EQ(10u, readMs);
    EXPECT_EQ(500u, writeMs);
    EXPECT_EQ(Zub::BAUDRATE_500K, controller->getBaudRate());
    bus->disconnect();
}

TEST_F(ParloCANopenBusTest, AFlagThatDoesNotConvertKeepsItsDefault)
{
    network->configure(CANopenTest::configurationXml(
        R"(<Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>
             <SdoTimeoutPreOperational>250</SdoTimeoutPreOperational><ForceConnect>maybe</ForceConnect></Bus>)",
        ""));
    // One of the two timeouts is given and the other is not: the missing one keeps 400 and is not
    // drawn along by the 250.
    Orx::CParloCANopenBus* bus = CCANopenNetwork::bus("CAN1");
    EXPECT_EQ(400u, bus->canopenBus()->sdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT));
    EXPECT_EQ(250u, bus->canopenBus()->sdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP));
    // "maybe" is no flag, so ForceConnect stays off, and a bus without devices does not open.
    bus->connect();
    EXPECT_FALSE(bus->isConnected());

    // 65535 is the largest time that fits the 16-bit object; one more is refused.
    Orx::CParloCANopenBus* beating = configure("<HeartbeatTime_ms>65535</HeartbeatTime_ms>");
    unsigned short heartbeat = 0;
    // The heartbeat time lands in the master's own dictionary, in object 1017h, the time between
    // the heartbeats it sends.
    Zub::CLocalObjDictionary* dictionary = beating->canopenMaster()->objectDictionary();
    dictionary->readData(dictionary->findObjDicEntry(0x1017, 0), &heartbeat, sizeof heartbeat);
    EXPECT_EQ(65535, heartbeat);
}

// A key that is present and wrong is refused while the configuration is
// read, naming the bus and the key; the bus is not registered.
struct SBusKeyCase
{
    // One or more XML elements placed inside the Bus element.
    const char* keys;
    // The complete error text, compared as a whole.
    const char* refused;
};

void PrintTo(const SBusKeyCase& c, std::ostream* os)
{
    *os << c.keys;
}

// The base class is already a gtest Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class ParloCANopenBusKeyTest : public ParloCANopenBusTest, public ::testing::WithParamInterface<SBusKeyCase>
{
};

TEST_P(ParloCANopenBusKeyTest, PresentAndWrongIsRefused)
{
    // The lambda captures nothing: network and GetParam are both static.
    const std::string text = messageOf<Orx::CConfigurationException>([] {
        network->configure(CANopenTest::configurationXml(
            std::string("<Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>") + GetParam().keys +
                "</Bus>",
            ""));
    });
    EXPECT_EQ(GetParam().refused, text);
    // Refusing the key has to undo the bus as a whole. A bus left in the registry would keep its
    // name and run with half its settings.
    EXPECT_FALSE(Orx::CEnvironment::getInstance()->busRegistry().exists("CAN1"));
}


// Several values are chosen because a careless conversion would accept them. 65636 cut to 16 bits
// is 100, and 66036 is 500, which baudRateFromKbitText takes; the configuration key is stricter
// and refuses it.
INSTANTIATE_TEST_SUITE_P(
    Keys, ParloCANopenBusKeyTest,
    ::testing::Values(
        SBusKeyCase{"<SdoTimeoutOperational>-1</SdoTimeoutOperational>",
                    "Bus \"CAN1\": Value \"-1\" of SdoTimeoutOperational is not a whole number from 0 to 4294967295"},
        SBusKeyCase{"<SdoTimeoutOperational>NaN</SdoTimeoutOperational>",
                    "Bus \"CAN1\": Value \"NaN\" of SdoTimeoutOperational is not a whole number from 0 to 4294967295"},
        SBusKeyCase{"<SdoTimeoutOperational>soon</SdoTimeoutOperational>",
                    "Bus \"CAN1\": Value \"soon\" of SdoTimeoutOperational is not a whole number from 0 to "
                    "4294967295"},
        SBusKeyCase{"<SdoTimeoutPreOperational>1e30</SdoTimeoutPreOperational>",
                    "Bus \"CAN1\": Value \"1e30\" of SdoTimeoutPreOperational is not a whole number from 0 to "
                    "4294967295"},
        SBusKeyCase{"<HeartbeatTime_ms>-1</HeartbeatTime_ms>",
                    "Bus \"CAN1\": Value \"-1\" of HeartbeatTime_ms is not a whole number from 0 to 65535"},
        SBusKeyCase{"<HeartbeatTime_ms>65636</HeartbeatTime_ms>",
                    "Bus \"CAN1\": Value \"65636\" of HeartbeatTime_ms is not a whole number from 0 to 65535"},
        SBusKeyCase{"<HeartbeatTime_ms>often</HeartbeatTime_ms>",
                    "Bus \"CAN1\": Value \"often\" of HeartbeatTime_ms is not a whole number from 0 to 65535"},
        SBusKeyCase{"<BaudRateKbit>-1</BaudRateKbit>",
                    "Bus \"CAN1\": Value \"-1\" of BaudRateKbit is not a CAN bit rate in kbit/s (10, 20, 50, 100, "
                    "125, 250, 500, 800 or 1000)"},
        SBusKeyCase{"<BaudRateKbit>0</BaudRateKbit>",
                    "Bus \"CAN1\": Value \"0\" of BaudRateKbit is not a CAN bit rate in kbit/s (10, 20, 50, 100, "
                    "125, 250, 500, 800 or 1000)"},
        SBusKeyCase{"<BaudRateKbit>123</BaudRateKbit>",
                    "Bus \"CAN1\": Value \"123\" of BaudRateKbit is not a CAN bit rate in kbit/s (10, 20, 50, 100, "
                    "125, 250, 500, 800 or 1000)"},
        SBusKeyCase{"<BaudRateKbit>66036</BaudRateKbit>",
                    "Bus \"CAN1\": Value \"66036\" of BaudRateKbit is not a CAN bit rate in kbit/s (10, 20, 50, "
                    "100, 125, 250, 500, 800 or 1000)"},
        SBusKeyCase{"<BaudRateKbit>fast</BaudRateKbit>",
                    "Bus \"CAN1\": Value \"fast\" of BaudRateKbit is not a CAN bit rate in kbit/s (10, 20, 50, 100, "
                    "125, 250, 500, 800 or 1000)"}));

TEST_F(ParloCANopenBusTest, BusKeysInRangeAreTaken)
{
    // Both ends of the range. Blanks around a number do no harm, and 0 is a value of its own: it
    // does not fall back to the default of 200.
    network->configure(CANopenTest::configurationXml(
        R"(<Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>
             <SdoTimeoutOperational>4294967295</SdoTimeoutOperational>
             <SdoTimeoutPreOperational> 0 </SdoTimeoutPreOperational><BaudRateKbit>1000</BaudRateKbit></Bus>)",
        ""));
    Orx::CParloCANopenBus* bus = CCANopenNetwork::bus("CAN1");
    EXPECT_EQ(4294967295u, bus->canopenBus()->sdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT));
    EXPECT_EQ(0u, bus->canopenBus()->sdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP));
}

// Preset object values of a device are written when it connects, but a
// wrong one is refused while the configuration is read, before anything
// connects, naming the device and the attribute.
struct SPresetCase
{
    // XML elements placed inside the element that the test names.
    const char* entry;
    // The complete error text, from the device name to the permitted range.
    const char* refused;
};

void PrintTo(const SPresetCase& c, std::ostream* os)
{
    *os << c.entry;
}

// Shared by the suites for preset entries and for PDOs, which differ only in the enclosing element
// and in their cases.
class ConfigurationRefusalTest : public ParloCANopenBusTest, public ::testing::WithParamInterface<SPresetCase>
{
protected:
    // The module's configuration with the case's entries in the element
    // named is refused with the case's text, and no node is put on the bus.
    static void expectRefusedBeforeAnythingConnects(const std::string& element)
    {
        const SPresetCase& c = GetParam();
        // The case's text is wrapped into the enclosing element, so the cases hold only the inner
        // part.
        const std::string text = messageOf<Orx::CConfigurationException>(
            [&] { configureModule("<" + element + ">" + c.entry + "</" + element + ">"); });
        EXPECT_EQ(c.refused, text);
        // The bus can still be asked: it was built before its device was refused, and stays. Node
        // 3 must not be on it, or the next connect would go out to a device that does not exist.
        EXPECT_FALSE(CCANopenNetwork::bus("CAN1")->isNodeIdOnBus(3));
    }
};

// A class of its own gives these cases a suite of their own; the PDO cases would otherwise run
// through this test too.
class PresetEntryConfigurationTest : public ConfigurationRefusalTest
{
};

TEST_P(PresetEntryConfigurationTest, IsRefusedBeforeAnythingConnects)
{
    expectRefusedBeforeAnythingConnects("ObjDictEntries");
}

// The range in the text follows Size: 1 gives 255, 2 gives FFFF and 4 gives 4294967295. The prefix
// 0x makes Value hexadecimal, and the range is then named in hexadecimal as well. In the fifth
// case the first entry is valid, as ValueHex reads "1e3 " as 483, and only the decimal Value "1e3"
// is refused. A good first entry does not hide a wrong second one.
INSTANTIATE_TEST_SUITE_P(
    Entries, PresetEntryConfigurationTest,
    ::testing::Values(
        SPresetCase{R"(<ObjDictEntry Index="zz" Size="1" Value="1"/>)",
                    "Device \"Drive3\": Value \"zz\" of ObjDictEntry Index is not a hexadecimal number from 0 to "
                    "FFFF"},
        SPresetCase{R"(<ObjDictEntry Index="2000" Size="1" Value="1"/><ObjDictEntry Index="2000" SubIndex="300" )"
                    R"(Size="1" Value="1"/>)",
                    "Device \"Drive3\": Value \"300\" of ObjDictEntry 2000h SubIndex is not a hexadecimal number "
                    "from 0 to FF"},
        SPresetCase{R"(<ObjDictEntry Index="2000" Size="2" Value="0x12345678"/>)",
                    "Device \"Drive3\": Value \"0x12345678\" of ObjDictEntry 2000h Value is not a hexadecimal "
                    "number from 0 to FFFF"},
        // Text after the number: its leading number would be written instead.
        SPresetCase{R"(<ObjDictEntry Index="2000" Size="1" Value="12abc"/>)",
                    "Device \"Drive3\": Value \"12abc\" of ObjDictEntry 2000h Value is not a number from 0 to 255"},
        SPresetCase{R"(<ObjDictEntry Index="2000" Size="4" ValueHex="1e3 "/><ObjDictEntry Index="2001" Size="4" )"
                    R"(Value="1e3"/>)",
                    "Device \"Drive3\": Value \"1e3\" of ObjDictEntry 2001h Value is not a number from 0 to "
                    "4294967295"},
        SPresetCase{R"(<ObjDictEntry Index="2000hh" Size="1" Value="1"/>)",
                    "Device \"Drive3\": Value \"2000hh\" of ObjDictEntry Index is not a hexadecimal number from 0 "
                    "to FFFF"},
        SPresetCase{R"(<ObjDictEntry Index="2000" Size="1" Value="1" Delay_ms="3000000000"/>)",
                    "Device \"Drive3\": Value \"3000000000\" of ObjDictEntry 2000h Delay_ms is not a whole number "
                    "from 0 to 2147483647"}));

// PDOs are built when their device connects, but a value of theirs that does
// not convert is refused while the configuration is read, naming the device,
// the element and the attribute.
class PdoElementConfigurationTest : public ConfigurationRefusalTest
{
};

TEST_P(PdoElementConfigurationTest, IsRefusedBeforeAnythingConnects)
{
    expectRefusedBeforeAnythingConnects("PDOConfig");
}

// A mapping value packs index, subindex and length in bits: 62000108 is object 6200h, sub 1, 8
// bits. Mapped may stand more than once in an element, and each one is checked. The PDO number is
// named by its low 8 bits, so No="257" appears as TPDO 1. A No that is no number is reported
// without one.
INSTANTIATE_TEST_SUITE_P(
    Pdos, PdoElementConfigurationTest,
    ::testing::Values(
        SPresetCase{R"(<RPDO No="0" Mapped="62000108" Mapped="6200zz08"/>)",
                    "Device \"Drive3\": Value \"6200zz08\" of RPDO 0 Mapped is not a hexadecimal number from 0 to "
                    "FFFFFFFF"},
        SPresetCase{R"(<RPDO No="0" Mapped="62000108"/><TPDO No="1" Mapped="60000108 ms"/>)",
                    "Device \"Drive3\": Value \"60000108 ms\" of TPDO 1 Mapped is not a hexadecimal number from 0 "
                    "to FFFFFFFF"},
        SPresetCase{R"(<TPDO No="257" Mapped="6000010G"/>)",
                    "Device \"Drive3\": Value \"6000010G\" of TPDO 1 Mapped is not a hexadecimal number from 0 to "
                    "FFFFFFFF"},
        SPresetCase{R"(<RPDO No="0" Mapped="62000108hh"/>)",
                    "Device \"Drive3\": Value \"62000108hh\" of RPDO 0 Mapped is not a hexadecimal number from 0 "
                    "to FFFFFFFF"},
        // Outside a mapping value, not wrapped into one.
        SPresetCase{R"(<RPDO No="0" Mapped="100000000"/>)",
                    "Device \"Drive3\": Value \"100000000\" of RPDO 0 Mapped is not a hexadecimal number from 0 to "
                    "FFFFFFFF"},
        SPresetCase{R"(<RPDO No="0" Mapped="-1"/>)",
                    "Device \"Drive3\": Value \"-1\" of RPDO 0 Mapped is not a hexadecimal number from 0 to "
                    "FFFFFFFF"},
        SPresetCase{R"(<RPDO No="first" Mapped="62000108"/>)",
                    "Device \"Drive3\": Value \"first\" of RPDO No is not a whole number from -2147483648 to "
                    "2147483647"}));

TEST_F(ParloCANopenBusTest, HexadecimalValuesWithTheCANopenMarkAreTaken)
{
    // The trailing h or H is accepted in an index, a subindex, a value and a mapping, also
    // together with a leading 0x. Only the single mark is taken: "2000hh" is among the refused
    // cases above.
    configureModule(R"(<ObjDictEntries><ObjDictEntry Index="2000h" SubIndex="1H" Size="2" ValueHex="1Fh"/>
                         <ObjDictEntry Index="0x2001h" Size="1" Value="0x7h"/></ObjDictEntries>
                       <PDOConfig><RPDO No="0" Mapped="62000108h" Mapped="0x62000208H"/></PDOConfig>)");
    // Nothing has connected yet. The node on the bus shows that the device was made and its
    // configuration accepted.
    EXPECT_TRUE(CCANopenNetwork::bus("CAN1")->isNodeIdOnBus(3));
}

TEST_F(ParloCANopenBusTest, ForcedConnectBringsTheNetworkUpPreOperational)
{
    Orx::CParloCANopenBus* bus = configure("<ForceConnect>true</ForceConnect><BaudRateKbit>250</BaudRateKbit>"
                                           "<ReadTimeoutMs>20</ReadTimeoutMs><WriteTimeoutMs>700</WriteTimeoutMs>");
    ParloTest::CTestSdoServer& twin = network->twin(3);
    // The network is shared by the whole suite, so frames of earlier tests have to go before this
    // connect is watched.
    twin.clearFrames();
    Orx::CEnvironment::getInstance()->connect();
    EXPECT_TRUE(bus->isConnected());
    // Waits for the NMT command with identifier 0: 80h means enter pre-operational, and node 0
    // addresses all nodes at once.
    EXPECT_TRUE(OrxTest::waitFor([&] {
        for (const Zub::CCANMsg& frame : twin.frames())
            if (CANopenTest::isFrame(frame, 0x000, {0x80, 0x00}))
                return true;
        return false;
    }));
    // The configured values have to reach the controller itself and differ from the defaults 10,
    // 500 and 500 kbit/s; otherwise the check would prove nothing.
    unsigned int readMs = 0, writeMs = 0;
    bus->canopenBus()->CANController()->getTimeouts(readMs, writeMs);
    EXPECT_EQ(20u, readMs);
    EXPECT_EQ(700u, writeMs);
    EXPECT_EQ(Zub::BAUDRATE_250K, bus->canopenBus()->CANController()->getBaudRate());

    // A second connect finds the network open and leaves the bus connected.
    const std::string busy = messageOf<Orx::CDeviceAccessException>([&] { bus->connect(); });
    // Only the error number is looked for, so the wording around it may change.
    EXPECT_NE(std::string::npos, busy.find("(16d)")) << busy;
    EXPECT_TRUE(bus->isConnected());

    Orx::CEnvironment::getInstance()->disconnect();
    EXPECT_FALSE(bus->isConnected());
    EXPECT_FALSE(bus->canopenBus()->isConnected());
}

TEST_F(ParloCANopenBusTest, ConstructionErrors)
{
    // Begins with an environment that holds no bus, as the names below have to be free.
    network->fresh();
    Orx::CParloCANopenBusFactory factory;
    // The unique_ptr deletes a bus that was built after all, so a case that wrongly succeeds does
    // not keep the name CAN2 from the next ones.
    auto build = [&](const std::string& xml) {
        std::unique_ptr<Orx::IBus> bus(factory.createObject(OrxTest::parseXml(xml).get_child("Bus")));
    };
    // A missing BusName and a CANController without Type are missing paths to the property tree,
    // so they come out as its exception and not as a configuration error.
    EXPECT_THROW(build("<Bus/>"), boost::property_tree::ptree_bad_path);
    EXPECT_THROW(build("<Bus><BusName>CAN2</BusName><CANController/></Bus>"), boost::property_tree::ptree_bad_path);
    EXPECT_EQ("Factory Test::NoSuchController does not exist in factory registry",
              messageOf<Orx::CConfigurationException>([&] {
                  build(R"(<Bus><BusName>CAN2</BusName><CANController Type="Test::NoSuchController"/></Bus>)");
              }));
    // The name stays free after a failed construction.
    Orx::CParloCANopenBus first("CAN2");
    // The second bus fails on its name, and the first one has to stay registered, as the lookup
    // after it shows.
    EXPECT_EQ("Object CAN2 is already registered on this name server",
              messageOf<Orx::CConfigurationException>([&] { build("<Bus><BusName>CAN2</BusName></Bus>"); }));
    EXPECT_EQ(&first, Orx::CParloCANopenBus::NameServer.lookup("CAN2"));
    // The way back from the inner bus to its wrapper; null gives null and no exception.
    EXPECT_EQ(&first, Orx::CParloCANopenBus::busForCANopenBus(first.canopenBus()));
    EXPECT_EQ(nullptr, Orx::CParloCANopenBus::busForCANopenBus(nullptr));
    EXPECT_EQ("Orx::CParloCANopenBus", first.getBusTypeName());
    // The configuration's Type text selects the factory, so the bus has to report the same name as
    // the factory that makes it.
    EXPECT_EQ(factory.getTypeName(), first.getBusTypeName());
}

TEST_F(ParloCANopenBusTest, CanDeviceNamesTheConfiguredControllerOnly)
{
    network->fresh();
    OrxTest::CLogCapture configuration("CfgLogger");
    // Built from a name alone, so it has no configured controller that could take the device name.
    // The key is then logged and dropped, not refused.
    Orx::CParloCANopenBus plain("CAN2");
    plain.setProperties(OrxTest::parseXml("<Bus><CANDevice>can3</CANDevice></Bus>").get_child("Bus"));
    EXPECT_EQ(1, configuration.count("CANDevice can3 of bus CAN2 ignored: the bus has no configured CAN controller"));

    // The controller is made in the constructor, while CANDevice is read later by setProperties.
    // The two steps have to come in this order, as the name is handed to the existing controller.
    Orx::CParloCANopenBus systec(OrxTest::parseXml(R"(<Bus><BusName>CAN3</BusName>
        <CANController Type="Zub::CSystecUsbCanController"><Anything>1</Anything></CANController></Bus>)")
                                     .get_child("Bus"));
    systec.setProperties(OrxTest::parseXml("<Bus><CANDevice>can3</CANDevice></Bus>").get_child("Bus"));
    Zub::ICANController* controller = systec.canopenBus()->CANController();
    EXPECT_NE(nullptr, dynamic_cast<Zub::CSystecUsbCanController*>(controller));
    // No hardware is needed here: the name is stored in the controller and the bus is not opened.
    EXPECT_EQ("can3", controller->deviceName());
}

TEST_F(ParloCANopenBusTest, TheLssWrapperAnswersForTheNetworksSlaves)
{
    Orx::CParloCANopenBus* bus = configure("<ForceConnect>1</ForceConnect>");
    bus->connect();
    Orx::CLSSMaster* lss = bus->lssMaster();
    ASSERT_NE(nullptr, lss);
    Zub::CLSSAddressRange range;
    // No LSS slave is on the network yet, so the request runs out unanswered. For identify that is
    // the result false, not an exception.
    range.setSerialRange(1, 2);
    // Nobody answers: no slave, no error.
    EXPECT_FALSE(lss->identify(range));

    // The four parts of an LSS address: vendor, product, revision and serial number.
    const unsigned int identity[4] = {0x9A, 0x31234, 0x10002, 0x12345678};
    ParloTest::CTestLssSlave slave(network->twin(3).bus(), identity, 3);
    lss->switchToStateConfigurationGlobal();
    // The global switch has no answer in the protocol, so the test watches the slave itself before
    // it sends requests that need the configuration state.
    ASSERT_TRUE(OrxTest::waitFor([&] { return slave.inConfiguration(); }));
    EXPECT_EQ(3, lss->inquireNodeId());
    // From here on the slave answers with error 1, which the wrapper has to turn into an
    // exception.
    slave.setAnswerError(1);
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const std::string refused = messageOf<Orx::CDeviceAccessException>([&] { lss->configureNodeId(5); });
    EXPECT_NE(std::string::npos, refused.find("(1282d)")) << refused;
    // The exception is also logged, once and with the same text.
    EXPECT_EQ(1, exceptions.count("Exception Orx::CDeviceAccessException thrown: " + refused));
    // Puts the slave back into the waiting state while the bus is still open.
    lss->switchToStateWaitingGlobal();
    bus->disconnect();
}

TEST_F(ParloCANopenBusTest, TheEmcyWrapperRestoresTheDefaultCobIdOrThrows)
{
    Orx::CParloCANopenBus* bus = configure("<ForceConnect>1</ForceConnect>");
    bus->connect();
    // Object 1014h holds the identifier of the emergency message. Bit 31 marks it as not in use;
    // the identifier below it is 123h, not the default.
    network->twin(3).setU32(0x1014, 0, 0x80000123);
    Orx::CEmcyMsgConfig config(bus->canopenBus());
    config.setNodeId(3, 3);
    config.restoreDefaultCOBID();
    // The bytes stand with the lowest first: 83 00 00 80 is 80000083h. The identifier is back at
    // 80h + node 3, and bit 31 stays set as it was.
    EXPECT_EQ((std::vector<unsigned char>{0x83, 0, 0, 0x80}), network->twin(3).object(0x1014, 0));

    // The network was built with node 3 only, so nobody answers for node 11.
    config.setNodeId(11, 11);
    const std::string absent = messageOf<Orx::CDeviceAccessException>([&] { config.restoreDefaultCOBID(); });
    EXPECT_NE(std::string::npos, absent.find("(1027d)")) << absent;
    bus->disconnect();
}

TEST_F(ParloCANopenBusTest, TheTraceIsSetUpWhenTheBusIsBuilt)
{
    network->fresh();
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("CANLogger"));
    // TRACE off when the bus is built: no trace later either.
    logger.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    {
        // This bus lives in a block of its own, so the name CAN2 is free again for the second one.
        Orx::CParloCANopenBus quiet(OrxTest::parseXml(R"(<Bus><BusName>CAN2</BusName>
            <CANController Type="Test::SimCanController"/><ForceConnect>1</ForceConnect></Bus>)")
                                        .get_child("Bus"));
        // The capture starts after the bus is built, in the second half before it. That order is
        // the whole difference between the two cases.
        OrxTest::CLogCapture trace("CANLogger");
        quiet.setProperties(OrxTest::parseXml("<Bus><ForceConnect>1</ForceConnect></Bus>").get_child("Bus"));
        quiet.connect();
        quiet.disconnect();
        // The search leaves out the first letter and so finds sent frames by the rest of their
        // mark.
        EXPECT_EQ(0, trace.countContaining("X--->: "));
        EXPECT_EQ(0, trace.countContaining("RX<---: "));
        EXPECT_EQ(0, trace.count("CAN logger initialized - TRACE active"));
    }

    OrxTest::CLogCapture trace("CANLogger");
    Orx::CParloCANopenBus traced(OrxTest::parseXml(R"(<Bus><BusName>CAN2</BusName>
        <CANController Type="Test::SimCanController"/></Bus>)")
                                     .get_child("Bus"));
    traced.setProperties(OrxTest::parseXml("<Bus><ForceConnect>1</ForceConnect></Bus>").get_child("Bus"));
    // The line appears once for the constructor and setProperties together, so the trace is not
    // set up a second time.
    EXPECT_EQ(1, trace.count("CAN logger initialized - TRACE active"));
    traced.connect();
    // A heartbeat of node 3: identifier 700h + 3, with the state 7Fh for pre-operational.
    Zub::CCANMsg frame(0x703, 1);
    frame[0] = 0x7F;
    network->twin(3).send(frame);
    // Received frames are traced as they come in and not within send, so the line is waited for.
    EXPECT_TRUE(OrxTest::waitFor([&] { return trace.count("RX<---: [ID:703] [R:0] [E:0] [L:1] [7F]") == 1; }));
    // The pre-operational command that connect sends to all nodes, traced exactly once.
    EXPECT_EQ(1, trace.count("TX--->: [ID:000] [R:0] [E:0] [L:2] [80 00]"));
    traced.disconnect();
    // The logger is global to the process. Without a level of its own it follows its parent again,
    // so later tests do not inherit the setting.
    logger.setLogLevel(log4cplus::NOT_SET_LOG_LEVEL);
}

TEST_F(ParloCANopenBusTest, ABusOnTheVci3DriverReachesNodesOnTheSimulatedBus)
{
    // The virtual interfaces are global too, so the test clears them before it adds its own and
    // again at the end.
    vcanReset();
    vcan_identity identity = {};
    identity.kind = VCAN_KIND_VCI3;
    // The structure is zeroed and the copy leaves out the last byte, so the text is terminated
    // whatever its length.
    std::strncpy(identity.hwid, "HW000001", sizeof identity.hwid - 1);
    identity.number = 7;
    vcanAddInterface(&identity);
    {
        // Joins the virtual interface to the simulated bus on which node 3 lives. It has to exist
        // for as long as the bus is open, which is why the environment is shut down inside this
        // block.
        ParloTest::CVirtualCanBridge bridge(&network->simBus());
        network->configure(CANopenTest::configurationXml(
            std::string(R"(<Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>
                 <CANController Type="Zub::CVci3CanController"/><CANDevice>can0</CANDevice>)")
                + CANopenTest::SDO_TIMEOUTS_XML + "</Bus>",
            CANopenTest::driverXml("Node3", "CAN1", 3)));
        Orx::CEnvironment::getInstance()->connect();
        EXPECT_TRUE(CCANopenNetwork::bus("CAN1")->isConnected());
        unsigned int vendor = 0;
        // Object 1018h sub 1 is the vendor id. A correct value shows that a request and its answer
        // passed through the VCI driver and the bridge.
        CCANopenNetwork::driver("Node3")->readObjDicEntry(&vendor, 4, 0x1018, 1, true);
        EXPECT_EQ(CANopenTest::VENDOR_ID, vendor);
        Orx::CEnvironment::getInstance()->disconnect();
        CCANopenNetwork::shutdownEnvironment();
    }
    vcanReset();
}

TEST_F(ParloCANopenBusTest, AControllerThatCannotBeOpenedIsNamedWithItsBus)
{
    // No CAN interface at all: each controller fails to open with the code
    // its driver gives, and the text says which bus tried which controller.
    vcanReset();
    struct SCase
    {
        std::string controllerKeys;
        int code;
        std::string text;
    };
    // The same controller fails for two reasons. With a device name it reports 519 and the text
    // names the device; without one it reports 785 and the text leaves the device out.
    const std::vector<SCase> cases = {
        {R"(<CANController Type="Zub::CVci3CanController"/><CANDevice>can0</CANDevice>)", 519,
         "Bus CAN1: the CAN controller Zub::CVci3CanController (device can0) could not be "
         "opened: Error 0x207 (519d) - No data available"},
        {R"(<CANController Type="Zub::CVci3CanController"/>)", 785,
         "Bus CAN1: the CAN controller Zub::CVci3CanController could not be opened: Error 0x311 "
         "(785d) - CAN hardware could not be found - please check if hardware is plugged in "
         "correctly"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.controllerKeys);
        network->configure(CANopenTest::configurationXml(
            "<Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>" + c.controllerKeys
                + "<ForceConnect>true</ForceConnect></Bus>",
            ""));
        Orx::CParloCANopenBus* bus = CCANopenNetwork::bus("CAN1");
        // Starts at 0, so a connect that does not throw fails the comparison below.
        int code = 0;
        std::string text;
        // Caught by hand because the test needs the error code as well as the text.
        try {
            Orx::CEnvironment::getInstance()->connect();
        } catch (const Orx::CDeviceAccessException& e) {
            code = e.getErrorCode();
            text = e.what();
        }
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.text, text);
        EXPECT_FALSE(bus->isConnected());
        // TearDown runs only after the whole test, so each case has to clear the environment
        // itself before CAN1 is configured again.
        CCANopenNetwork::shutdownEnvironment();
    }
}

TEST_F(ParloCANopenBusTest, ABusWithoutControllerNamesTheControllersItTried)
{
    vcanReset();
    network->configure(CANopenTest::configurationXml(
        "<Bus><Type>Orx::CParloCANopenBus</Type><BusName>CAN1</BusName>"
        "<ForceConnect>true</ForceConnect></Bus>",
        ""));
    const std::string text = messageOf<Orx::CDeviceAccessException>(
        [&] { Orx::CEnvironment::getInstance()->connect(); });
    // The names are taken from the platform list, so the test does not fix which controllers are
    // tried. The size has to be asserted before the two entries are read.
    std::vector<std::string> defaults;
    Zub::ICANController::platformDefaultControllers(defaults);
    ASSERT_EQ(2u, defaults.size());
    // Ends before the digits of the code, so the test holds whichever error the attempts ended
    // with.
    const std::string tried = "Bus CAN1: no CAN controller is configured, and none of " + defaults[0]
                              + ", " + defaults[1] + " could be opened: Error 0x";
    // rfind with position 0 returns 0 only when the text starts with the expected part.
    EXPECT_EQ(0u, text.rfind(tried, 0)) << text;
    EXPECT_FALSE(CCANopenNetwork::bus("CAN1")->isConnected());
}

} // namespace
