/*
 * Drives the simulated controller device, built through its factory, against the fixture's bus.
 * The device keeps a set point, an actual value, a control value and a loop flag per channel for
 * 32 channels, and the tests write some of these and read the others back. The bus starts out
 * down, so a test that needs channel access connects it first. The two refusal tests run one
 * shared list of channel operations, once with the bus down and once with channel numbers that are
 * too high.
 */
#include "orlix/driver/sim/Controller/SimControllerDevice.h"
#include "orlix/driver/sim/Controller/SimControllerDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Orx::CSimControllerDevice;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;

// Gives a test one device named Ctrl. It is built after the base set-up and destroyed before the
// base tear-down, so it lives entirely within the base fixture's set-up.
class SimController : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        device = build<CSimControllerDevice, Orx::CSimControllerDeviceFactory>(
            OrxTest::deviceEntry("Ctrl", "Orx::CSimControllerDevice"));
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        // Left to the member's own destructor, the device would go only after the base tear-down.
        // Destroying it also frees the name Ctrl, which the next test's device has to register
        // again.
        device.reset();
        CSimTestBase::TearDown();
    }

    // Every channel operation, for checks that apply to all of them.
    std::vector<std::pair<std::string, std::function<void(unsigned char)>>> operations()
    {
        // The lambdas copy this raw pointer, so the list may be used only while the device exists.
        // The arguments differ from the starting state (1.0 against 0.0, loop false against true),
        // so a refused call that still took effect would be seen when those values are read back.
        CSimControllerDevice* c = device.get();
        return {
            {"writeSetPoint", [c](unsigned char ch) { c->writeSetPoint(ch, 1.0); }},
            {"writeManualControlValue",
             [c](unsigned char ch) { c->writeManualControlValue(ch, 1.0); }},
            {"readSetpoint", [c](unsigned char ch) { c->readSetpoint(ch); }},
            {"readActualValue", [c](unsigned char ch) { c->readActualValue(ch); }},
            {"readControlValue", [c](unsigned char ch) { c->readControlValue(ch); }},
            {"readStatus", [c](unsigned char ch) { c->readStatus(ch); }},
            {"startCalibration", [c](unsigned char ch) { c->startCalibration(ch); }},
            {"enableControlLoop", [c](unsigned char ch) { c->enableControlLoop(ch, false); }},
            {"setManualMode", [c](unsigned char ch) { c->setManualMode(ch, true); }},
            {"isControlLoopEnabled", [c](unsigned char ch) { c->isControlLoopEnabled(ch); }},
        };
    }

    std::unique_ptr<CSimControllerDevice> device;
};

TEST_F(SimController, StartsWith32ChannelsAtRest)
{
    simBus()->connect();
    EXPECT_EQ(32, device->getNoOfChannels());
    // device() hands back the same object through another interface, so casting it down again must
    // give the same pointer.
    EXPECT_EQ(device.get(), dynamic_cast<CSimControllerDevice*>(device->device()));
    for (unsigned char channel = 0; channel < 32; ++channel) {
        EXPECT_EQ(0.0, device->readSetpoint(channel));
        EXPECT_EQ(0.0, device->readActualValue(channel));
        EXPECT_EQ(0.0, device->readControlValue(channel));
        EXPECT_EQ(0u, device->readStatus(channel));
        EXPECT_TRUE(device->isControlLoopEnabled(channel));
    }
}

TEST_F(SimController, ASetPointSettlesAtOnce)
{
    simBus()->connect();
    // One write reaches all three values of channel 3 with no settling time. Channels 2 and 4 are
    // read afterwards to show that the neighbours keep 0.0.
    device->writeSetPoint(3, 42.5);
    EXPECT_EQ(42.5, device->readSetpoint(3));
    EXPECT_EQ(42.5, device->readActualValue(3));
    EXPECT_EQ(42.5, device->readControlValue(3));
    EXPECT_EQ(0.0, device->readSetpoint(2));
    EXPECT_EQ(0.0, device->readActualValue(4));

    // The control value follows whichever of the two was written last.
    device->writeManualControlValue(3, 10.0);
    EXPECT_EQ(10.0, device->readControlValue(3));
    EXPECT_EQ(42.5, device->readActualValue(3));
    EXPECT_EQ(42.5, device->readSetpoint(3));
    device->writeSetPoint(3, 20.0);
    EXPECT_EQ(20.0, device->readControlValue(3));
}

TEST_F(SimController, FlagsOnlyStoreWhatWasSet)
{
    simBus()->connect();
    device->enableControlLoop(0, false);
    device->setManualMode(0, true);
    // The loop is off and manual mode is on, yet the set point still becomes the actual value: the
    // flags do not steer the simulation.
    device->writeSetPoint(0, 5.0);
    EXPECT_EQ(5.0, device->readActualValue(0));
    EXPECT_FALSE(device->isControlLoopEnabled(0));
    device->enableControlLoop(0, true);
    EXPECT_TRUE(device->isControlLoopEnabled(0));

    device->writeSetPoint(1, 7.0);
    // Calibration neither resets the 7.0 just written nor raises a status bit.
    device->startCalibration(1);
    EXPECT_EQ(7.0, device->readActualValue(1));
    EXPECT_EQ(0u, device->readStatus(1));
}

TEST_F(SimController, EveryChannelOperationIsRefusedWhileTheBusIsDown)
{
    for (const auto& operation : operations()) {
        // Channel 0 is valid, so the bus is the one reason left for the refusal.
        EXPECT_EQ(notConnectedText(),
                  simMessageOf<Orx::CDeviceAccessException>([&] { operation.second(0); }))
            << operation.first;
    }
    // The channel count is not among the operations above because it can be read with the bus
    // down.
    EXPECT_EQ(32, device->getNoOfChannels());
    simBus()->connect();
    // The refused writes changed nothing.
    EXPECT_EQ(0.0, device->readSetpoint(0));
    EXPECT_EQ(0.0, device->readControlValue(0));
    EXPECT_TRUE(device->isControlLoopEnabled(0));
}

TEST_F(SimController, ChannelsBeyondTheTableAreRefused)
{
    simBus()->connect();
    // 32 is the first number past the table and 255 the largest an unsigned char holds.
    for (unsigned char channel : {32, 33, 255}) {
        // std::to_string takes the unsigned char as an int, so the text holds the number 32 and
        // not a character.
        const std::string text =
            "Channel number " + std::to_string(channel) + " out of range (max. channel 31).";
        for (const auto& operation : operations()) {
            // Renewed for every operation, so that the count of one log line belongs to this
            // refusal alone.
            CLogCapture exceptions("ExceptionLogger");
            EXPECT_EQ(text,
                      simMessageOf<std::out_of_range>([&] { operation.second(channel); }))
                << operation.first;
            EXPECT_EQ(1, exceptions.count("Exception std::out_of_range thrown: " + text));
        }
    }
    EXPECT_EQ(0.0, device->readSetpoint(31));
}

TEST_F(SimController, TracesItsCalls)
{
    // Connecting comes before the capture because the bus traces its connect to SimLogger too, and
    // that line would break the exact comparison.
    simBus()->connect();
    CLogCapture sim("SimLogger");
    device->writeSetPoint(3, 42.5);
    device->readSetpoint(3);
    device->startCalibration(4);
    device->enableControlLoop(5, true);
    device->enableControlLoop(5, false);
    device->getNoOfChannels();
    // The line of a read carries its result, here the 42.5 written one call earlier.
    const std::vector<std::string> expected = {
        "CSimControllerDevice Ctrl writeSetPoint(Channel 3, SetPointValue 42.5)",
        "CSimControllerDevice Ctrl readSetpoint(Channel 3) returns 42.5",
        "CSimControllerDevice Ctrl startCalibration(Channel 4)",
        "CSimControllerDevice Ctrl enableControlLoop(Channel 5 Enable true",
        "CSimControllerDevice Ctrl enableControlLoop(Channel 5 Enable false",
        "CSimControllerDevice Ctrl getNoOfChannels() returns 32",
    };
    EXPECT_EQ(expected, sim.messages());
}

TEST_F(SimController, IsFoundByNameAndRefusesASecondOfTheSameName)
{
    EXPECT_EQ(device.get(), dynamic_cast<CSimControllerDevice*>(
                                Orx::IControllerInterface::NameServer.lookup("Ctrl")));
    // The device from SetUp still holds the name, so the constructor of the second one has to
    // throw.
    EXPECT_THROW(CSimControllerDevice("Ctrl"), Orx::CConfigurationException);
    device.reset();
    EXPECT_FALSE(Orx::IControllerInterface::NameServer.isRegistered("Ctrl"));
}

TEST(SimControllerFactory, NamesItsType)
{
    EXPECT_EQ("Orx::CSimControllerDevice", Orx::CSimControllerDeviceFactory().getTypeName());
}

} // namespace
