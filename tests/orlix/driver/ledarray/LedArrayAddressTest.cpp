// Where each channel number's brightness lives in the array's objects.
#include "orlix/common/Exceptions.h"
#include "orlix/driver/ledarray/LedArrayAddress.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase
{
    unsigned short channel, channels, banks, groups;
    unsigned short index;
    unsigned subIndex;
};

class LedArrayAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(LedArrayAddress, OfChannel)
{
    const AddressCase& c = GetParam();
    const Orx::SLedObjectAddress address = Orx::ledArrayObjectAddress(c.channel, c.channels, c.banks, c.groups, "LA");
    EXPECT_EQ(c.index, address.index);
    EXPECT_EQ(c.subIndex, unsigned(address.subIndex));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LedArrayAddress,
    ::testing::Values(
        // Two banks of 150 and two groups.
        AddressCase{0, 300, 2, 2, 0x6411, 1}, AddressCase{253, 300, 2, 2, 0x6411, 254},
        AddressCase{254, 300, 2, 2, 0x2102, 105}, AddressCase{299, 300, 2, 2, 0x2102, 150},
        AddressCase{300, 300, 2, 2, 0x2100, 1}, AddressCase{301, 300, 2, 2, 0x2100, 2},
        AddressCase{302, 300, 2, 2, 0x2200, 1}, AddressCase{303, 300, 2, 2, 0x2200, 2},
        AddressCase{304, 300, 2, 2, 0x2007, 0},
        // The defaults: 12 channels, bank 0 at 12, the global channel at 13.
        AddressCase{11, 12, 1, 0, 0x6411, 12}, AddressCase{12, 12, 1, 0, 0x2100, 1},
        AddressCase{13, 12, 1, 0, 0x2007, 0},
        // Beyond 253 the banks are taken as equal; sub-indices are 8 bits.
        AddressCase{700, 1000, 2, 0, 0x2102, 201}, AddressCase{255, 600, 1, 0, 0x2101, 0},
        // An array without LED channels: 0 is the global channel.
        AddressCase{0, 0, 0, 0, 0x2007, 0}, AddressCase{1, 0, 0, 1, 0x2007, 0},
        AddressCase{0, 0, 0, 1, 0x2200, 1}));

TEST(LedArrayAddressFault, ChannelBeyond253WithoutAWholeChannelPerBankIsRefused)
{
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    for (unsigned short banks : {0, 400}) {
        const std::string text = OrxTest::simMessageOf<Orx::CDeviceAccessException>(
            [&] { Orx::ledArrayObjectAddress(260, 300, banks, 0, "LA"); });
        EXPECT_EQ("No object address for LED array channel 260 of device LA: 300 channels in " +
                      std::to_string(banks) + " banks",
                  text);
        EXPECT_EQ(1, exceptions.count("Exception CDeviceAccessException thrown: " + text));
    }
    // Channels up to 253 and the other kinds still have their addresses.
    EXPECT_EQ(0x6411, Orx::ledArrayObjectAddress(253, 300, 0, 0, "LA").index);
    EXPECT_EQ(0x2007, Orx::ledArrayObjectAddress(300, 300, 0, 0, "LA").index);
}

} // namespace
