// The VivuR40: functionalities from its configuration object, and its four
// PWM outputs with their value and period objects.
#include "parlo/driver/ds401/VivuR40.h"

#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/support/parlo/SysTecTestPeers.h"

#include <gtest/gtest.h>

using namespace Zub;
using Zub::SysTec::CVivuR40;
using Zub::SysTec::CVivuR40AnalogOutFunctionality;

namespace {

class VivuR40Test : public ParloTest::DeviceNetworkTest
{
protected:
    CVivuR40& joined(unsigned char configuration)
    {
        // The configuration goes onto the peer before initCommParam(), so it is there when the
        // module sets up its functionalities.
        ParloTest::serveVivuR40(peer(), configuration);
        module.reset(new CVivuR40(device.get()));
        EXPECT_EQ(device->initCommParam(), 0);
        return *module;
    }
    void TearDown() override
    {
        ParloTest::DeviceNetworkTest::TearDown();
        module.reset();
    }
    std::vector<unsigned char> object(unsigned short index, unsigned char sub) { return peer().object(index, sub); }

    std::unique_ptr<CVivuR40> module;
};

} // namespace

TEST_F(VivuR40Test, ConfigurationValueChoosesTheFunctionalities)
{
    struct Case { unsigned char configuration; bool digIn, digOut, analogIn, analogOut; };
    // Digital inputs and PWM outputs come with values 0, 2, 4 and 5; 0 adds both other kinds, 2
    // the digital outputs, 4 the analog inputs. 7 gives none of the four and still returns 0,
    // unlike the missing object below, which is an error.
    const Case cases[] = {
        {5, true, false, false, true}, {2, true, true, false, true},   {4, true, false, true, true},
        {0, true, true, true, true},   {7, false, false, false, false},
    };
    for (const Case& c : cases) {
        ParloTest::serveVivuR40(peer(), c.configuration);
        // A new module for each row, so no functionality can be left over from the row before.
        CVivuR40 vivu(device.get());
        EXPECT_EQ(vivu.setupFunctionalities(), 0) << int(c.configuration);
        EXPECT_EQ(vivu.DigIn() != nullptr, c.digIn) << int(c.configuration);
        EXPECT_EQ(vivu.DigOut() != nullptr, c.digOut) << int(c.configuration);
        EXPECT_EQ(vivu.AnalogIn() != nullptr, c.analogIn) << int(c.configuration);
        EXPECT_EQ(vivu.AnalogOut() != nullptr, c.analogOut) << int(c.configuration);
    }
    peer().removeObject(0x2000, 0);
    CVivuR40 unconfigured(device.get());
    EXPECT_EQ(unconfigured.setupFunctionalities(), -1036);
}

TEST_F(VivuR40Test, PwmOutputsClampTruncateAndCheckChannelAndPeriod)
{
    CVivuR40& vivu = joined(5);
    ASSERT_NE(vivu.DigIn(), nullptr);
    EXPECT_EQ(vivu.DigOut(), nullptr);
    EXPECT_EQ(vivu.AnalogIn(), nullptr);
    auto* pwm = dynamic_cast<CVivuR40AnalogOutFunctionality*>(vivu.AnalogOut());
    ASSERT_NE(pwm, nullptr);
    EXPECT_EQ(pwm->getNoOfChannels(), 4);

    // A non-zero start value, so the zeros below prove that -5.7 was clamped to 0 and written.
    peer().setU16(0x6500, 1, 0x1234);
    EXPECT_EQ(pwm->writeOutput(0, -5.7), 0);
    EXPECT_EQ(object(0x6500, 1), (std::vector<unsigned char>{0x00, 0x00}));
    // Truncated, not rounded: 1000.9 becomes 1000 = 0x03E8, stored low byte first. Channel 3 is
    // sub-index 4.
    EXPECT_EQ(pwm->writeOutput(3, 1000.9), 0);
    EXPECT_EQ(object(0x6500, 4), (std::vector<unsigned char>{0xE8, 0x03}));
    // 1e12 is 0xE8D4A51000; without the clamp its low 16 bits would be stored as 00 10.
    EXPECT_EQ(pwm->writeOutput(1, 1e12), 0) << "far beyond 32 bits: the largest value, its low 16 bits";
    EXPECT_EQ(object(0x6500, 2), (std::vector<unsigned char>{0xFF, 0xFF}));
    double value = 0;
    EXPECT_EQ(pwm->readOutput(3, &value), 0);
    EXPECT_EQ(value, 1000.0);

    // The calls that follow fail on channel, pointer or period before a request goes out, so the
    // count must stay the same.
    const std::size_t before = peer().requests().size();
    EXPECT_EQ(pwm->writeOutput(4, 1.0), -513);
    EXPECT_EQ(pwm->readOutput(4, &value), -513);
    EXPECT_EQ(pwm->readOutput(0, nullptr), -22);
    EXPECT_EQ(pwm->writePwmPeriod(0, 42), -513);
    EXPECT_EQ(pwm->writePwmPeriod(4, 100), -513);
    EXPECT_EQ(peer().requests().size(), before);

    // 43 is accepted where 42 was refused above, which fixes the lower limit. Channel 2 is
    // sub-index 3 of the period object.
    EXPECT_EQ(pwm->writePwmPeriod(2, 43), 0);
    EXPECT_EQ(object(0x6510, 3), (std::vector<unsigned char>{43, 0}));
}
