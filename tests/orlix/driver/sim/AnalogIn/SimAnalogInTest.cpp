/*
 * Checks a simulated analog input whose reads add random noise to a stored value and whose timer
 * tells the channel listeners about new values. Reads need a connected bus, while stored values
 * can be set without one. The timer starts with the first successful read or with connectToDevice,
 * reseeds the random generator, and ends at the first alarm after the bus has gone down or when
 * the device is destroyed. Tests that depend on its end wait for isNoiseSimulationRunning to turn
 * false. Local listeners are detached before they go out of scope unless the device is destroyed
 * first.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogInDevice.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogInDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using Orx::CSimAnalogInDevice;
using OrxTest::CEventRecorder;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;
using OrxTest::waitFor;

// True when value lies in [low, high] on the 0.1 grid of the read noise.
::testing::AssertionResult isNoisyReading(double value, double stored)
{
    // Counts 0.1 steps from the lowest possible reading: with 2.5 stored, a reading of 0.0 gives
    // (0.0 + 2.5) / 0.1 = 25. Valid counts run from 0 to 99, which is why the upper bound is 4.9
    // and not 5.0.
    const double steps = (value - (stored - 5.0)) / 0.1;
    if (value < stored - 5.0 - 1e-9 || value > stored + 4.9 + 1e-9)
        return ::testing::AssertionFailure() << value << " lies outside [" << stored - 5.0 << ", "
                                             << stored + 4.9 << "]";
    // 0.1 has no exact binary form, so the count is compared with the nearest whole number under a
    // small tolerance.
    if (std::fabs(steps - std::round(steps)) > 1e-6)
        return ::testing::AssertionFailure() << value << " is off the 0.1 grid";
    return ::testing::AssertionSuccess();
}

class SimAnalogIn : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        device = build<CSimAnalogInDevice, Orx::CSimAnalogInDeviceFactory>(
            OrxTest::deviceEntry("AI", "Orx::CSimAnalogInDevice"));
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        // The device is destroyed while the base fixture is still set up.
        device.reset();
        CSimTestBase::TearDown();
    }

    std::unique_ptr<CSimAnalogInDevice> device;
};

TEST_F(SimAnalogIn, ReadsCarryNoiseOfFiveUnitsOnEitherSide)
{
    simBus()->connect();
    EXPECT_EQ(32, device->getNoOfChannels());
    // A single random reading could lie within the bounds by chance, so the check is repeated.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(isNoisyReading(device->readInput(0), 0.0));

    CEventRecorder listener;
    device->setChannelEventListener(3, &listener);
    device->setSimulatedInput(3, 2.5);
    // The set call itself tells the channel.
    ASSERT_FALSE(listener.events().empty());
    // Only the first event is checked: the reads above have started the timer, which may add more
    // at any moment.
    EXPECT_EQ(1, listener.events().front());
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(isNoisyReading(device->readInput(3), 2.5));
    device->setChannelEventListener(3, nullptr);
}

TEST_F(SimAnalogIn, EveryTimerStartSeedsTheGeneratorWithZero)
{
    // Draws the expected numbers from the same generator the device uses. This has to happen
    // before the device reads, because rand() keeps one state for the whole process.
    std::srand(0);
    const int first = std::rand() % 100;
    const int second = std::rand() % 100;

    simBus()->connect();
    device->setSimulatedInput(1, 10.0);
    // This read starts the timer, which seeds again, so it gets the first draw. A draw of 83 would
    // read as 10.0 - 5.0 + 8.3 = 13.3.
    EXPECT_DOUBLE_EQ(5.0 + first / 10.0, device->readInput(1));
    EXPECT_DOUBLE_EQ(5.0 + second / 10.0, device->readInput(1));

    simBus()->disconnect();
    // Reconnecting while the old timer still ran would cause no new start, and so no new seed.
    ASSERT_TRUE(waitFor([&] { return !device->isNoiseSimulationRunning(); }));
    simBus()->connect();
    EXPECT_DOUBLE_EQ(5.0 + first / 10.0, device->readInput(1));
}

TEST_F(SimAnalogIn, TheFirstReadOnAConnectedBusStartsTheChannelEvents)
{
    CEventRecorder listener0;
    CEventRecorder listener5;
    device->setChannelEventListener(0, &listener0);
    device->setChannelEventListener(5, &listener5);

    EXPECT_EQ(notConnectedText(),
              simMessageOf<Orx::CDeviceAccessException>([&] { device->readInput(0); }));
    // The refused read has not started the timer.
    EXPECT_FALSE(device->isNoiseSimulationRunning());

    simBus()->connect();
    // Reads channel 0 only; the events on channel 5 below show that the timer serves other
    // channels as well.
    device->readInput(0);
    EXPECT_TRUE(device->isNoiseSimulationRunning());
    ASSERT_TRUE(waitFor([&] { return listener0.count() >= 2 && listener5.count() >= 2; }));
    for (int event : listener5.events())
        EXPECT_EQ(1, event);

    // The first alarm after the bus went down ends the timer.
    simBus()->disconnect();
    // The timer ends on its own thread of events, some time after the disconnect, so the test has
    // to wait for it.
    ASSERT_TRUE(waitFor([&] { return !device->isNoiseSimulationRunning(); }));
    device->setChannelEventListener(0, nullptr);
    device->setChannelEventListener(5, nullptr);
}

TEST_F(SimAnalogIn, TheDeviceStartsTheTimerWhenItConnects)
{
    // With the bus down the connect fails and leaves the timer off.
    EXPECT_THROW(device->connectToDevice(), Orx::CDeviceAccessException);
    EXPECT_FALSE(device->isNoiseSimulationRunning());
    simBus()->connect();
    device->connectToDevice();
    EXPECT_TRUE(device->isNoiseSimulationRunning());
    // Disconnecting the device leaves the timer to the bus state.
    device->disconnectFromDevice();
    EXPECT_TRUE(device->isNoiseSimulationRunning());
}

TEST_F(SimAnalogIn, ValuesFromTheConfigurationAreReadStrictly)
{
    CEventRecorder listener;
    // One listener on all channels lets the total number of events be compared below.
    for (unsigned short channel = 0; channel < 32; ++channel)
        device->setChannelEventListener(channel, &listener);
    device->setSimulatedInput(7, 3.0);
    // Drops the event of the set call above, so that only those from the configuration are
    // counted.
    listener.clear();

    boost::property_tree::ptree tree;
    // Surrounding blanks are accepted, but a trailing unit or plain text makes the whole entry
    // read as 0.0.
    tree.put("AnalogInValues.Channel2", "1.5");
    tree.put("AnalogInValues.Channel3", "1.5V");
    tree.put("AnalogInValues.Channel4", " -2.25 ");
    tree.put("AnalogInValues.Channel5", "abc");
    device->setInputsFromProperties(tree);

    EXPECT_EQ(1.5, device->simulatedInput(2));
    EXPECT_EQ(0.0, device->simulatedInput(3));
    EXPECT_EQ(-2.25, device->simulatedInput(4));
    EXPECT_EQ(0.0, device->simulatedInput(5));
    EXPECT_EQ(0.0, device->simulatedInput(7)) << "a channel without an entry is reset";
    // Exactly one event per channel, with or without a usable entry. The bus is not connected, so
    // no timer adds events of its own.
    EXPECT_EQ(std::vector<int>(32, 1), listener.events());
    for (unsigned short channel = 0; channel < 32; ++channel)
        device->setChannelEventListener(channel, nullptr);
}

TEST_F(SimAnalogIn, ChannelsBeyondTheTableAreRefused)
{
    const std::string text = "Channel number 32 out of range (max. channel 31).";
    EXPECT_EQ(text, simMessageOf<std::out_of_range>([&] { device->setSimulatedInput(32, 1.0); }));
    EXPECT_EQ("Channel number 255 out of range (max. channel 31).",
              simMessageOf<std::out_of_range>([&] { device->setSimulatedInput(255, 1.0); }));
    // With the bus up, the channel number is the only reason left to refuse the read.
    simBus()->connect();
    CLogCapture exceptions("ExceptionLogger");
    EXPECT_EQ(text, simMessageOf<std::out_of_range>([&] { device->readInput(32); }));
    EXPECT_EQ(1, exceptions.count("Exception std::out_of_range thrown: " + text));
    // A refused read starts no timer.
    EXPECT_FALSE(device->isNoiseSimulationRunning());
}

TEST_F(SimAnalogIn, StatusAndCalibrationNeedTheBusAndChangeNothing)
{
    EXPECT_THROW(device->readStatus(0), Orx::CDeviceAccessException);
    EXPECT_THROW(device->startCalibration(0), Orx::CDeviceAccessException);
    simBus()->connect();
    // The capture begins after the connect, since the complete list of messages is compared.
    CLogCapture sim("SimLogger");
    device->startCalibration(7);
    EXPECT_EQ((std::vector<std::string>{"CSimAnalogIn::startCalibration(Channel 7)"}),
              sim.messages());
    EXPECT_EQ(0u, device->readStatus(7));
    EXPECT_FALSE(device->isNoiseSimulationRunning());
}

TEST_F(SimAnalogIn, ANameTakenInTheAnalogInputNameServerIsRefused)
{
    EXPECT_THROW(Orx::CSimAnalogIn("AI", device.get()), Orx::CConfigurationException);
    // The failed construction has not displaced the first owner of the name. The lookup yields an
    // interface pointer, so a dynamic_cast is needed to reach the device class.
    EXPECT_EQ(device.get(), dynamic_cast<CSimAnalogInDevice*>(
                                Orx::IAnalogInInterface::NameServer.lookup("AI")));
}

TEST_F(SimAnalogIn, DestroyingARunningInputEndsItsTimer)
{
    CEventRecorder listener;
    device->setChannelEventListener(0, &listener);
    simBus()->connect();
    device->connectToDevice();
    ASSERT_TRUE(waitFor([&] { return listener.count() >= 1; }));
    device.reset();
    // Counted after the destruction, so that events up to that point are allowed and later ones
    // show up as a difference.
    const std::size_t heard = listener.count();
    // Nothing may reach the listener once the device is gone; a second
    // device on the same bus proves the alarms go on elsewhere.
    auto other = build<CSimAnalogInDevice, Orx::CSimAnalogInDeviceFactory>(
        OrxTest::deviceEntry("AI2", "Orx::CSimAnalogInDevice"));
    CEventRecorder otherListener;
    other->setChannelEventListener(0, &otherListener);
    other->connectToDevice();
    // Two events from the second device give a leftover timer of the first one time to betray
    // itself.
    ASSERT_TRUE(waitFor([&] { return otherListener.count() >= 2; }));
    EXPECT_EQ(heard, listener.count());
    // The listener is declared after the device and destroyed before it, so it is detached here.
    other->setChannelEventListener(0, nullptr);
}

TEST(SimAnalogInFactory, NamesItsType)
{
    EXPECT_EQ("Orx::CSimAnalogInDevice", Orx::CSimAnalogInDeviceFactory().getTypeName());
}

} // namespace
