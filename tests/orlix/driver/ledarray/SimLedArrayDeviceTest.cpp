// The simulated LED array: layout from the configuration, kept writes, the
// model refreshed after bank, group and global writes.
#include "orlix/common/Exceptions.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/driver/ledarray/SimLedArrayDevice.h"
#include "orlix/driver/ledarray/SimLedArrayDeviceFactory.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

namespace {

using Orx::CAnalogOutChannel;
using Orx::CSimLedArrayDevice;
using OrxTest::simMessageOf;
using OrxTest::tree;

// Exercises the simulated LED array through its numbered outputs, its object dictionary and the
// named channels it creates. Outputs are numbered singles first, then banks, then groups, with one
// global output last, so 24 singles, 2 banks and 2 groups give 29 outputs and index 28 is the
// global one. entry() writes such a layout as a configuration tree, and make() sends it through
// the factory. A value written is kept as it was given for readOutput(), while the channels a bank
// write refreshes show a truncated and, for version 2, scaled value. Reading and connecting need
// the simulated bus that SetUp() connects.
boost::property_tree::ptree entry(const std::string& version, const std::string& channels, const std::string& banks,
                                  const std::string& groups, bool readConfig = false)
{
    return tree({{"<xmlattr>.Name", "LA"},
                 {"HardwareVersion", version},
                 {"ReadConfigFromDevice", readConfig ? "true" : "false"},
                 {"ChannelCount.<xmlattr>.Single", channels},
                 {"ChannelCount.<xmlattr>.Bank", banks},
                 {"ChannelCount.<xmlattr>.Group", groups}});
}

class SimLedArray : public OrxTest::CLedArrayEnvironment
{
protected:
    void SetUp() override
    {
        // Some tests call SetUp() again after environment()->shutdown(), so it has to build
        // everything a second round needs, including the connected bus.
        CLedArrayEnvironment::SetUp();
        connectSimulatedBus();
    }
    std::unique_ptr<CSimLedArrayDevice> make(const boost::property_tree::ptree& properties)
    {
        Orx::CSimLedArrayDeviceFactory factory;
        // An object of another type would come out of the cast as null, which the layout test
        // asserts against before using the array.
        return std::unique_ptr<CSimLedArrayDevice>(dynamic_cast<CSimLedArrayDevice*>(factory.createObject(properties)));
    }
    static CAnalogOutChannel* output(const std::string& name) { return CAnalogOutChannel::NameServer.lookup(name); }
};

TEST_F(SimLedArray, AFreshArrayHasFourteenOutputs)
{
    // Built without the factory or any configuration, the array has 12 singles at 0 to 11, one
    // bank at 12 and the global output at 13.
    CSimLedArrayDevice array("LA");
    EXPECT_EQ(14, array.getNoOfChannels());
    // No configuration has named a bus for this array, so it is attached by hand; reading back
    // needs it.
    array.setBus(environment()->busRegistry().get("SimulatedBus"));
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    EXPECT_EQ("LED array channel out of range. Value 14 - range [0...14]",
              simMessageOf<Orx::COutOfRangeException>([&] { array.writeOutput(14, 1.0); }));
    EXPECT_EQ(1, exceptions.count("Exception COutOfRangeExceptionthrown - value 14 out of range [0 - 14] - "
                                  "LED array channel out of range."));
    // Bank 0 and the global channel reach the model; every write is kept.
    array.writeOutput(12, 3.0);
    array.writeOutput(13, 4.0);
    EXPECT_EQ(3.0, array.readOutput(12));
    EXPECT_EQ(4.0, array.readOutput(13));
    // An index past the end surfaces as std::out_of_range when reading, not as the exception type
    // expected for writing.
    EXPECT_THROW(array.readOutput(14), std::out_of_range);
}

TEST_F(SimLedArray, OutputsFollowTheConfiguredLayoutAndKeepWrites)
{
    auto array = make(entry("2", "24", "2", "2", true));
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(29, array->getNoOfChannels());
    // The global write comes first and the single one second, and each is read back unchanged from
    // its own index.
    array->writeOutput(28, 123.0);
    array->writeOutput(5, 0.25);
    EXPECT_EQ(123.0, array->readOutput(28));
    EXPECT_EQ(0.25, array->readOutput(5));
    EXPECT_THROW(array->writeOutput(29, 1.0), Orx::COutOfRangeException);

    // Reading needs the simulated bus, writing does not.
    environment()->getBus<Orx::CSimBus>("SimulatedBus")->disconnect();
    array->writeOutput(5, 0.5);
    EXPECT_THROW(array->readOutput(5), Orx::CDeviceAccessException);
    EXPECT_THROW(array->connectToDevice(), Orx::CDeviceAccessException);
}

TEST_F(SimLedArray, ABankWriteRefreshesItsMembersWithTheTruncatedValue)
{
    for (const std::string version : {"1", "2"}) {
        // With 12 singles, index 12 is bank 0 and index 13 is bank 1. Three banks share the
        // singles four each, so bank 1 covers Channel4 to Channel7 and Channel8 must stay at 0.
        auto array = make(entry(version, "12", "3", "0"));
        // The channels must exist under their names before output() can look them up.
        array->createIoChannels();
        array->writeOutput(13, 2.7);
        // 2.7 is cut to 2 before anything else. Version 1 shows 2.0; version 2 shows 2 * 100 /
        // 32767, about 0.0061.
        const double expected = version == "1" ? 2.0 : 2.0 * 100 / 32767;
        EXPECT_DOUBLE_EQ(expected, output("LA_Channel4")->getOutputValue()) << version;
        EXPECT_DOUBLE_EQ(expected, output("LA_Channel7")->getOutputValue()) << version;
        EXPECT_EQ(0.0, output("LA_Channel8")->getOutputValue()) << version;
        // The next version uses the name LA again, so its round starts in a new environment.
        environment()->shutdown();
        SetUp();
    }
}

TEST_F(SimLedArray, GroupTablesArePreloadedOnceBeforeTheFirstConnect)
{
    const auto properties = entry("2", "12", "1", "2");
    auto array = make(properties);
    // Two configured groups give two tables, at 0x2201 and 0x2202. Subindex 0 holds 254, and the
    // first, second and last subindex are sampled for zero.
    for (unsigned short index : {0x2201, 0x2202}) {
        std::uint8_t last = 0;
        array->readObjDicEntry(&last, 1, index, 0, true);
        EXPECT_EQ(254, last);
        for (unsigned sub : {1u, 2u, 254u}) {
            // Filled with ones beforehand, so a read that leaves the buffer alone cannot pass for
            // a zero entry.
            std::uint32_t value = 0xFFFFFFFF;
            array->readObjDicEntry(&value, 4, index, static_cast<unsigned char>(sub), true);
            EXPECT_EQ(0u, value) << index << " " << sub;
        }
    }
    // There is no third group, so the read finds no table and the marker 0x5A has to survive.
    std::uint8_t none = 0x5A;
    array->readObjDicEntry(&none, 1, 0x2203, 0, true);
    EXPECT_EQ(0x5A, none);

    // The environment configures the device a second time; that changes
    // nothing, also not what was written in between.
    array->writeGroupEntryCount(1, 4);
    array->writeOutput(3, 9.0);
    // Preloading again here would reset the entry count of 4. The layout also stays at 12 + 1 + 2
    // + 1 = 16 outputs.
    array->setProperties(properties);
    EXPECT_EQ(4, array->readGroupEntryCount(1));
    EXPECT_EQ(9.0, array->readOutput(3));
    EXPECT_EQ(16, array->getNoOfChannels());
}

TEST_F(SimLedArray, ConnectReportsTheInputsAndCreatesChannelsWhenAsked)
{
    auto array = make(entry("2", "12", "1", "0", true));
    array->setDeviceType(0xABCD0000u);
    array->connectToDevice();
    // 0xABCD0000 already has bits 16, 18 and 19 set, so the expected value is 0xABCD0191: the
    // upper half is kept and 0x0191 appears in the lower.
    EXPECT_EQ(0xABCD0000u | 0x0191u | (1u << 16) | (1u << 18) | (1u << 19), array->deviceType());
    // Starts non-zero, so that the 0 has to come from the entry itself.
    std::uint32_t retryValue = 0xFFFF;
    array->readObjDicEntry(&retryValue, 4, 0x2003, 0, true);
    EXPECT_EQ(0u, retryValue);
    EXPECT_TRUE(CAnalogOutChannel::NameServer.isRegistered("LA_Global"));
    EXPECT_TRUE(Orx::CAnalogInChannel::NameServer.isRegistered("LA_AI0_Temperature"));
    environment()->shutdown();
    SetUp();

    auto properties = entry("1", "12", "1", "0", true);
    // A different device name keeps the second array's channels distinct from those of the first.
    properties.put("<xmlattr>.Name", "LB");
    auto version1 = make(properties);
    version1->connectToDevice();
    // Version 1 is also asked to read its configuration from the device, but connecting creates no
    // channels for it; the configured layout still counts 12 + 1 + 0 + 1 = 14.
    EXPECT_FALSE(CAnalogOutChannel::NameServer.isRegistered("LB_Global"));
    EXPECT_EQ(14, version1->getNoOfChannels());
}

TEST_F(SimLedArray, EntriesWithoutTheirCountsAreRefused)
{
    Orx::CSimLedArrayDeviceFactory factory;
    EXPECT_EQ("Orx::CSimLedArrayDevice", factory.getTypeName());
    auto missing = entry("2", "12", "1", "0");
    missing.get_child("ChannelCount.<xmlattr>").erase("Group");
    EXPECT_THROW(factory.createObject(missing), boost::property_tree::ptree_bad_path);
    EXPECT_THROW(factory.createObject(entry("2", "twelve", "1", "0")), boost::property_tree::ptree_bad_data);
    // Both refusals must happen without leaving a device registered under the name LA.
    EXPECT_FALSE(Orx::IAnalogOutInterface::NameServer.isRegistered("LA"));
}

} // namespace
