// The analog-channel loop input: the stored value, its refresh on channel
// event 1, the look-up of its channel, leaving the listener set, and a
// channel that goes first.
#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopIn.h"

#include "orlix/common/Exceptions.h"
#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopInFactory.h"
#include "tests/orlix/driver/local/LocalIoFixture.h"
#include "tests/support/WaitFor.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <utility>

namespace {

using Orx::CAnalogChannelLoopIn;

class AnalogChannelLoopIn : public OrxTest::CLocalIoFixture
{
protected:
    int reads(int channel) const
    {
        return static_cast<int>(journal("AIDev readInput " + std::to_string(channel)).size());
    }
};

TEST_F(AnalogChannelLoopIn, TheCycleTakesTheValueStoredOnEventOne)
{
    CAnalogChannelLoopIn input(tree("<Channel>Temp</Channel>"));
    analogIn.setInput(0, 4.5);
    // Neither an event nor init(): nothing was read.
    EXPECT_EQ(0.0, input.readInputValue());
    temp->deviceEvent(2);
    EXPECT_EQ(0.0, input.readInputValue());
    EXPECT_EQ(0, reads(0));

    temp->deviceEvent(1);
    EXPECT_EQ(1, reads(0));
    analogIn.setInput(0, 6.0);
    EXPECT_EQ(4.5, input.readInputValue());
    EXPECT_EQ(4.5, input.readInputValue());
    EXPECT_EQ(1, reads(0));

    input.init();
    EXPECT_EQ(6.0, input.readInputValue());
}

TEST_F(AnalogChannelLoopIn, TheChannelMustBeAnAnalogInput)
{
    const Orx::CAnalogChannelLoopInFactory factory;
    EXPECT_EQ("Orx::CAnalogChannelLoopIn", factory.getTypeName());
    // An analog output channel, and a name that nothing bears.
    const std::pair<std::string, std::string> cases[] = {
        {"Heater",
         "Key Channel names Heater, which is an analog output channel, not an analog input channel"},
        {"Nothing", "Key Channel names Nothing, but no object of that name exists"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(text, OrxTest::messageOf<Orx::CConfigurationException>([&] {
                      CAnalogChannelLoopIn input(tree("<Channel>" + name + "</Channel>"));
                  }));
    }
    EXPECT_THROW(CAnalogChannelLoopIn(tree("<Chanel>Temp</Chanel>")),
                 boost::property_tree::ptree_bad_path);
}

TEST_F(AnalogChannelLoopIn, LeavesTheListenerSetWhenReboundOrDestroyed)
{
    analogIn.setInput(0, 1.0);
    analogIn.setInput(1, 2.0);
    auto input = std::make_unique<CAnalogChannelLoopIn>(temp.get());
    input->setAnalogInputChannel(temp2.get());
    temp->deviceEvent(1);
    EXPECT_EQ(0, reads(0));
    temp2->deviceEvent(1);
    EXPECT_EQ(2.0, input->readInputValue());

    input.reset();
    temp2->deviceEvent(1);
    EXPECT_EQ(1, reads(1));
}

TEST_F(AnalogChannelLoopIn, AnUnboundInputRefusesInitialisation)
{
    CAnalogChannelLoopIn input;
    EXPECT_THROW(input.init(), Orx::CNullPointerException);
    EXPECT_EQ(0.0, input.readInputValue());
    EXPECT_THROW(input.setAnalogInputChannel(nullptr), Orx::CNullPointerException);
}

TEST_F(AnalogChannelLoopIn, AReleasedChannelReadsNaN)
{
    auto channel = std::make_unique<Orx::CAnalogInChannel>("Temp3", &analogIn, 3);
    analogIn.setInput(3, 7.0);
    CAnalogChannelLoopIn input(channel.get());
    channel->deviceEvent(1);
    EXPECT_EQ(7.0, input.readInputValue());

    channel.reset();
    EXPECT_TRUE(std::isnan(input.readInputValue()));
    EXPECT_THROW(input.init(), Orx::CDeviceAccessException);
}

// A device thread keeps raising events while inputs come and go: an input
// must never be called once its destructor has returned.
TEST_F(AnalogChannelLoopIn, InputsComeAndGoWhileADeviceThreadRaisesEvents)
{
    std::atomic<bool> running{true};
    std::thread device([&] {
        while (running)
            temp->deviceEvent(1);
    });
    analogIn.setInput(0, 3.0);
    for (int i = 0; i < 200; ++i) {
        auto input = std::make_unique<CAnalogChannelLoopIn>(temp.get());
        // Heard at least once: the device thread is calling it now and then.
        ASSERT_TRUE(OrxTest::waitFor([&] { return input->readInputValue() == 3.0; }));
        if (i % 2 == 0)
            input->setAnalogInputChannel(temp2.get());
        input.reset();
    }
    running = false;
    device.join();
}

} // namespace
