/*
 * Checks a simulated analog output that keeps a table of values, logs each accepted write and
 * refuses bus access while the bus is down. Values pass from writeOutput into the table and come
 * back through readOutput, which needs the bus, or getSimulatedOutput, which does not. Reading or
 * writing beyond the table is refused, whereas binding a channel object beyond it enlarges the
 * table and keeps the stored values. The tests connect the bus themselves, as the fixture only
 * builds the device.
 */
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDevice.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Orx::CSimAnalogOutDevice;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;

class SimAnalogOut : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        device = build<CSimAnalogOutDevice, Orx::CSimAnalogOutDeviceFactory>(
            OrxTest::deviceEntry("AO", "Orx::CSimAnalogOutDevice"));
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        // The device is destroyed before the base fixture is torn down.
        device.reset();
        CSimTestBase::TearDown();
    }

    std::unique_ptr<CSimAnalogOutDevice> device;
};

TEST_F(SimAnalogOut, StoresAndLogsWhatIsWritten)
{
    simBus()->connect();
    EXPECT_EQ(32, device->getNoOfChannels());
    EXPECT_EQ(0.0, device->readOutput(0));
    EXPECT_TRUE(device->isOn(5));

    CLogCapture sim("SimLogger");
    device->writeOutput(5, 1.25);
    // The log shows six significant digits, so one third appears as 0.333333.
    device->writeOutput(6, 1.0 / 3.0);
    EXPECT_EQ((std::vector<std::string>{"Analog out channel[5] = 1.25",
                                        "Analog out channel[6] = 0.333333"}),
              sim.messages());
    EXPECT_EQ(1.25, device->readOutput(5));
    EXPECT_EQ(1.25, device->getSimulatedOutput(5));

    // Switching a channel off has no effect: it stays on and keeps its value.
    device->writeOn(5, false);
    EXPECT_TRUE(device->isOn(5));
    EXPECT_EQ(1.25, device->readOutput(5));
}

TEST_F(SimAnalogOut, IsRefusedWhileTheBusIsDownAndKeepsItsValues)
{
    simBus()->connect();
    device->writeOutput(1, 2.0);
    simBus()->disconnect();
    CLogCapture sim("SimLogger");
    EXPECT_EQ(notConnectedText(),
              simMessageOf<Orx::CDeviceAccessException>([&] { device->writeOutput(1, 3.0); }));
    EXPECT_EQ(notConnectedText(),
              simMessageOf<Orx::CDeviceAccessException>([&] { device->readOutput(1); }));
    // A refused write is not logged either.
    EXPECT_TRUE(sim.messages().empty());
    // This getter works without the bus, so it can show that the refused 3.0 did not replace 2.0.
    EXPECT_EQ(2.0, device->getSimulatedOutput(1));
    EXPECT_TRUE(device->isOn(1));
    simBus()->connect();
    EXPECT_EQ(2.0, device->readOutput(1));
}

TEST_F(SimAnalogOut, ChannelsBeyondTheTableAreRefusedAndNothingIsStored)
{
    simBus()->connect();
    const std::string text = "Channel number 32 out of range (max. channel 31).";
    EXPECT_EQ(text, simMessageOf<std::out_of_range>([&] { device->readOutput(32); }));
    EXPECT_EQ(text, simMessageOf<std::out_of_range>([&] { device->writeOutput(32, 1.0); }));
    EXPECT_EQ("Channel number 255 out of range (max. channel 31).",
              simMessageOf<std::out_of_range>([&] { device->getSimulatedOutput(255); }));
    // Refused accesses do not enlarge the table; only a binding does.
    EXPECT_EQ(32, device->getNoOfChannels());
}

// A bare channel binding, as the named channels make when they are built.
class CBinding : public Orx::IRemoteIoChannel
{
public:
    // Passing the device and the channel to the base constructor is what makes the binding, and
    // with it the growth tested below.
    CBinding(Orx::IIoDeviceInterface* device, unsigned short channel)
        : Orx::IRemoteIoChannel(device, channel)
    {
    }
};

TEST_F(SimAnalogOut, BindingAChannelBeyondTheTableGrowsIt)
{
    simBus()->connect();
    // The channel to bind and the table size expected afterwards.
    struct Case
    {
        unsigned short channel;
        unsigned short size;
    };
    // Each from a table of 32: doubled, or twice the number when that is more.
    int n = 0;
    // Channel 20 fits, so the table stays at 32. Channel 40 fits once it is doubled to 64. Channel
    // 64 is just beyond 64, which gives 2 * 64 = 128, and channel 200 gives 2 * 200 = 400.
    for (const Case& c : {Case{20, 32}, Case{40, 64}, Case{64, 128}, Case{200, 400}}) {
        // Each round starts from a fresh table. The running number gives every device a name of
        // its own.
        auto output = build<CSimAnalogOutDevice, Orx::CSimAnalogOutDeviceFactory>(
            OrxTest::deviceEntry("AO" + std::to_string(++n), "Orx::CSimAnalogOutDevice"));
        output->writeOutput(3, 4.5);
        CBinding binding(output.get(), c.channel);
        EXPECT_EQ(c.size, output->getNoOfChannels()) << "channel " << c.channel;
        // Entries added by the growth start at 0.0.
        EXPECT_EQ(0.0, output->readOutput(c.channel));
        EXPECT_EQ(4.5, output->readOutput(3)) << "a value written before the growth";
        // The last entry proves that the whole reported size can be used.
        output->writeOutput(c.size - 1, 1.0);
        EXPECT_EQ(1.0, output->readOutput(c.size - 1));
    }
    // Growth from a grown table: 64 entries and channel 150 give 300.
    CBinding first(device.get(), 40);
    // The first binding took the table to 64. Doubling that gives 128, which does not hold channel
    // 150, so twice the channel number is used.
    CBinding second(device.get(), 150);
    EXPECT_EQ(300, device->getNoOfChannels());
}

TEST_F(SimAnalogOut, ANameTakenInTheAnalogOutputNameServerIsRefused)
{
    EXPECT_THROW(Orx::CSimAnalogOut("AO", device.get()), Orx::CConfigurationException);
    // The refused construction leaves the first device registered under the name.
    EXPECT_EQ(device.get(), dynamic_cast<CSimAnalogOutDevice*>(
                                Orx::IAnalogOutInterface::NameServer.lookup("AO")));
}

TEST(SimAnalogOutFactory, NamesItsType)
{
    EXPECT_EQ("Orx::CSimAnalogOutDevice", Orx::CSimAnalogOutDeviceFactory().getTypeName());
}

} // namespace
