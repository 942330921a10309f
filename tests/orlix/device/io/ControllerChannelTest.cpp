/*
 * Runs a controller channel against a fake controller device and compares the calls the device
 * receives, taken from the call journal, with the expected text. Set points pass from the scaled
 * value through the scaling to raw units, are limited to the set-point range, and then go to the
 * device; actual values come back the other way. Device events travel from the fake through the
 * channel to its listeners. The last tests cover registration: the name servers, the factory, and
 * what remains after a refused duplicate name.
 */
#include "orlix/device/io/ControllerChannel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/device/io/IControllerInterface.h"
#include "tests/orlix/device/io/ChannelTestSupport.h"
#include "tests/support/FakeIoDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace OrxTest;

namespace {

class ControllerChannelTest : public CEnvironmentTestBase
{
protected:
    // The name is fixed, so a test can hold only one channel from this helper at a time.
    std::unique_ptr<Orx::CControllerChannel> channel(unsigned short number = 1)
    {
        return std::make_unique<Orx::CControllerChannel>("PID1", &m_device, number);
    }

    // A fixture member, so it outlives the channel that a test body holds by pointer.
    CFakeControllerDevice m_device{"CtrlDev"};
};

// Without a configured range nothing limits the value: 250 arrives unchanged on device channel 1.
TEST_F(ControllerChannelTest, FreshChannelAcceptsEverySetPoint)
{
    auto loop = channel();
    EXPECT_EQ(loop->getSetPoint(), 0.0);
    loop->writeSetPoint(250);
    EXPECT_EQ(journal("CtrlDev"), std::vector<std::string>{"CtrlDev writeSetPoint 1 250"});
    EXPECT_EQ(loop->getSetPoint(), 250.0);
}

// Values outside 0 to 100 raise no error but go out as the nearer limit: 120 becomes 100 and -5
// becomes 0.
TEST_F(ControllerChannelTest, SetPointsAreClampedSilently)
{
    auto loop = channel();
    loop->setSetpointRange(0, 100);
    loop->writeSetPoint(120);
    loop->writeSetPoint(-5);
    loop->writeSetPoint(100);
    // NaN compares false with both limits, so a plain comparison could let it through; the journal
    // expects the upper limit, 100.
    loop->writeSetPoint(std::nan(""));
    loop->safeWriteSetPointUnscaled(150);
    // The one call here that bypasses the limit: 150 reaches the device, while the variant before
    // it sends 100.
    loop->writeSetPointUnscaled(150);
    EXPECT_EQ(journal("CtrlDev"),
              (std::vector<std::string>{"CtrlDev writeSetPoint 1 100", "CtrlDev writeSetPoint 1 0",
                                        "CtrlDev writeSetPoint 1 100", "CtrlDev writeSetPoint 1 100",
                                        "CtrlDev writeSetPoint 1 100",
                                        "CtrlDev writeSetPoint 1 150"}));
}

// The range is kept in raw units. With factor 10, the scaled maximum 100 is stored as 10, which is
// what shows once the default scaling is back.
TEST_F(ControllerChannelTest, RangeIsStoredRawAndFollowsTheScaling)
{
    auto loop = channel();
    loop->setScaling(new Orx::CLinearScaling(10, 0));
    loop->setSetpointRange(0, 100);
    EXPECT_EQ(loop->maximumSetpoint(), 100.0);
    loop->resetDefaultScaling();
    EXPECT_EQ(loop->maximumSetpoint(), 10.0);
}

// A negative factor reverses the limits: 10 becomes raw -10 and 100 becomes raw -100. They have to
// be swapped before use, or the minimum would lie above the maximum. The journal holds raw values.
TEST_F(ControllerChannelTest, NegativeScalingFactorKeepsTheRangeOrdered)
{
    auto loop = channel();
    loop->setScaling(new Orx::CLinearScaling(-1, 0));
    loop->setSetpointRange(10, 100); // raw -100 .. -10
    loop->writeSetPoint(50);         // raw -50: inside
    loop->writeSetPoint(150);        // raw -150: below the raw minimum
    loop->writeSetPoint(-20);        // raw 20: above the raw maximum
    EXPECT_EQ(journal("CtrlDev"),
              (std::vector<std::string>{"CtrlDev writeSetPoint 1 -50",
                                        "CtrlDev writeSetPoint 1 -100",
                                        "CtrlDev writeSetPoint 1 -10"}));
}

TEST_F(ControllerChannelTest, ActualValueIsScaledControlValueIsNot)
{
    auto loop = channel();
    loop->setScaling(new Orx::CLinearScaling(2, 1));
    m_device.setActualValue(1, 3);
    // Factor 2 and offset 1 turn the raw 3 into 3 * 2 + 1 = 7.
    EXPECT_EQ(loop->readActualValue(), 7.0);
    EXPECT_EQ(loop->readActualValueUnscaled(), 3.0);
    // The control value passes as the fake gives it; scaled, 42 would read 85.
    EXPECT_EQ(loop->readControlValue(), 42.0);
    loop->writeManualControlValue(12.5);
    loop->setSwScalingOn(false);
    EXPECT_EQ(loop->readActualValue(), 3.0);
    EXPECT_EQ(journal("CtrlDev writeManualControlValue"),
              std::vector<std::string>{"CtrlDev writeManualControlValue 1 12.5"});
}

// The value is written straight to the device before the channel exists, so the channel can know
// 33 only by reading it on connecting.
TEST_F(ControllerChannelTest, ConnectReadsTheDeviceSetPoint)
{
    m_device.writeSetPoint(1, 33);
    auto loop = channel();
    loop->connectToDevice();
    EXPECT_EQ(loop->getSetPoint(), 33.0);
}

// Channel number 260 is 256 + 4, so the loop calls address device channel 4. The query for the
// enabled state adds no entry to the expected journal.
TEST_F(ControllerChannelTest, LoopOperationsGoToTheLowEightBitsOfTheNumber)
{
    auto loop = channel(260);
    loop->setEnabled(true);
    loop->setManualMode(false);
    EXPECT_TRUE(loop->isControlLoopEnabled());
    EXPECT_EQ(loop->readStatus(), 7u);
    loop->startCalibration();
    EXPECT_EQ(journal("CtrlDev"),
              (std::vector<std::string>{"CtrlDev enableControlLoop 4 on",
                                        "CtrlDev setManualMode 4 off", "CtrlDev readStatus 4",
                                        "CtrlDev startCalibration 4"}));
}

TEST_F(ControllerChannelTest, DeviceEventsReachTheListeners)
{
    auto loop = channel(3);
    CEventRecorder events;
    loop->addEventListener(&events);
    m_device.emitChannelEvent(3, 9);
    EXPECT_EQ(events.codes(), std::vector<int>{9});
}

// The channel is listed both under its interface and under its concrete class, and its destruction
// has to clear both entries.
TEST_F(ControllerChannelTest, BothNameServersHoldTheChannel)
{
    auto loop = channel();
    EXPECT_EQ(Orx::IControllerChannel::NameServer.lookup("PID1"), loop.get());
    EXPECT_EQ(Orx::CControllerChannel::NameServer.lookup("PID1"), loop.get());
    loop.reset();
    EXPECT_FALSE(Orx::IControllerChannel::NameServer.isRegistered("PID1"));
    EXPECT_FALSE(Orx::CControllerChannel::NameServer.isRegistered("PID1"));
}

TEST_F(ControllerChannelTest, FactoryAndDuplicateNames)
{
    Orx::CControllerChannelFactory factory;
    EXPECT_EQ(factory.getTypeName(), "Orx::CControllerChannel");
    std::unique_ptr<Orx::IIoChannelInterface> built(factory.createObject(
        channelEntry("<Device>CtrlDev</Device><ChannelNo>2</ChannelNo>", "PIDx")));
    EXPECT_EQ(dynamic_cast<Orx::CControllerChannel*>(built.get())->getChannelNr(), 2);
    // The name PIDx is still held by the first channel, so the second creation fails.
    EXPECT_THROW(factory.createObject(
                     channelEntry("<Device>CtrlDev</Device><ChannelNo>5</ChannelNo>", "PIDx")),
                 Orx::CConfigurationException);
    // A failed creation must also leave no entry for channel 5 in the device, or the event emitted
    // next would go to an object that no longer exists.
    EXPECT_EQ(m_device.findRegisteredRemoteIoChannel(5), nullptr);
    EXPECT_NO_THROW(m_device.emitChannelEvent(5, 1));
}

TEST_F(ControllerChannelTest, DeviceHasAPrivatePart)
{
    // Derives from the fake only to make d_func() callable from the test.
    struct CDevice : CFakeControllerDevice
    {
        using CFakeControllerDevice::CFakeControllerDevice;
        Orx::IControllerInterfacePrivate* privatePart() { return d_func(); }
    } device("Ctrl2");
    ASSERT_NE(device.privatePart(), nullptr);
    // The private part points back to the very device that owns it.
    EXPECT_EQ(device.privatePart()->q_ptr, &device);
}

} // namespace
