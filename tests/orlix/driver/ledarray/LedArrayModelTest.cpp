// The LED array model: channel numbering and names, refreshing after bank
// and global writes, multi-channel brightness and the group tables. The
// simulated array hosts the model, its dictionary standing for the array's.
#include "orlix/common/Exceptions.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/ledarray/ILedArrayInterface.h"
#include "orlix/driver/ledarray/SimLedArrayDevice.h"
#include "orlix/driver/ledarray/SimLedArrayDeviceFactory.h"
#include "orlix/driver/sim/SimObjectDictionary.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"

#include <boost/dynamic_bitset.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Orx::CAnalogOutChannel;
using Orx::CSimLedArrayDevice;
using Orx::ILedArrayInterface;
using OrxTest::simMessageOf;
using OrxTest::tree;
using Bits = boost::dynamic_bitset<unsigned long>;

// Checks the model's numbering, value caches, group tables and version differences on simulated
// arrays built by makeArray. Channels are numbered in one run: single LEDs first, then banks,
// groups and last the global channel, so the numbers used in a test follow from the counts it
// passes. createIoChannels has to run before output() can find a channel object by name. Tests
// then compare two views of a write: the value cached in the channel object, and the raw entry
// that word() reads from the dictionary.
class LedArrayModel : public OrxTest::CLedArrayEnvironment
{
protected:
    void SetUp() override
    {
        CLedArrayEnvironment::SetUp();
        connectSimulatedBus();
    }

    // A simulated array with the given layout, built as a configuration
    // would build it.
    static std::unique_ptr<CSimLedArrayDevice> makeArray(const std::string& name, int hardwareVersion,
                                                         unsigned channels, unsigned banks, unsigned groups)
    {
        Orx::CSimLedArrayDeviceFactory factory;
        Orx::IDeviceInterface* device = factory.createObject(
            tree({{"<xmlattr>.Name", name},
                  {"HardwareVersion", std::to_string(hardwareVersion)},
                  {"ChannelCount.<xmlattr>.Single", std::to_string(channels)},
                  {"ChannelCount.<xmlattr>.Bank", std::to_string(banks)},
                  {"ChannelCount.<xmlattr>.Group", std::to_string(groups)}}));
        // The caller takes ownership of the array that the factory created.
        return std::unique_ptr<CSimLedArrayDevice>(dynamic_cast<CSimLedArrayDevice*>(device));
    }

    static CAnalogOutChannel* output(const std::string& name) { return CAnalogOutChannel::NameServer.lookup(name); }

    static std::uint32_t word(CSimLedArrayDevice& array, unsigned short index, unsigned char sub)
    {
        // Starts at 0, so an object that was not written can be compared with 0, as the version 2
        // brightness test does for 0x6412.
        std::uint32_t value = 0;
        array.readObjDicEntry(&value, 4, index, sub, true);
        return value;
    }
};

TEST_F(LedArrayModel, NumberingOfTheDefaults)
{
    auto array = makeArray("LA", 2, 12, 1, 0);
    EXPECT_EQ(12, array->singleChannelCount());
    // Twelve LEDs take 0 to 11 and the bank takes 12. With no groups the global channel follows at
    // 13, which makes 14 outputs.
    EXPECT_EQ(13, array->singleAndBankCount());
    EXPECT_EQ(13, array->globalChannel());
    EXPECT_EQ(14, array->outputChannelCount());
    EXPECT_EQ(12, array->firstChannel(ILedArrayInterface::BANK_CHANNEL));
    EXPECT_EQ(12, array->lastChannel(ILedArrayInterface::BANK_CHANNEL));
    // An empty group range ends at 12, one below the place where the first group would stand.
    EXPECT_EQ(12, array->lastChannel(ILedArrayInterface::GROUP_CHANNEL));
    EXPECT_EQ(13, array->firstChannel(ILedArrayInterface::GLOBAL_CHANNEL));
    EXPECT_EQ(1, array->channelCount(ILedArrayInterface::GLOBAL_CHANNEL));
    // A value that is no channel type counts 0 channels and does not throw.
    EXPECT_EQ(0, array->channelCount(static_cast<ILedArrayInterface::eChannelType>(7)));
    // Sub-index 1 of a group table holds the entry count and entries start at sub-index 2, so 253
    // entries end at 254.
    EXPECT_EQ(253, array->maxGroupEntryCount());
}

TEST_F(LedArrayModel, ChannelObjectsAreNamedAndNumberedOnce)
{
    auto array = makeArray("LA", 2, 12, 3, 2);
    // Type 0 has no input flags, so neither analog nor digital input channels are expected below.
    array->setDeviceType(0);
    array->createIoChannels();
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(i, output("LA_Channel" + std::to_string(i))->getChannelNr());
    // Banks start after the 12 LEDs at 12, groups after the 3 banks at 15, and the global channel
    // after the 2 groups at 17.
    for (unsigned j = 0; j < 3; ++j)
        EXPECT_EQ(12 + j, output("LA_Bank" + std::to_string(j))->getChannelNr());
    EXPECT_EQ(15, output("LA_Group0")->getChannelNr());
    EXPECT_EQ(16, output("LA_Group1")->getChannelNr());
    EXPECT_EQ(17, output("LA_Global")->getChannelNr());
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(k, Orx::CDigitalOutChannel::NameServer.lookup("LA_DO" + std::to_string(k))->getChannelNr());
    EXPECT_FALSE(Orx::CAnalogInChannel::NameServer.isRegistered("LA_AI1"));
    EXPECT_FALSE(Orx::CDigitalInChannel::NameServer.isRegistered("LA_DI1"));
    const auto registered = environment()->ioChannelRegistry().getAllNames().size();
    // 12 LEDs, 3 banks, 2 groups and the global channel make 18, and the 3 digital outputs bring
    // it to 21.
    EXPECT_EQ(21u, registered);

    // A second time (a second connect) leaves the first objects bound.
    array->createIoChannels();
    EXPECT_EQ(registered, environment()->ioChannelRegistry().getAllNames().size());
    // The lookup by channel number must give the same object as the lookup by name, also after the
    // second call.
    EXPECT_EQ(output("LA_Channel0"), array->findRegisteredRemoteIoChannel(0));
    EXPECT_EQ(output("LA_Global"), array->findRegisteredRemoteIoChannel(17));

    auto analogOnly = makeArray("LB", 2, 12, 1, 0);
    // The two input flags work separately: with the analog one alone, no digital input is
    // registered.
    analogOnly->setDeviceType(ILedArrayInterface::ANALOG_INPUTS_PRESENT);
    analogOnly->createIoChannels();
    EXPECT_EQ(0, Orx::CAnalogInChannel::NameServer.lookup("LB_AI0_Temperature")->getChannelNr());
    EXPECT_EQ(2, Orx::CAnalogInChannel::NameServer.lookup("LB_AI2")->getChannelNr());
    EXPECT_FALSE(Orx::CDigitalInChannel::NameServer.isRegistered("LB_DI1"));

    auto full = makeArray("LC", 2, 12, 1, 0);
    full->setDeviceType(ILedArrayInterface::ANALOG_INPUTS_PRESENT | ILedArrayInterface::DIGITAL_INPUTS_PRESENT);
    full->createIoChannels();
    // The plain inputs count from 1 in their names but from 0 in their numbers, so DI1 is channel
    // 0. The specially named ones sit at bits 8 to 11 of the input word.
    const std::pair<const char*, unsigned> inputs[] = {{"LC_DI1", 0},         {"LC_DI2", 1},       {"LC_DI3", 2},
                                                       {"LC_DI_TempWarn", 8}, {"LC_DI_TempOver", 9}, {"LC_DI_Cover", 10},
                                                       {"LC_DI_Plate", 11}};
    for (const auto& input : inputs)
        EXPECT_EQ(input.second, Orx::CDigitalInChannel::NameServer.lookup(input.first)->getChannelNr());
}

TEST_F(LedArrayModel, BankAndGlobalWritesRefreshTheirMembersOnly)
{
    auto array = makeArray("LA", 2, 12, 3, 1);
    array->createIoChannels();
    OrxTest::CEventRecorder events;
    output("LA_Channel4")->addEventListener(&events);

    // Reads the value kept in the channel object, not the array's dictionary.
    auto cached = [](unsigned n) { return output("LA_Channel" + std::to_string(n))->getOutputValue(); };
    // Banks have the numbers 12 to 14, so 13 is the second one. With 12 / 3 = 4 LEDs in each bank
    // it covers channels 4 to 7, and 32767 is full scale, cached as 100.
    array->handleMultiChannelChange(13, 32767);
    for (unsigned n = 0; n < 12; ++n)
        EXPECT_EQ(n >= 4 && n <= 7 ? 100.0 : 0.0, cached(n)) << n;
    // Refreshed quietly.
    EXPECT_EQ(0u, events.count());

    // A group or a single channel refreshes nothing; the global channel
    // every LED and bank.
    array->handleMultiChannelChange(15, 0);
    // With one group at 15, the global channel is 16. Channel 5 still has 100 after these two
    // calls, although both passed 0.
    array->handleMultiChannelChange(3, 0);
    EXPECT_EQ(100.0, cached(5));
    array->handleMultiChannelChange(16, 0);
    for (unsigned n = 0; n < 12; ++n)
        EXPECT_EQ(0.0, cached(n));
    array->handleMultiChannelChange(16, 32767);
    EXPECT_EQ(100.0, output("LA_Bank2")->getOutputValue());
    // The global refresh reaches LEDs and banks but leaves the group's cached value alone.
    EXPECT_EQ(0.0, output("LA_Group0")->getOutputValue());
    // The recorder is a local object, so it has to be detached before it goes out of scope.
    output("LA_Channel4")->removeEventListener(&events);

    // Ten channels in three banks: three each, channel 9 in none.
    auto uneven = makeArray("LB", 2, 10, 3, 0);
    uneven->createIoChannels();
    // Here the banks are 10 to 12, so 12 is the third bank, with channels 6 to 8. Channel 5
    // belongs to the bank before it, and channel 9 is the remainder of 10 / 3.
    uneven->handleMultiChannelChange(12, 32767);
    EXPECT_EQ(100.0, output("LB_Channel8")->getOutputValue());
    EXPECT_EQ(0.0, output("LB_Channel9")->getOutputValue());
    EXPECT_EQ(0.0, output("LB_Channel5")->getOutputValue());

    // Fewer channels than banks: no bank has a member, and no range wraps.
    auto sparse = makeArray("LC", 2, 2, 3, 0);
    sparse->createIoChannels();
    // Channel 3 is the middle bank. It has 2 / 3 = 0 members, and an unsigned first + 0 - 1
    // computed carelessly would turn into a huge range.
    sparse->handleMultiChannelChange(3, 32767);
    for (const char* name : {"LC_Channel0", "LC_Channel1", "LC_Bank0", "LC_Bank2", "LC_Global"})
        EXPECT_EQ(0.0, output(name)->getOutputValue()) << name;
}

TEST_F(LedArrayModel, GroupTablesCheckGroupThenEntryThenChannel)
{
    auto array = makeArray("LA", 2, 12, 1, 2);
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // Uses the largest values still accepted: a count of 253, entry index 252 and channel 12, the
    // bank. The global channel, 13, is refused below, so a group can hold LEDs and banks but not
    // the global channel.
    array->writeGroupEntryCount(0, 253);
    EXPECT_EQ(253, array->readGroupEntryCount(0));
    array->writeGroupEntry(1, 252, 12);
    EXPECT_EQ(12, array->readGroupEntry(1, 252));
    // Group 1 has its table at 0x2201 + 1, and entry 252 lies at sub-index 252 + 2 = 254.
    EXPECT_EQ(12u, word(*array, 0x2202, 254));

    // The last two cases break several limits at once, which fixes the order of the checks: a bad
    // group is reported before a bad entry, and a bad entry before a bad channel. The texts are
    // compared exactly, including the missing space in "index2".
    const std::pair<std::function<void()>, std::string> refusals[] = {
        {[&] { array->writeGroupEntryCount(0, 254); },
         "Group entry count 254 out of range - max. group entry count is 253"},
        {[&] { array->readGroupEntry(0, 253); }, "Group entry index 253 out of range - max. group entry index is 252"},
        {[&] { array->writeGroupEntry(0, 0, 13); }, "Channel index 13 out of range - max. channel index is 12"},
        {[&] { array->readGroupEntryCount(2); }, "Group index2 out of range - max. group index is 1"},
        {[&] { array->writeGroupEntry(5, 253, 99); }, "Group index5 out of range - max. group index is 1"},
        {[&] { array->writeGroupEntry(0, 253, 99); },
         "Group entry index 253 out of range - max. group entry index is 252"},
    };
    for (const auto& refusal : refusals) {
        // Clearing the capture for each case lets the count of 1 prove that a refusal is logged
        // once.
        exceptions.clear();
        EXPECT_EQ(refusal.second, simMessageOf<std::out_of_range>(refusal.first));
        EXPECT_EQ(1, exceptions.count("Exception std::out_of_range thrown: " + refusal.second));
    }
    // The refused count of 254 left the 253 written at the start in place.
    EXPECT_EQ(253u, word(*array, 0x2201, 1));

    auto groupless = makeArray("LB", 2, 12, 1, 0);
    const std::function<void()> operations[] = {[&] { groupless->readGroupEntryCount(0); },
                                                [&] { groupless->writeGroupEntryCount(0, 1); },
                                                [&] { groupless->readGroupEntry(0, 0); },
                                                [&] { groupless->writeGroupEntry(0, 0, 0); }};
    // With no groups the maximum index comes out as -1, so the limit must be formed in signed
    // arithmetic to give this text.
    for (const auto& operation : operations)
        EXPECT_EQ("Group index0 out of range - max. group index is -1", simMessageOf<std::out_of_range>(operation));
}

// Whatever count the model is given, a group call never addresses a table
// past what the version can address: 2201h + 65279 would wrap to 2100h, bank
// 0's brightness.
TEST_F(LedArrayModel, GroupTablesStopWhereTheVersionsAddressesEnd)
{
    // Each last group follows from the highest table index: 0x2201 + 56830 is 0xFFFF for version
    // 1, and 0x2201 + 254 is 0x22FF for version 2.
    const struct
    {
        int version;
        unsigned short lastGroup;
    } versions[] = {{1, 56830}, {2, 254}};
    for (const auto& v : versions) {
        auto array = makeArray("LA", v.version, 12, 1, 0);
        // The count makes 65279 a configured group, so what refuses it is the version's limit and
        // not the number of groups.
        array->setChannelCounts(12, 1, 65280);
        const std::uint32_t bank0 = 16384;
        // Puts a known value into bank 0's brightness, so that a wrapped write would show.
        array->addObjDicEntry(&bank0, 4, Orx::CSimObjectDictionary::key(0x2100, 1));

        const std::string refused = "Group index" + std::to_string(v.lastGroup + 1) +
                                    " out of range - max. group index is " + std::to_string(v.lastGroup);
        const auto next = static_cast<unsigned short>(v.lastGroup + 1);
        EXPECT_EQ(refused, simMessageOf<std::out_of_range>([&] { array->readGroupEntryCount(next); }));
        EXPECT_EQ(refused, simMessageOf<std::out_of_range>([&] { array->writeGroupEntry(next, 0, 0); }));
        // If the address wrapped, this 3 would land in sub-index 1 of 0x2100 and replace the 16384
        // checked next.
        EXPECT_EQ("Group index65279 out of range - max. group index is " + std::to_string(v.lastGroup),
                  simMessageOf<std::out_of_range>([&] { array->writeGroupEntryCount(65279, 3); }));
        EXPECT_EQ(16384u, word(*array, 0x2100, 1)) << v.version;

        // The version's last group is its last table.
        array->writeGroupEntryCount(v.lastGroup, 7);
        EXPECT_EQ(7u, word(*array, static_cast<unsigned short>(0x2201 + v.lastGroup), 1)) << v.version;
        // The second round builds another array named "LA", so it starts from an environment that
        // was shut down and set up afresh.
        environment()->shutdown();
        SetUp();
    }
}

TEST_F(LedArrayModel, Version1WritesOneMultiChannelWordAndTheCaches)
{
    auto array = makeArray("LA", 1, 12, 1, 0);
    array->createIoChannels();
    OrxTest::CEventRecorder events;
    output("LA_Channel3")->addEventListener(&events);
    Bits bits(12);
    bits.set(0).set(3);

    array->writeMultiChannelBrightness(bits, 50.7);
    // The mask is in the upper half and the brightness in the lower: bits 0 and 3 give 0x0009, and
    // 50.7 is cut to 50, 0x32. Rounding would give 0x33. The channel objects keep the full 50.7.
    EXPECT_EQ(0x00090032u, word(*array, 0x6412, 0));
    EXPECT_DOUBLE_EQ(50.7, output("LA_Channel0")->getOutputValue());
    EXPECT_DOUBLE_EQ(50.7, output("LA_Channel3")->getOutputValue());
    EXPECT_EQ(0.0, output("LA_Channel1")->getOutputValue());
    // Unlike the refresh after a bank write, this cache update tells the channel's listeners, once
    // for the one write.
    EXPECT_EQ(1u, events.count());

    array->writeMultiChannelBrightness(bits, 100.0);
    EXPECT_EQ(0x00090064u, word(*array, 0x6412, 0));
    // The word carries 100 (0x64), while the channel object is expected to hold 99.
    EXPECT_EQ(99.0, output("LA_Channel3")->getOutputValue());

    // Out of range, negative (it would reach the array as FFFBh) or not a
    // number: refused, nothing written.
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // NaN compares false with both limits, so a check that merely asks whether the value is below
    // 0 or above 100 would let it pass.
    for (double refused : {100.5, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        const std::string text = simMessageOf<Orx::COutOfRangeException>(
            [&] { array->writeMultiChannelBrightness(bits, refused); });
        // Position 0 means that the text starts with this phrase; the part with the value differs
        // from case to case.
        EXPECT_EQ(0u, text.find("LED brightness out of range. Value ")) << text;
        EXPECT_EQ(0x00090064u, word(*array, 0x6412, 0));
    }
    EXPECT_EQ(1, exceptions.count("Exception COutOfRangeExceptionthrown - value 100.5 out of range [0 - 100] - "
                                  "LED brightness out of range."));
    EXPECT_EQ(1, exceptions.count("Exception COutOfRangeExceptionthrown - value -5 out of range [0 - 100] - "
                                  "LED brightness out of range."));

    // The array takes 32 bits of mask; the bit set itself would allow 64.
    Bits wide(64);
    wide.set(40);
    // Bit 40 lies past the 32 bits. The call must throw and not drop the bit, and the word from
    // the last good write stays.
    EXPECT_THROW(array->writeMultiChannelBrightness(wide, 10.0), std::overflow_error);
    EXPECT_EQ(0x00090064u, word(*array, 0x6412, 0));
    output("LA_Channel3")->removeEventListener(&events);
}

TEST_F(LedArrayModel, OtherVersionsWriteEachChannelObject)
{
    auto array = makeArray("LA", 2, 12, 1, 0);
    array->createIoChannels();
    Bits bits(12);
    bits.set(1).set(2);
    array->writeMultiChannelBrightness(bits, 40.0);
    // 40 percent of 32767 is 13106.8. The value is compared unrounded, so the simulated array
    // keeps the fraction.
    EXPECT_DOUBLE_EQ(40.0 * 32767 / 100, array->readOutput(1));
    EXPECT_DOUBLE_EQ(40.0 * 32767 / 100, array->readOutput(2));
    EXPECT_EQ(0.0, array->readOutput(0));
    // The multi-channel object that version 1 uses stays unwritten.
    EXPECT_EQ(0u, word(*array, 0x6412, 0));
}

TEST_F(LedArrayModel, ChannelObjectsAreScaledToTheVersionsBrightness)
{
    auto version1 = makeArray("LA", 1, 12, 1, 0);
    version1->createIoChannels();
    output("LA_Channel0")->writeOutput(100.0);
    // Version 1 takes brightness on a scale of 0 to 100, so percent values pass unchanged. The 0.5
    // below also keeps its fraction, which the multi-channel word would cut off.
    EXPECT_EQ(100.0, version1->readOutput(0));
    output("LA_Channel1")->writeOutput(0.5);
    EXPECT_EQ(0.5, version1->readOutput(1));

    auto version2 = makeArray("LB", 2, 12, 1, 0);
    version2->createIoChannels();
    output("LB_Channel0")->writeOutput(100.0);
    // Version 2 maps the same 100 percent to 32767, the largest signed 16-bit value.
    EXPECT_DOUBLE_EQ(32767.0, version2->readOutput(0));
}

TEST_F(LedArrayModel, DeviceValuesAndSoftwareVersion)
{
    auto array = makeArray("LA", 1, 12, 1, 0);
    const std::string text = "LED array firmware 1.2.3 build 456";
    array->addObjDicEntry(text.data(), unsigned(text.size()), 0x100A0000u);
    // The version text is cut to 23 characters, here "LED array firmware 1.2.". The entry is
    // stored without a terminating zero, since size() does not count one.
    EXPECT_EQ(text.substr(0, 23), array->softwareVersion());

    array->writeObject2003(77);
    EXPECT_EQ(77u, array->readObject2003());
    const std::uint32_t other = 88;
    array->addObjDicEntry(&other, 4, 0x200B0000u);
    array->setHardwareVersion(2);
    // After the change to version 2 the same method reads the entry at 0x200B and gives 88, not
    // the 77 written under version 1. The object it addresses depends on the version.
    EXPECT_EQ(88u, array->readObject2003());
    array->writeObject2006(0);
    EXPECT_FALSE(array->readObject2006());
    // Any non-zero value should read as true, so the test writes 3 and not 1.
    array->writeObject2006(3);
    EXPECT_TRUE(array->readObject2006());
    EXPECT_TRUE(array->hasIo(ILedArrayInterface::DIGITAL_OUT));
    array->setHardwareVersion(1);
    // Back at version 1, hasIo denies all three kinds, including the digital outputs that version
    // 2 reported just before.
    for (auto kind : {ILedArrayInterface::DIGITAL_IN, ILedArrayInterface::DIGITAL_OUT, ILedArrayInterface::ANALOG_IN})
        EXPECT_FALSE(array->hasIo(kind));
}

// Derives from the model interface alone, with no device or analog output base, so the model's
// casts to those interfaces have nothing to find.
class CBareModel : public ILedArrayInterface
{
public:
    CBareModel() : ILedArrayInterface("Bare") {}
};

TEST_F(LedArrayModel, AModelThatIsNoDeviceSaysSo)
{
    CBareModel model;
    // device() and analogOutInterface() throw when the cast fails, while ioDeviceInterface() and
    // objectDictionary() return null, which their callers have to check. The double space belongs
    // to the expected text.
    EXPECT_EQ("Cannot cast ILedArrayInterface interface  to a valid IDeviceInterface",
              simMessageOf<std::runtime_error>([&] { model.device(); }));
    EXPECT_EQ("Cannot cast ILedArrayInterface interface  to a valid IAnalogOutInterface",
              simMessageOf<std::runtime_error>([&] { model.analogOutInterface(); }));
    EXPECT_EQ(nullptr, model.ioDeviceInterface());
    EXPECT_EQ(nullptr, model.objectDictionary());
}

} // namespace
