// The CiA 401 device on a local CiA 401 node: which functionalities the
// device type gives, what the probes find, how channels are addressed and
// refused, and the change events of inputs that arrive in PDOs.
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

#include "parlo/profiles/ds401/EmcyErrCode.h"
#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/DS401TestSlaves.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace Zub;
using ParloTest::CDS401Group;
using ParloTest::CDS401TestSlave;

namespace {

// Runs the CiA 401 device against a simulated twin and checks what its set-up finds and what later
// reads, writes and events do. A test builds the twin with its channel groups, adjusts it if
// needed, and then calls joinNetwork(), which probes sub-index 0 of the I/O objects and fills the
// functionalities. Values are planted straight into the twin's dictionary and read back through
// the device. The recorded master frames show which SDO requests went out, or that none did.
// Channels count from 0 while sub-indices count from 1, so channel 1 of 0x6000 is 6000/02.
class DS401DeviceTest : public ParloTest::ProfileNetworkTest
{
protected:
    // Valid only after makeProfile() has stored a CDS401GenericIoDevice: the cast is unchecked,
    // and before that the pointer is null.
    CDS401GenericIoDevice& io() { return static_cast<CDS401GenericIoDevice&>(*profile); }

    // Twin and device, joined; the result of the device's set-up.
    CDS401TestSlave& twinWith(const std::vector<CDS401Group>& groups)
    {
        // Boots the twin to pre-operational but leaves joinNetwork() to the test, so that it can
        // still hide, announce or map objects before the probes run.
        CDS401TestSlave& twin = addTwin<CDS401TestSlave>(groups);
        makeProfile<CDS401GenericIoDevice>();
        return twin;
    }

    // Probes of sub 0 of the I/O objects, in order.
    std::vector<std::string> probes()
    {
        std::vector<std::string> out;
        // Keeps reads of sub 0 from 0x6000 to 0x64FF. Writes start with W and channel reads end in
        // another sub-index, so neither passes.
        const std::regex probe("R6[0-4][0-9A-F]{2}/00");
        for (const std::string& access : accesses())
            if (std::regex_match(access, probe))
                out.push_back(access);
        return out;
    }
};

} // namespace

// 0x00090191 has bits 16 and 19 set above the profile number 0x0191, which is 401. The probe list
// shows the width search: 0x6000 answers at once, while for the analog outputs 0x6410 is missing
// and 0x6411 gives the count of 2.
TEST_F(DS401DeviceTest, DeviceTypeBits16And19GiveDigitalInputsAndAnalogOutputsOnly)
{
    CDS401TestSlave& twin = twinWith({{DS401_DIGITAL_INPUTS, 1, CANOPEN_UNSIGNED8},
                                      {DS401_ANALOG_OUTPUTS, 2, CANOPEN_INTEGER16}});
    ASSERT_EQ(twin.deviceType(), 0x00090191u);
    ASSERT_EQ(joinNetwork(), 0);
    ASSERT_NE(io().DigIn(), nullptr);
    ASSERT_NE(io().AnalogOut(), nullptr);
    EXPECT_EQ(io().getFunctionality(DS401_DIGITAL_OUTPUTS), nullptr);
    EXPECT_EQ(io().AnalogIn(), nullptr);
    EXPECT_EQ(io().AnalogOut()->getNoOfChannels(), 2);
    EXPECT_EQ(io().AnalogOut()->accessType(), DS401_ANALOG_ACCESS_16BIT);
    EXPECT_EQ(probes(), (std::vector<std::string>{"R6000/00", "R6410/00", "R6411/00"}))
        << "digital inputs, then analog outputs; absent kinds are not probed";
}

// A slot filled by hand is probed during set-up even though the device type lacks its bit.
// Creating the same one twice is refused, and so is id 4, since the ids of the four kinds end at
// 3.
TEST_F(DS401DeviceTest, AFunctionalityCreatedBeforehandIsInitialisedThoughTheDeviceTypeIsSilent)
{
    CDS401TestSlave& twin = twinWith(ParloTest::fourAnalogInputs());
    twin.hide(DS401_ANALOG_INPUTS);
    ASSERT_TRUE(io().createFunctionality(DS401_ANALOG_INPUTS));
    EXPECT_FALSE(io().createFunctionality(DS401_ANALOG_INPUTS)) << "the slot is filled";
    EXPECT_FALSE(io().createFunctionality(eDS401FunctionalityId(4)));
    ASSERT_EQ(joinNetwork(), 0);
    ASSERT_NE(io().AnalogIn(), nullptr);
    EXPECT_EQ(io().AnalogIn()->getNoOfChannels(), 4);
}

namespace {

// One digital input layout on the twin and what the probes must make of it. The numbers hang
// together: lines is channels times the width, as in 3 channels of 8 giving 24.
struct CDigitalProbeCase
{
    const char* name;
    // A factory, called in the test body, so each case builds its groups when it runs.
    std::function<std::vector<CDS401Group>()> groups;
    eDigIoGranularity granularity;
    unsigned short lines;
    unsigned char channels;
    unsigned short base;
    unsigned int lastValue; // set in the last channel and read back
};

// Adds the parameter to the plain fixture, so twinWith() and the recorded frames stay available
// next to GetParam().
class DS401DigitalProbeTest : public DS401DeviceTest, public ::testing::WithParamInterface<CDigitalProbeCase>
{
};

} // namespace

TEST_P(DS401DigitalProbeTest, FindsWidthLinesAndChannels)
{
    const CDigitalProbeCase& c = GetParam();
    CDS401TestSlave& twin = twinWith(c.groups());
    ASSERT_EQ(joinNetwork(), 0);
    CDS401DigInFunctionality* inputs = io().DigIn();
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->getAccessGranularity(), c.granularity);
    EXPECT_EQ(inputs->getNoOfIoLines(), c.lines);
    EXPECT_EQ(inputs->getNoOfChannels(), c.channels);
    EXPECT_EQ(inputs->baseIndex(), c.base);

    // The highest valid channel. With 3 channels it is 2, and its value lies in sub-index 3, hence
    // the + 1 in the next step.
    const unsigned char last = static_cast<unsigned char>(c.channels - 1);
    ASSERT_TRUE(ParloTest::setLocalValue(twin, c.base, static_cast<unsigned char>(last + 1), c.lastValue));
    unsigned int value = 0;
    EXPECT_EQ(inputs->readInput(last, value), 0);
    EXPECT_EQ(value, c.lastValue) << "all bytes of the object, zero-extended";

    // The count itself is the first channel out of range. Comparing frame totals shows that the
    // refusal comes from the local check and not from an SDO abort.
    const std::size_t before = framesSent();
    EXPECT_EQ(inputs->readInput(c.channels, value), -513);
    EXPECT_EQ(framesSent(), before) << "a channel at the count never reaches the bus";
}

// Every lastValue has the top bit of its width set, so a sign-extending read would show: 0xA5
// would become 0xFFFFFFA5. The last case has 32 objects of 8 lines, 256 in all, one more than an
// unsigned char can hold.
INSTANTIATE_TEST_SUITE_P(
    Probes, DS401DigitalProbeTest,
    ::testing::Values(
        CDigitalProbeCase{"ThreeBytes", ParloTest::threeByteInputs, DS401_DIG_GRANULARITY_8, 24, 3, 0x6000, 0xA5},
        CDigitalProbeCase{"TwoWords", ParloTest::twoWordInputs, DS401_DIG_GRANULARITY_16, 32, 2, 0x6100, 0xBEEF},
        CDigitalProbeCase{"OneDword", ParloTest::oneDwordInput, DS401_DIG_GRANULARITY_32, 32, 1, 0x6120,
                          0x89ABCDEF},
        CDigitalProbeCase{"TwoHundredFiftySixLines", ParloTest::manyByteInputs, DS401_DIG_GRANULARITY_8, 256, 32,
                          0x6000, 0x81}),
    [](const ::testing::TestParamInfo<CDigitalProbeCase>& info) { return std::string(info.param.name); });

// The 8-bit object 0x6400 is tried first and is missing, so the search moves on to 0x6401 and
// stops there.
TEST_F(DS401DeviceTest, AnalogInputsOnlyIn6401hGiveFourChannelsOfSixteenBits)
{
    CDS401TestSlave& twin = twinWith(ParloTest::fourAnalogInputs());
    ASSERT_EQ(joinNetwork(), 0);
    CDS401AnalogInFunctionality* inputs = io().AnalogIn();
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->getNoOfChannels(), 4);
    EXPECT_EQ(probes(), (std::vector<std::string>{"R6400/00", "R6401/00"}));

    // 0xFFFE in 16 bits is -2. An unsigned reading would give 65534.
    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x6401, 4, 0xFFFE));
    double value = 0;
    EXPECT_EQ(inputs->readInput(3, value), 0);
    EXPECT_EQ(value, -2.0) << "signed 16 bits";
    EXPECT_TRUE(accessed("R6401/04"));

    const std::size_t before = framesSent();
    EXPECT_EQ(inputs->readInput(4, value), -513);
    EXPECT_EQ(framesSent(), before);
}

// The twin announces analog inputs without having any such object. The probe order is digital
// inputs, digital outputs, analog outputs, analog inputs, so the failure comes last and the first
// three keep their counts. The filter would also let 0x6403 through; its absence from the list
// shows that the search ends at 0x6402.
TEST_F(DS401DeviceTest, AMissingAnalogInputFailsTheSetUpAfterTheOtherThree)
{
    CDS401TestSlave& twin = twinWith({{DS401_DIGITAL_INPUTS, 1, CANOPEN_UNSIGNED8},
                                      {DS401_DIGITAL_OUTPUTS, 1, CANOPEN_UNSIGNED8},
                                      {DS401_ANALOG_OUTPUTS, 2, CANOPEN_INTEGER16}});
    twin.announce(DS401_ANALOG_INPUTS);
    // A value that must not survive: set-up ends on the default time-out and does not put back the
    // one it found.
    device.setSdoTransferTimeout(1234);
    EXPECT_EQ(joinNetwork(), -1036);
    EXPECT_EQ(probes(), (std::vector<std::string>{"R6000/00", "R6200/00", "R6410/00", "R6411/00", "R6400/00",
                                                  "R6401/00", "R6402/00"}));
    EXPECT_EQ(io().DigIn()->getNoOfChannels(), 1);
    EXPECT_EQ(io().DigOut()->getNoOfChannels(), 1);
    EXPECT_EQ(io().AnalogOut()->getNoOfChannels(), 2);
    EXPECT_EQ(io().AnalogIn()->getNoOfChannels(), 0);
    EXPECT_EQ(device.getSdoTransferTimeout(), GENEROUS_TIMEOUT_MS)
        << "the probes' pre-operational time-out gave way to the default";
}

// Needs no bus: the functionalities are built with a null device, and only the width arithmetic is
// used. The arguments are the supported widths, the current width and the number of lines.
TEST(DS401Functionality, GranularityOutsideTheSupportedSetIsRefused)
{
    CDS401DigInFunctionality eightOnly(nullptr, DS401_DIG_GRANULARITY_8, DS401_DIG_GRANULARITY_8, 8);
    EXPECT_EQ(eightOnly.setAccessGranularity(DS401_DIG_GRANULARITY_1), -202);
    EXPECT_EQ(eightOnly.setAccessGranularity(DS401_DIG_GRANULARITY_16), -202);
    EXPECT_EQ(eightOnly.getAccessGranularity(), DS401_DIG_GRANULARITY_8);
    EXPECT_EQ(eightOnly.baseIndex(), 0x6000);

    // The channel count follows the width, rounded up: 40 lines need 2 objects of 32 bits or 5 of
    // 8 bits. The base index moves with it, from 0x6320 to 0x6200.
    CDS401DigOutFunctionality outputs(nullptr, DS401_DIG_GRANULARITY_8 | DS401_DIG_GRANULARITY_32,
                                      DS401_DIG_GRANULARITY_32, 40);
    EXPECT_EQ(outputs.getAccessGranularity(), DS401_DIG_GRANULARITY_32);
    EXPECT_EQ(outputs.baseIndex(), 0x6320);
    EXPECT_EQ(outputs.getNoOfChannels(), 2) << "40 lines in objects of 32";
    EXPECT_EQ(outputs.setAccessGranularity(DS401_DIG_GRANULARITY_8), 0);
    EXPECT_EQ(outputs.baseIndex(), 0x6200);
    EXPECT_EQ(outputs.getNoOfChannels(), 5);
}

TEST_F(DS401DeviceTest, OutputObjectsAreAddressedFromTheBaseOfTheWidth)
{
    CDS401TestSlave& twin = twinWith(ParloTest::byteOutputs(2));
    ASSERT_EQ(joinNetwork(), 0);
    CDS401DigOutFunctionality* outputs = io().DigOut();
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(outputs->getNoOfChannels(), 2);

    EXPECT_EQ(outputs->writeOutput(1, 0x5A), 0);
    EXPECT_EQ(ParloTest::localValue(twin, 0x6200, 2), 0x5Au);
    unsigned int value = 0;
    EXPECT_EQ(outputs->readOutput(1, value), 0);
    EXPECT_EQ(value, 0x5Au);

    // The companion objects sit at fixed distances from the base 0x6200: polarity at +2, error
    // mode at +6, error value at +7, filter mask at +8. Channel 1 again becomes sub-index 2.
    struct Case { std::function<int()> write; const char* access; };
    const Case cases[] = {
        {[&] { return outputs->writeErrMode(0, 1); }, "W6206/01=01"},
        {[&] { return outputs->writePolarity(1, 0xF0); }, "W6202/02=F0"},
        {[&] { return outputs->writeErrOutput(0, 0x0F); }, "W6207/01=0F"},
        {[&] { return outputs->writeFilterMask(1, 0x33); }, "W6208/02=33"},
    };
    for (const Case& c : cases) {
        // The request fails on the twin, yet it went out, and its recorded form proves the address
        // and the data byte.
        EXPECT_EQ(c.write(), -1036) << c.access << ": the twin has no such object";
        EXPECT_TRUE(accessed(c.access)) << c.access;
    }

    // Error mode with channel 200 gives -513 and not the -1036 of the missing object, so the
    // channel is checked before anything is sent.
    const std::size_t before = framesSent();
    EXPECT_EQ(outputs->writeOutput(2, 1), -513);
    EXPECT_EQ(outputs->writeErrMode(200, 1), -513);
    EXPECT_EQ(framesSent(), before);
}

TEST_F(DS401DeviceTest, InputChangesInPdosReachTheListenersAsChannelAndEvent)
{
    CDS401TestSlave& twin = twinWith({{DS401_DIGITAL_INPUTS, 3, CANOPEN_UNSIGNED8},
                                      {DS401_ANALOG_INPUTS, 4, CANOPEN_INTEGER16}});
    ASSERT_EQ(twin.mapIntoTxPdo(0, {CObjDicIndex(0x6000, 2), CObjDicIndex(0x6401, 1)}), 0);
    ASSERT_EQ(joinNetwork(), 0);
    // The recorders attach after joinNetwork(), which fills the functionalities dereferenced here,
    // and before startNode(), so no PDO of the operational node goes unheard.
    ParloTest::CEventRecorder digital, analog;
    digital.listenTo(*io().DigIn());
    analog.listenTo(*io().AnalogIn());
    startNode(twin);

    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x6000, 2, 0x55));
    // The channel is in the high byte and the event in the low byte: channel 1 gives 0x0101, and
    // analog channel 0 gives 0x0001.
    ASSERT_TRUE(digital.waitFor(0x0101));
    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x6401, 1, 1234));
    ASSERT_TRUE(analog.waitFor(0x0001));
    // Both inputs travel in the same PDO, so the analog change sends the digital byte again.
    // Exactly one event each shows that an unchanged value raises none.
    EXPECT_EQ(digital.events(), std::vector<int>{0x0101});
    EXPECT_EQ(analog.events(), std::vector<int>{0x0001});

    // Drops the requests of the set-up, so that accesses() below holds only what the two reads
    // cause.
    sent.clear();
    unsigned int state = 0;
    EXPECT_EQ(io().DigIn()->readInput(1, state), 0);
    EXPECT_EQ(state, 0x55u);
    double level = 0;
    EXPECT_EQ(io().AnalogIn()->readInput(0, level), 0);
    EXPECT_EQ(level, 1234.0);
    EXPECT_TRUE(accesses().empty()) << "mapped inputs of an operational node come from the image";

    io().DigIn()->setEventListener(nullptr);
    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x6401, 1, 99));
    // The first wait can be met by the earlier event of the same code; only the count of 2 proves
    // that a second one came.
    ASSERT_TRUE(analog.waitFor(0x0001 ) && OrxTest::waitFor([&] { return analog.events().size() == 2; }));
    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x6000, 2, 0x11));
    // With no listener there is no event to wait for, so the new value itself is polled to learn
    // that the PDO has arrived.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        unsigned int now = 0;
        return io().DigIn()->readInput(1, now) == 0 && now == 0x11;
    }));
    EXPECT_EQ(digital.events().size(), 1u) << "a cleared listener hears nothing";
}

// joinNetwork() is not called: the text lookup works without set-up.
TEST_F(DS401DeviceTest, EmergencyTextsOfTheIoProfileFallBackToCiA301)
{
    twinWith(ParloTest::byteOutputs(1));
    EXPECT_STREQ(io().getEmcyErrMsg(0x2310), "Current at outputs too high (overload)");
    EXPECT_STREQ(io().getEmcyErrMsg(0x0080), "Warning:Analogue inputs disabled");
    EXPECT_STREQ(io().getEmcyErrMsg(0x1000), "Generic error");
}
