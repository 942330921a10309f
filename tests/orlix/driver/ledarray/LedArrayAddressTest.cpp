// Where each channel number's brightness lives in the array's objects, and
// which layouts have an address for every output.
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
        // Beyond 253 the banks are taken as equal.
        AddressCase{700, 1000, 2, 0, 0x2102, 201},
        // The last sub-index of each object, the last bank object.
        AddressCase{254, 600, 1, 0, 0x2101, 255}, AddressCase{266, 12, 255, 0, 0x2100, 255},
        AddressCase{267, 12, 1, 255, 0x2200, 255}, AddressCase{65024, 65025, 255, 0, 0x21FF, 255},
        // An array without LED channels: 0 is the global channel.
        AddressCase{0, 0, 0, 0, 0x2007, 0}, AddressCase{1, 0, 0, 1, 0x2007, 0},
        AddressCase{0, 0, 0, 1, 0x2200, 1}));

struct AddressFaultCase
{
    unsigned short channel, channels, banks, groups;
    const char* why;
};

class LedArrayAddressFault : public ::testing::TestWithParam<AddressFaultCase>
{
};

// No address, or one that would wrap into another object, is refused.
TEST_P(LedArrayAddressFault, IsRefusedWithTheChannelAndTheDevice)
{
    const AddressFaultCase& c = GetParam();
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const std::string text = OrxTest::simMessageOf<Orx::CDeviceAccessException>(
        [&] { Orx::ledArrayObjectAddress(c.channel, c.channels, c.banks, c.groups, "LA"); });
    EXPECT_EQ("No object address for LED array channel " + std::to_string(c.channel) + " of device LA: " + c.why,
              text);
    EXPECT_EQ(1, exceptions.count("Exception CDeviceAccessException thrown: " + text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LedArrayAddressFault,
    ::testing::Values(
        // Less than one channel per bank.
        AddressFaultCase{260, 300, 0, 0, "300 channels in 0 banks"},
        AddressFaultCase{260, 300, 400, 0, "300 channels in 400 banks"},
        // Sub-index 256 of 2101h would be its sub 0, the bank's size.
        AddressFaultCase{255, 600, 1, 0, "600 channels in 1 banks"},
        // Bank object 2101h + 255 would be 2200h, the groups.
        AddressFaultCase{510, 511, 255, 0, "511 channels in 255 banks"},
        // Bank 255 at 2100h sub 0, group 255 at 2200h sub 0: the counts.
        AddressFaultCase{267, 12, 256, 0, "bank 255 of 256"}, AddressFaultCase{268, 12, 1, 256, "group 255 of 256"}));

TEST(LedArrayAddressFaults, LeaveTheOtherChannelsTheirAddresses)
{
    EXPECT_EQ(0x6411, Orx::ledArrayObjectAddress(253, 300, 0, 0, "LA").index);
    EXPECT_EQ(0x2007, Orx::ledArrayObjectAddress(300, 300, 0, 0, "LA").index);
    EXPECT_EQ(0x21FF, Orx::ledArrayObjectAddress(509, 511, 255, 0, "LA").index);
    EXPECT_EQ(0x2100, Orx::ledArrayObjectAddress(266, 12, 256, 0, "LA").index);
    EXPECT_EQ(0x2200, Orx::ledArrayObjectAddress(267, 12, 1, 256, "LA").index);
}

// Whether each output's address lies in the object of its kind.
bool hasItsOwnAddress(unsigned channel, unsigned channels, unsigned banks, unsigned groups)
{
    Orx::SLedObjectAddress address{};
    try {
        address = Orx::ledArrayObjectAddress(static_cast<unsigned short>(channel), static_cast<unsigned short>(channels),
                                             static_cast<unsigned short>(banks), static_cast<unsigned short>(groups),
                                             "LA");
    } catch (const Orx::CDeviceAccessException&) {
        return false;
    }
    if (channel < channels) {
        return address.subIndex != 0 && (channel <= 253 ? address.index == 0x6411
                                                        : address.index >= 0x2101 && address.index <= 0x21FF);
    }
    if (channel < channels + banks)
        return address.index == 0x2100 && address.subIndex != 0;
    if (channel < channels + banks + groups)
        return address.index == 0x2200 && address.subIndex != 0;
    return address.index == 0x2007 && address.subIndex == 0;
}

// A layout is taken exactly when its channel numbers fit 16 bits, its group
// tables end by FFFFh and every output that its version has has an address
// in its own object; it never refuses one that is sound.
TEST(LedArrayLayoutFault, RefusesExactlyTheLayoutsWhoseOutputsLeaveTheirObjects)
{
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    const unsigned channelCounts[] = {0, 12, 253, 254, 255, 256, 300, 510, 511, 600, 65024, 65025, 65026};
    const unsigned bankCounts[] = {0, 1, 2, 3, 150, 151, 254, 255, 256, 400};
    const unsigned groupCounts[] = {0, 2, 254, 255, 256, 56830, 56831};
    int taken = 0;
    int refused = 0;
    for (int version : {1, 2}) {
        for (unsigned channels : channelCounts) {
            for (unsigned banks : bankCounts) {
                for (unsigned groups : groupCounts) {
                    const unsigned outputs = channels + banks + groups + 1;
                    bool sound = outputs <= 0xFFFF && groups <= 56830;
                    const unsigned addressed = version == 1 ? channels : outputs;
                    for (unsigned channel = 0; sound && channel < addressed; ++channel)
                        sound = hasItsOwnAddress(channel, channels, banks, groups);
                    const auto fault = Orx::ledArrayLayoutFault(version, {channels, banks, groups});
                    EXPECT_EQ(sound, !fault) << "version " << version << ": " << channels << " channels, " << banks
                                             << " banks, " << groups << " groups"
                                             << (fault ? " refused: " + fault->expected + fault->reason : "");
                    ++(sound ? taken : refused);
                }
            }
        }
    }
    // Both kinds were met.
    EXPECT_LT(100, taken);
    EXPECT_LT(100, refused);
}

} // namespace
