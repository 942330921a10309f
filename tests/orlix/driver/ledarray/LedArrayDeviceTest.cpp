// The LED array driver over the serial line: the twin for the array's
// behaviour, the scripted device for faults on the line.
#include "orlix/common/Exceptions.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutFactory.h"
#include "orlix/driver/ledarray/RixDeviceException.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/serial/LedArrayTwin.h"
#include "tests/support/serial/ScriptedRixResponder.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using Orx::CAnalogOutChannel;
using Orx::CLedArrayAnalogOutDevice;
using OrxTest::CLedArrayTwin;
using OrxTest::CScriptedRixResponder;
using OrxTest::simMessageOf;
using OrxTest::tree;
using Step = CScriptedRixResponder::eStep;

// The arrays belong to the environment's registry, so the tests hold plain pointers to them and
// must not use these after a shutdown.
class LedArrayDevice : public OrxTest::CLedArrayEnvironment
{
protected:
    // The base builds the environment that addBus and addDevice work on, so it runs first. Without
    // a working port of the twin no test could say anything, hence the ASSERT.
    void SetUp() override
    {
        CLedArrayEnvironment::SetUp();
        ASSERT_TRUE(twin.ok());
    }

    // The order matters: the device needs its bus when it is added, and the bus has to be
    // connected before the device talks over it. Connecting already reads from the twin, so a test
    // must set the twin's layout before it calls this.
    CLedArrayAnalogOutDevice* connectedArray(int hardwareVersion, bool readConfig = false)
    {
        bus = addBus(twin.portPath());
        CLedArrayAnalogOutDevice* array = addDevice(*bus, hardwareVersion, readConfig);
        bus->connect();
        array->connectToDevice();
        return array;
    }

    // Finds an output by its global name, the device name followed by _Channel, _Bank or _Group
    // with a number from 0, or by _Global. The callers use the result unchecked, so the name must
    // exist.
    static CAnalogOutChannel* output(const std::string& name) { return CAnalogOutChannel::NameServer.lookup(name); }

    CLedArrayTwin twin;
    // Declared after the twin, so this reference to the bus is dropped before the twin's port
    // goes.
    std::shared_ptr<Orx::CRixBus> bus;
};

TEST_F(LedArrayDevice, Version1KeepsTheDefaultLayoutAndPercent)
{
    CLedArrayAnalogOutDevice* array = connectedArray(1);
    EXPECT_EQ(12, array->getNoOfChannels());
    EXPECT_FALSE(array->isPolling());
    // Only the presence check went to the array.
    EXPECT_EQ(1, twin.totalReads());

    // Version 1 takes percent as the raw value: 100 is stored as 100, without scaling.
    array->writeOutput(0, 100.0);
    EXPECT_EQ(100u, twin.value(0x6411, 1));
    EXPECT_EQ(100.0, array->readOutput(0));

    OrxTest::CLogCapture exceptions("ExceptionLogger");
    EXPECT_EQ("LED array brightness out of range. Value 100.5 - range [0...100]",
              simMessageOf<Orx::COutOfRangeException>([&] { array->writeOutput(0, 100.5); }));
    EXPECT_EQ(1, exceptions.count("Exception COutOfRangeExceptionthrown - value 100.5 out of range [0 - 100] - "
                                  "LED array brightness out of range."));
    // Only the twelve LED channels, 0 to 11, can be addressed on version 1, so 12 is the first
    // number refused, for writing and for reading.
    EXPECT_EQ("LED array channel out of range. Value 12 - range [0...12]",
              simMessageOf<Orx::COutOfRangeException>([&] { array->writeOutput(12, 1.0); }));
    EXPECT_EQ("LED array channel out of range. Value 12 - range [0...12]",
              simMessageOf<Orx::COutOfRangeException>([&] { array->readOutput(12); }));
    // The refused writes have left the last accepted value in place.
    EXPECT_EQ(100u, twin.value(0x6411, 1));
}

TEST_F(LedArrayDevice, Version2ReadsItsLayoutAndAddressesEachChannel)
{
    // Has to precede connectedArray, which reads the banks while it connects.
    twin.setLayout({150, 150}, 0, false);
    OrxTest::CLogCapture deviceLog("OrxDeviceLogger");
    CLedArrayAnalogOutDevice* array = connectedArray(2);
    EXPECT_EQ(1, deviceLog.count("LED array LABanks: 2Channels: 300 Groups: 0"));
    EXPECT_EQ(300, array->singleChannelCount());
    EXPECT_EQ(2, array->bankCount());
    EXPECT_EQ(0, array->groupCount());
    // 300 LED channels, 2 banks, no groups and the global channel.
    EXPECT_EQ(303, array->getNoOfChannels());
    EXPECT_EQ(0x000D0191u, array->deviceType());

    // Channel 253 is the last in 6411h, at sub-index 253 + 1. Channel 254 is number 104 of the
    // second bank, so 2102h sub 105. The banks follow at 300 and 301, and with no groups the
    // global channel is 302.
    const std::pair<unsigned, std::pair<unsigned short, unsigned char>> writes[] = {
        {253, {0x6411, 254}}, {254, {0x2102, 105}}, {300, {0x2100, 1}}, {302, {0x2007, 0}}};
    std::uint32_t brightness = 100;
    for (const auto& w : writes) {
        // The value grows with each write, from 101 to 104, so a read that hit the object of an
        // earlier channel would show a different number. Values above 100 also show that version 2
        // is not held to percent.
        array->writeOutput(w.first, double(++brightness));
        EXPECT_EQ(brightness, twin.value(w.second.first, w.second.second)) << w.first;
        EXPECT_EQ(double(brightness), array->readOutput(w.first));
    }

    // Halves away from zero; the version's maximum is 32767.
    array->writeOutput(0, 0.5);
    EXPECT_EQ(1u, twin.value(0x6411, 1));
    array->writeOutput(0, 32767.0);
    EXPECT_EQ(32767u, twin.value(0x6411, 1));
    // The range is checked before rounding: 32767.1 would round to 32767 and -0.1 to 0, yet both
    // are refused.
    EXPECT_THROW(array->writeOutput(0, 32767.1), Orx::COutOfRangeException);
    EXPECT_THROW(array->writeOutput(0, -0.1), Orx::COutOfRangeException);
}

TEST_F(LedArrayDevice, ChannelObjectsReachTheirLedsAndBanksRefreshTheirMembers)
{
    twin.setLayout({150, 150}, 1);
    connectedArray(2, true);
    // Channel numbers beyond 255 reach their own LED.
    output("LA_Channel299")->writeOutput(10.0);
    // 10 percent of 32767 is 3276.7, rounded to 3277. Channel 299 is number 149 of the second bank
    // and so lies at sub-index 150.
    EXPECT_EQ(3277u, twin.value(0x2102, 150));
    // Cut to 8 bits, 299 would become 43 and land at 6411h sub 44; the zero there rules that out.
    EXPECT_EQ(0u, twin.value(0x6411, 44));

    output("LA_Bank1")->writeOutput(50.0);
    // 50 percent is 16383.5, which rounds up to 16384; bank 1 has sub-index 2.
    EXPECT_EQ(16384u, twin.value(0x2100, 2));
    // Channels 150 and 299 are the first and the last of bank 1. Neither was written itself after
    // the bank, yet both show its value, converted back from 16384 and therefore slightly above
    // 50. Channel 149, the last of bank 0, stays at 0.
    EXPECT_DOUBLE_EQ(16384.0 * 100 / 32767, output("LA_Channel150")->getOutputValue());
    EXPECT_DOUBLE_EQ(16384.0 * 100 / 32767, output("LA_Channel299")->getOutputValue());
    EXPECT_EQ(0.0, output("LA_Channel149")->getOutputValue());

    output("LA_Global")->writeOutput(100.0);
    EXPECT_EQ(32767u, twin.value(0x2007, 0));
    EXPECT_EQ(100.0, output("LA_Channel0")->getOutputValue());
    EXPECT_EQ(100.0, output("LA_Bank0")->getOutputValue());
    // The global channel reaches the LED channels and the banks, but a group keeps its own value.
    EXPECT_EQ(0.0, output("LA_Group0")->getOutputValue());
}

TEST_F(LedArrayDevice, ArrayWithoutGroupsOrBanks)
{
    twin.setLayout({12}, 0, false);
    CLedArrayAnalogOutDevice* array = connectedArray(2);
    EXPECT_EQ(0, array->groupCount());
    EXPECT_EQ(14, array->getNoOfChannels());
    // The layout is read on connecting, so the array has to be disconnected and connected again to
    // take the twin's next one.
    array->disconnectFromDevice();

    // Without its first bank object: nothing but the global channel.
    twin.setLayout({}, 0, false);
    array->connectToDevice();
    EXPECT_EQ(0, array->singleChannelCount());
    EXPECT_EQ(0, array->bankCount());
    EXPECT_EQ(1, array->getNoOfChannels());
    // With no LED channels, banks or groups in front of it, the global channel moves from number
    // 13 to 0.
    array->writeOutput(0, 5.0);
    EXPECT_EQ(5u, twin.value(0x2007, 0));
}

TEST_F(LedArrayDevice, BufferSizes)
{
    CLedArrayAnalogOutDevice* array = connectedArray(2);
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // Each byte differs, so the parts read below show which bytes were copied.
    twin.setValue(0x2007, 0, 0x12345678);
    std::uint8_t buffer[32] = {};

    const int readsBefore = twin.readCount(0x2007, 0);
    EXPECT_EQ("Wrong size 3of LED array RIX read buffer",
              simMessageOf<std::invalid_argument>([&] { array->readObjDicEntry(buffer, 3, 0x2007, 0, true); }));
    // An unsuitable read size is noticed only after the object has been fetched: the read count
    // has gone up by one although the call throws.
    EXPECT_EQ(readsBefore + 1, twin.readCount(0x2007, 0));
    EXPECT_EQ(1, exceptions.count("Exception std::invalid_argument thrown: Wrong size 3of LED array RIX read buffer"));

    // The return value is the size of the object, 4, not that of the buffer. A one-byte buffer
    // gets the lowest byte, 78h, and the byte behind it is left alone.
    EXPECT_EQ(4u, array->readObjDicEntry(buffer, 1, 0x2007, 0, true));
    EXPECT_EQ(0x78, buffer[0]);
    EXPECT_EQ(0, buffer[1]);
    std::uint16_t half = 0;
    EXPECT_EQ(4u, array->readObjDicEntry(&half, 2, 0x2007, 0, true));
    EXPECT_EQ(0x5678, half);

    // Unlike reads, writes have their size checked before anything is sent, so the number of
    // writes at the twin must not change over the three refusals.
    const std::size_t writesBefore = twin.writes().size();
    EXPECT_EQ("Wrong size of write buffer provided.Given size is 8 but supported size is <=4",
              simMessageOf<std::invalid_argument>([&] { array->writeObjDicEntry(buffer, 8, 0x2007, 0, true); }));
    EXPECT_EQ("Wrong size 0of LED array RIX write buffer",
              simMessageOf<std::invalid_argument>([&] { array->writeObjDicEntry(buffer, 0, 0x2007, 0, true); }));
    EXPECT_EQ("Wrong size 3of LED array RIX write buffer",
              simMessageOf<std::invalid_argument>([&] { array->writeObjDicEntry(buffer, 3, 0x2007, 0, true); }));
    EXPECT_EQ(writesBefore, twin.writes().size());
    const std::uint16_t value = 0xBEEF;
    // Two bytes are widened to the four of the object with zeros: BEEFh arrives as 0000BEEFh
    // without sign extension, and 4 is returned as the size written.
    EXPECT_EQ(4u, array->writeObjDicEntry(&value, 2, 0x2007, 0, true));
    EXPECT_EQ(0xBEEFu, twin.value(0x2007, 0));

    // Larger reads come in segments and return what was read.
    twin.setText(0x100A, 0, "LED array twin 2.0");
    // The text has 18 characters, fewer than the 24 offered, and the length returned is that of
    // the text.
    EXPECT_EQ(18u, array->readObjDicEntry(buffer, 24, 0x100A, 0, false));
    EXPECT_EQ("LED array twin 2.0", array->softwareVersion());
    // The twin was given no object 100Bh, so the error of the device comes through as an exception
    // instead of an empty result.
    EXPECT_THROW(array->readObjDicEntry(buffer, 24, 0x100B, 0, false), Orx::CRixDeviceException);
}

// A layout that the array reports is taken only when every output and group
// table has its own object, so that a faulty firmware or a garbled answer
// cannot turn an output or a group call into a write of another object.
struct SReportedLayoutCase
{
    const char* name;
    // Pairs of object index and value; the values are wider than 16 bits could hold a sum of, as
    // the last case of the table needs.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> reported; // sub 0 of each object
    std::string refused;
};

class LedArrayReportedLayout : public LedArrayDevice, public ::testing::WithParamInterface<SReportedLayoutCase>
{
};

// The array connects once with a sound layout, so the model holds 24, 1 and 3 instead of its
// defaults. The twin then reports the faulty counts, and the second connect has to fail without
// touching the model or writing to the array.
TEST_P(LedArrayReportedLayout, IsRefusedAtConnectAndTheModelKeepsItsLayout)
{
    twin.setLayout({24}, 3);
    // Bank 0's brightness, which group 65279's table 2201h + 65279 would wrap to.
    twin.setValue(0x2100, 1, 16384);
    CLedArrayAnalogOutDevice* array = connectedArray(2);
    // Without this the next connectToDevice would not start from a disconnected array.
    array->disconnectFromDevice();
    for (const auto& object : GetParam().reported)
        twin.setValue(object.first, 0, object.second);
    // Taken after the case has changed the twin, so the comparison at the end holds whether or not
    // the case altered the group count.
    const std::uint32_t groupCount = *twin.value(0x2200, 0);
    // Drops the writes of the setup, so that the empty list at the end speaks for the refused
    // calls alone.
    twin.clearWrites();

    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const std::string text = simMessageOf<Orx::CDeviceAccessException>([&] { array->connectToDevice(); });
    EXPECT_EQ(GetParam().refused, text);
    EXPECT_EQ(1, exceptions.count("Exception CDeviceAccessException thrown: " + text));
    EXPECT_FALSE(array->isPolling());
    // The values of the first connect, not the default of 12 LED channels and no groups.
    EXPECT_EQ(24, array->singleChannelCount());
    EXPECT_EQ(1, array->bankCount());
    EXPECT_EQ(3, array->groupCount());

    // The bound comes from the three groups that the model kept, so the index is refused before an
    // object address is formed from it.
    const std::string group65279 = "Group index65279 out of range - max. group index is 2";
    EXPECT_EQ(group65279, simMessageOf<std::out_of_range>([&] { array->readGroupEntryCount(65279); }));
    EXPECT_EQ(group65279, simMessageOf<std::out_of_range>([&] { array->writeGroupEntryCount(65279, 3); }));
    // Number 280 would be group 255, whose brightness would need sub-index 256 of 2200h, and in 8
    // bits that is sub 0, the group count. The kept layout ends at 28, so the write is refused.
    EXPECT_THROW(array->writeOutput(24 + 1 + 255, 50.0), Orx::COutOfRangeException);
    EXPECT_EQ(16384u, twin.value(0x2100, 1));
    EXPECT_EQ(groupCount, twin.value(0x2200, 0));
    EXPECT_TRUE(twin.writes().empty());
}

// For one bank of 600 the range 3 to 200 follows from the sub-indexes and the bank objects: two
// banks would hold 300 channels each, more than 255, and 201 banks only 2 each, so that channel
// 599 would need a 300th object. With 65280 groups the 24 + 1 + 65280 + 1 outputs still fit 16
// bits, so the tables set the limit.
INSTANTIATE_TEST_SUITE_P(
    Counts, LedArrayReportedLayout,
    ::testing::Values(
        SReportedLayoutCase{"Groups256", {{0x2200, 256}},
                            "LED array LA reports group count 256, which is not a whole number from 0 to 255 (the "
                            "group brightness 2200h sub group + 1 must not pass sub-index 255)"},
        SReportedLayoutCase{"Groups65280", {{0x2200, 65280}},
                            "LED array LA reports group count 65280, which is not a whole number from 0 to 56830 "
                            "(the group tables 2201h + group must not pass object FFFFh)"},
        // One bank of 600: channel 255 would lie at 2101h sub 0, the bank's size.
        SReportedLayoutCase{"OneBankOf600", {{0x2101, 600}},
                            "LED array LA reports bank count 1, which is not a whole number from 3 to 200" +
                                OrxTest::BankObjectsReason},
        // 65551 channels, which 16 bits would take for 15.
        SReportedLayoutCase{"BankSizesPast16Bits", {{0x2101, 65535}, {0x2102, 16}},
                            "LED array LA reports LED channel count 65551, which is not a whole number from 0 to "
                            "65534 (the outputs Single + Bank + Group + 1 must not exceed 65535)"}),
    [](const ::testing::TestParamInfo<SReportedLayoutCase>& info) { return std::string(info.param.name); });

// The counterpart of the refusals: 255 groups are the most that version 2 takes, and the last of
// them must reach its own brightness and table without touching the objects next to them.
TEST_F(LedArrayDevice, TheMostGroupsAndTheirLastObjectsAreTaken)
{
    twin.setLayout({12}, 255);
    twin.setValue(0x2100, 1, 16384);
    CLedArrayAnalogOutDevice* array = connectedArray(2);
    EXPECT_EQ(255, array->groupCount());
    EXPECT_EQ(12 + 1 + 255 + 1, array->getNoOfChannels());

    // Group 254: brightness 2200h sub 255, table 22FFh.
    array->writeOutput(12 + 1 + 254, 50.0);
    // Output 267 less 12 LED channels and 1 bank is group 254, at sub-index 255.
    EXPECT_EQ(50u, twin.value(0x2200, 255));
    array->writeGroupEntryCount(254, 3);
    // The table of group 254 is 2201h + 254 = 22FFh.
    EXPECT_EQ(3u, twin.value(0x22FF, 1));
    EXPECT_EQ(3, array->readGroupEntryCount(254));
    // The group count and bank 0's brightness are what a wrapped sub-index or object number would
    // have overwritten.
    EXPECT_EQ(255u, twin.value(0x2200, 0));
    EXPECT_EQ(16384u, twin.value(0x2100, 1));
}

class LedArrayConnect : public LedArrayDevice
{
protected:
    // Connects a version-2 array on the given port and returns the text of the refusal, or an
    // empty text when it connected. Each call adds the device LA, so a test that calls it again
    // first shuts the environment down and runs SetUp.
    std::string connectText(const std::string& port)
    {
        bus = addBus(port);
        CLedArrayAnalogOutDevice* array = addDevice(*bus, 2, false);
        bus->connect();
        return simMessageOf<Orx::CDeviceAccessException>([&] { array->connectToDevice(); });
    }
};

TEST_F(LedArrayConnect, EachFallbackWithItsText)
{
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    EXPECT_EQ("No LED array device detected.", connectText(""));
    EXPECT_EQ(1, exceptions.count("Exception CDeviceAccessException thrown: No LED array device detected."));
    environment()->shutdown();
    SetUp();

    // The failure is caught as a CDeviceAccessException but logged under the name
    // CRixDeviceException, so a port that cannot be opened is told apart in the log from an array
    // that was not found.
    EXPECT_EQ("Opening serial interface /nonexistent/tty for detection of LED array device LA failed.",
              connectText("/nonexistent/tty"));
    EXPECT_EQ(1, exceptions.count("Exception CRixDeviceException thrown: Opening serial interface /nonexistent/tty "
                                  "for detection of LED array device LA failed."));
    environment()->shutdown();
    SetUp();

    // A device on the configured port that is no LED array.
    CScriptedRixResponder stranger;
    // The responder has been given no objects, so it can open and answer without passing the check
    // for an LED array.
    ASSERT_TRUE(stranger.ok());
    EXPECT_EQ("Detection of LED array device LA on serial interface " + stranger.portPath() + " failed.",
              connectText(stranger.portPath()));
}

TEST_F(LedArrayConnect, TheArrayIsFoundOnTheSearchedPorts)
{
    // Stays set to the end of the test, so the three connects below all have the twin's port to
    // fall back on.
    OrxTest::CScopedEnv search(RIX_SEARCH_PORTS_VARIABLE, twin.portPath());
    for (const std::string& configured : {std::string(), std::string("/nonexistent/tty")}) {
        EXPECT_EQ("", connectText(configured)) << configured;
        auto* array = dynamic_cast<CLedArrayAnalogOutDevice*>(environment()->deviceRegistry().get("LA").get());
        EXPECT_NE(0u, array->rixDevice().found);
        // The value arriving at the twin proves that the array really uses the port found, not the
        // one configured.
        array->writeOutput(3, 9.0);
        EXPECT_EQ(9u, twin.value(0x6411, 4));
        environment()->shutdown();
        SetUp();
    }
    // The configured port answers, but not as an array: searched on.
    CScriptedRixResponder stranger;
    ASSERT_TRUE(stranger.ok());
    EXPECT_EQ("", connectText(stranger.portPath()));
}

TEST_F(LedArrayConnect, BadBusesAndEntries)
{
    connectSimulatedBus();
    Orx::CLedArrayAnalogOutFactory factory;
    EXPECT_EQ("Orx::CLedArrayAnalogOutDevice", factory.getTypeName());
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // The bus exists but is of another class. The factory fails before the array registers its
    // name, which the check of the name server below confirms.
    EXPECT_EQ("Could not cast IBus SimulatedBus to CRixBus object.",
              simMessageOf<std::bad_cast>([&] { factory.createObject(tree({{"<xmlattr>.Name", "LA"}, {"Bus", "SimulatedBus"}})); }));
    EXPECT_EQ(1, exceptions.count("Exception CBadCastException thrown: Could not cast IBus SimulatedBus to CRixBus object."));
    EXPECT_FALSE(Orx::IAnalogOutInterface::NameServer.isRegistered("LA"));
    // A missing Bus key surfaces as the property tree's own exception, while a name that no bus
    // has is a configuration error.
    EXPECT_THROW(factory.createObject(tree({{"<xmlattr>.Name", "LA"}})), boost::property_tree::ptree_bad_path);
    EXPECT_THROW(factory.createObject(tree({{"<xmlattr>.Name", "LA"}, {"Bus", "Nowhere"}})), Orx::CConfigurationException);

    // Built without the factory and under another name. After the failed setBus it still has no
    // bus, so connecting must fail with a text of its own.
    CLedArrayAnalogOutDevice array("LB");
    EXPECT_EQ("Could not cast IBus SimulatedBus to CRixBus object.",
              simMessageOf<std::bad_cast>([&] { array.setBus(environment()->busRegistry().get("SimulatedBus")); }));
    EXPECT_EQ("LED array device LB is on no CRixBus.",
              simMessageOf<Orx::CDeviceAccessException>([&] { array.connectToDevice(); }));

    // An unreadable flag keeps the model's value; a hardware version other
    // than 1 or 2 is refused and leaves the model's.
    EXPECT_THROW(array.setProperties(tree({{"HardwareVersion", "two"}})), boost::property_tree::ptree_bad_data);
    array.setProperties(tree({{"ReadConfigFromDevice", "maybe"}}));
    // The model still holds version 1, although "two" was refused just before.
    EXPECT_EQ(1, array.hardwareVersion());
    EXPECT_FALSE(array.readConfigFromDevice());
    EXPECT_EQ(0u, array.readLastDevErr());
    EXPECT_EQ("No error", array.getDevErrMsg(5));
}

class LedArrayRetry : public OrxTest::CLedArrayEnvironment
{
protected:
    // The line must hold all that a connect reads before connectToDevice runs. With 2101h as its
    // only bank object, the scan counts one bank of 12 LED channels, and 42 is the brightness that
    // the reads below expect.
    void SetUp() override
    {
        CLedArrayEnvironment::SetUp();
        ASSERT_TRUE(line.ok());
        // A version-2 array without inputs and a short retry pause.
        line.setValue(0x1000, 0, 0x0191);
        line.setValue(0x2101, 0, 12);
        line.setValue(0x2200, 0, 0);
        line.setValue(0x2003, 0, 5);
        line.setValue(0x6411, 1, 42);
        bus = addBus(line.portPath());
        array = addDevice(*bus, 2, false);
        bus->connect();
        array->connectToDevice();
    }

    CScriptedRixResponder line;
    std::shared_ptr<Orx::CRixBus> bus;
    CLedArrayAnalogOutDevice* array = nullptr;
};

TEST_F(LedArrayRetry, OneRetryAfterAMissingAcknowledge)
{
    OrxTest::CLogCapture deviceLog("OrxDeviceLogger");
    // The script holds for the next steps only; after it the line answers from its objects again,
    // so the repeated read succeeds.
    line.script({{Step::NakOpcode}});
    EXPECT_EQ(42.0, array->readOutput(0));
    // One line feed goes out for each retry, so their number counts the retries. The count runs on
    // through the whole test.
    EXPECT_EQ(1, line.lineFeeds());
    EXPECT_EQ(1, deviceLog.count("RixDevReadObject returned error -583. Retrying data transfer."));

    // Here the frame is refused instead of the opening code; the write is repeated in the same way
    // and still arrives.
    line.script({{Step::NakFrame}});
    array->writeOutput(0, 7.0);
    EXPECT_EQ(7u, line.value(0x6411, 1));
    EXPECT_EQ(2, line.lineFeeds());
    EXPECT_EQ(1, deviceLog.count("RixDevWriteObject returned error -583. Retrying data transfer."));

    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // The second refusal meets the retry itself, so no attempt is left and the error reaches the
    // caller.
    line.script({{Step::NakOpcode}, {Step::NakOpcode}});
    try {
        array->readOutput(0);
        FAIL() << "no exception";
    } catch (const Orx::CRixDeviceException& e) {
        // The log shows the driver's negative result, -583, while the exception carries it as a
        // positive code; 583 is 247h.
        EXPECT_EQ(583, e.getErrorCode());
        EXPECT_EQ("Error 0x247 (583d) - RS232 Interface: Received invalid or no positive acknowledge",
                  std::string(e.what()));
        EXPECT_EQ(1, exceptions.count("Exception Orx::CRixDeviceException thrown: " + std::string(e.what())));
    }
    // A third line feed for the one retry; a second retry would have made it four.
    EXPECT_EQ(3, line.lineFeeds());
}

TEST_F(LedArrayRetry, OtherFailuresAreNotRetried)
{
    // With no answer at all the exchange ends in a timeout, which is reported at once.
    line.script({{Step::Silence}});
    EXPECT_EQ("Error 0x241 (577d) - Timeout during communication (i.e. RS232 communication)",
              simMessageOf<Orx::CRixDeviceException>([&] { array->readOutput(0); }));
    line.script({{Step::Abort, 0x06090030}});
    EXPECT_EQ("Error 0x6090030 (101253168d) - Invalid value for parameter",
              simMessageOf<Orx::CRixDeviceException>([&] { array->writeOutput(0, 1.0); }));
    // No line feed went out, so neither the timeout nor the abort led to a retry.
    EXPECT_EQ(0, line.lineFeeds());
    // A line that works again is used again.
    EXPECT_EQ(42.0, array->readOutput(0));
}

class LedArrayDetection : public OrxTest::CLedArrayEnvironment
{
protected:
    // Connects an array to a line that follows the given steps and returns the text of the
    // failure, or an empty text. The line ends with this call, so afterwards a test may only look
    // at the model through array and at code, not talk to the device.
    std::string detectionText(const std::vector<CScriptedRixResponder::SStep>& steps, std::uint32_t bank0Size = 12)
    {
        CScriptedRixResponder line;
        line.setValue(0x1000, 0, 0x0191);
        line.setValue(0x2101, 0, bank0Size);
        line.setValue(0x2200, 0, 1);
        line.script(steps);
        auto bus = addBus(line.portPath());
        array = addDevice(*bus, 2, false);
        bus->connect();
        try {
            array->connectToDevice();
        } catch (const Orx::CDeviceAccessException& e) {
            // Keeps the device's error code beside the text, for the test that checks both.
            code = e.getErrorCode();
            return e.what();
        }
        return std::string();
    }
    CLedArrayAnalogOutDevice* array = nullptr;
    int code = 0;
};

TEST_F(LedArrayDetection, ScanErrorsOtherThanAMissingObject)
{
    // Presence check, device type, bank 0, then bank 1 fails otherwise.
    const std::vector<CScriptedRixResponder::SStep> bankFails = {
        {Step::Answer}, {Step::Answer}, {Step::Answer}, {Step::Abort, 0x06060000}};
    // The abort is not the one for a missing object, so it cannot be taken as the end of the bank
    // list and the detection fails.
    EXPECT_EQ("Error detection LED array channels and banks.", detectionText(bankFails));
    // What was counted stays.
    EXPECT_EQ(12, array->singleChannelCount());
    EXPECT_EQ(1, array->bankCount());
    // A failed connect must not leave a polling thread or cycle running on the array.
    EXPECT_FALSE(array->isPolling());
    environment()->shutdown();
    SetUp();

    // Bank 1 does not exist; the group count read fails.
    const std::vector<CScriptedRixResponder::SStep> groupFails = {
        {Step::Answer}, {Step::Answer}, {Step::Answer}, {Step::Answer}, {Step::Abort, 0x08000000}};
    // Position 0 means that the text begins with the code; the wording behind it is left open.
    // 08000000h is 134217728.
    EXPECT_EQ(0u, detectionText(groupFails).find("Error 0x8000000 (134217728d) - "));
    EXPECT_EQ(0x08000000, code);
}

// What was counted up to a failure stays only when its outputs have their
// objects: one bank of 600 would put LED channel 255 at 2101h sub 0.
TEST_F(LedArrayDetection, ACountedLayoutWhoseOutputsLeaveTheirObjectsIsNotKept)
{
    // The same four steps as for a sound layout, so that only the size of bank 0 decides whether
    // the count is kept.
    const std::vector<CScriptedRixResponder::SStep> bankFails = {
        {Step::Answer}, {Step::Answer}, {Step::Answer}, {Step::Abort, 0x06060000}};
    EXPECT_EQ("Error detection LED array channels and banks.", detectionText(bankFails, 600));
    // The model is back at, or still holds, its 12 LED channels and 1 bank instead of the 600
    // counted.
    EXPECT_EQ(12, array->singleChannelCount());
    EXPECT_EQ(1, array->bankCount());
    environment()->shutdown();
    SetUp();

    // 254 channels need no bank object of their own.
    EXPECT_EQ("Error detection LED array channels and banks.", detectionText(bankFails, 254));
    // The highest channel, 253, lies at 6411h sub 254, so this count has an object for each LED
    // channel and stays in the model although the connect failed.
    EXPECT_EQ(254, array->singleChannelCount());
}

} // namespace
