/*
 * Checks the simulated digital inputs, held as one 32-bit word in which channel n is bit n. The
 * word is set through setOn, setInputs or a hex text from the configuration, and read back through
 * getInputs and isOn. Setting works with the bus down, while reading needs it connected. A
 * listener attached to a channel hears of setOn but not of setInputs.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalInDevice.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalInDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Orx::CSimDigitalInDevice;
using OrxTest::CEventRecorder;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;

// Provides a device named DI on the base fixture's bus, which is still down when a test starts.
class SimDigitalIn : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        device = build<CSimDigitalInDevice, Orx::CSimDigitalInDeviceFactory>(
            OrxTest::deviceEntry("DI", "Orx::CSimDigitalInDevice"));
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        // Has to precede the base tear-down, so that the device does not outlive what the base set
        // up.
        device.reset();
        CSimTestBase::TearDown();
    }

    std::unique_ptr<CSimDigitalInDevice> device;
};

TEST_F(SimDigitalIn, StartsAllOff)
{
    simBus()->connect();
    EXPECT_EQ(32, device->getNoOfChannels());
    EXPECT_EQ(0u, device->getInputs());
    EXPECT_FALSE(device->isOn(0));
}

TEST_F(SimDigitalIn, SetOnChangesOneBitAndTellsItsChannel)
{
    simBus()->connect();
    CEventRecorder listener;
    device->setChannelEventListener(3, &listener);
    device->setOn(3, true);
    // Channel 3 is bit 3, so the word becomes 1 << 3 = 0x8.
    EXPECT_EQ(0x8u, device->getInputs());
    EXPECT_TRUE(device->isOn(3));
    EXPECT_EQ(std::vector<int>{1}, listener.events());
    device->setOn(3, false);
    EXPECT_EQ(0u, device->getInputs());
    device->setOn(31, true);
    EXPECT_EQ(0x80000000u, device->getInputs());
    // The listener is a local that dies before the device does, so it is detached to leave no
    // dangling pointer behind.
    device->setChannelEventListener(3, nullptr);
}

TEST_F(SimDigitalIn, SetInputsSetsTheWordWithoutEvents)
{
    simBus()->connect();
    CEventRecorder listener;
    device->setChannelEventListener(0, &listener);
    // 0x81 is bits 7 and 0. Channel 0, the one listened to, does change, so the empty event list
    // is not for lack of a change.
    device->setInputs(0x81);
    EXPECT_TRUE(device->isOn(7));
    EXPECT_TRUE(device->isOn(0));
    EXPECT_FALSE(device->isOn(1));
    EXPECT_TRUE(listener.events().empty());
    device->setChannelEventListener(0, nullptr);
}

TEST_F(SimDigitalIn, ReadsNeedTheBusWhileSettingDoesNot)
{
    EXPECT_EQ(notConnectedText(),
              simMessageOf<Orx::CDeviceAccessException>([&] { device->getInputs(); }));
    EXPECT_EQ(notConnectedText(),
              simMessageOf<Orx::CDeviceAccessException>([&] { device->isOn(0); }));
    // Set while the bus is down: 0x5 is bits 0 and 2, and channel 1 adds 0x2, which gives the 0x7
    // read once connected.
    device->setInputs(0x5);
    device->setOn(1, true);
    simBus()->connect();
    EXPECT_EQ(0x7u, device->getInputs());
}

TEST_F(SimDigitalIn, ChannelsBeyondTheWordAreRefused)
{
    simBus()->connect();
    CLogCapture exceptions("ExceptionLogger");
    EXPECT_EQ("Digital input channel 32 out of range (32)",
              simMessageOf<std::out_of_range>([&] { device->isOn(32); }));
    EXPECT_EQ(1, exceptions.count(
                     "Exception std::out_of_range thrown: Digital input channel 32 out of range (32)"));
    EXPECT_EQ("Digital input channel 40 out of range (32)",
              simMessageOf<std::out_of_range>([&] { device->isOn(40); }));

    // setOn from 32 on changes no bit (a shift would wrap to bit channel % 32).
    for (unsigned char channel : {32, 33, 63, 255}) {
        EXPECT_EQ("Channel number " + std::to_string(channel) + " out of range (max. channel 31).",
                  simMessageOf<std::out_of_range>([&] { device->setOn(channel, true); }));
    }
    EXPECT_EQ(0u, device->getInputs());
}

TEST_F(SimDigitalIn, StatesFromTheConfigurationAreReadAsHex)
{
    simBus()->connect();
    struct Case
    {
        const char* text;
        unsigned int states;
    };
    // Digits count as hex with or without the prefix, so "15" is 0x15, which is 21. Reading stops
    // at the first character that is no hex digit: "0x81zz" gives 0x81 and "zz" gives 0.
    // "1FFFFFFFF" needs 33 bits and gives 0 rather than a cut-off word.
    for (const Case& c : {Case{"0x0F", 0x0F}, Case{"0F", 0x0F}, Case{"f", 0x0F},
                          Case{"15", 0x15}, Case{"zz", 0}, Case{"0x81zz", 0x81},
                          Case{"FFFFFFFF", 0xFFFFFFFF}, Case{"1FFFFFFFF", 0}}) {
        // A non-zero start value shows that a result of 0 was really stored and the old word not
        // just left alone.
        device->setInputs(0x1234);
        boost::property_tree::ptree tree;
        tree.put("DigitalInStates", c.text);
        device->setInputsFromProperties(tree);
        EXPECT_EQ(c.states, device->getInputs()) << c.text;
    }
    device->setInputs(0x1234);
    // A missing DigitalInStates entry clears the word as well; it does not mean "keep the inputs".
    device->setInputsFromProperties(boost::property_tree::ptree());
    EXPECT_EQ(0u, device->getInputs());
}

TEST_F(SimDigitalIn, ANameTakenInTheDigitalInputNameServerIsRefused)
{
    // The device from SetUp already took the name DI there.
    EXPECT_THROW(Orx::CSimDigitalIn("DI", device.get()), Orx::CConfigurationException);
}

TEST(SimDigitalInFactory, NamesItsType)
{
    EXPECT_EQ("Orx::CSimDigitalInDevice", Orx::CSimDigitalInDeviceFactory().getTypeName());
}

} // namespace
