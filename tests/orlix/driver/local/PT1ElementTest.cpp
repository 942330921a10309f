// The first-order lag on a time source the test steps: the lag counts from
// the last write and every read is a step; its time constant.
#include "orlix/driver/local/controller/controlloopinput/PT1Element.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/controlloopinput/PT1ElementFactory.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using boost::property_tree::ptree;
using Orx::CPT1Element;

class CSteppedTime : public CPT1Element::ITimeSource
{
public:
    std::int64_t now_ns() const override { return m_now; }
    void advance_ms(std::int64_t ms) { m_now += ms * 1000000; }

private:
    std::atomic<std::int64_t> m_now{1000000000};
};

ptree timeConstant(const std::string& text)
{
    ptree tree;
    tree.put("TimeConstant_s", text);
    return tree;
}

class PT1Element : public ::testing::Test
{
protected:
    std::unique_ptr<CPT1Element> element(const ptree& properties)
    {
        return std::make_unique<CPT1Element>(properties, time);
    }
    std::shared_ptr<CSteppedTime> time = std::make_shared<CSteppedTime>();
};

TEST_F(PT1Element, EveryReadIsAStepFromTheLastWrite)
{
    auto lag = element(timeConstant("1"));
    lag->writeOutputValue(10.0);
    time->advance_ms(1000);
    EXPECT_NEAR(6.3212, lag->readInputValue(), 5e-5);
    // Again from the write time, not the continuous response (8.6466).
    time->advance_ms(1000);
    EXPECT_NEAR(9.5021, lag->readInputValue(), 5e-5);
}

TEST_F(PT1Element, MovesByTheFractionOfItsDistance)
{
    auto lag = element(timeConstant("2"));
    lag->writeOutputValue(1.0);
    time->advance_ms(100000);
    EXPECT_NEAR(1.0, lag->readInputValue(), 1e-9);
    lag->writeOutputValue(4.0);
    time->advance_ms(2000);
    EXPECT_NEAR(2.8964, lag->readInputValue(), 5e-5);
}

TEST_F(PT1Element, AnUnchangedWriteKeepsTheWriteTime)
{
    auto lag = element(timeConstant("1"));
    lag->write(10.0);
    time->advance_ms(500);
    // What a loop does when its control value stays: write drops it.
    lag->write(10.0);
    time->advance_ms(500);
    EXPECT_NEAR(6.3212, lag->readInputValue(), 5e-5);
}

TEST_F(PT1Element, TimeConstantFromConfiguration)
{
    struct SCase
    {
        const char* text;
        double expected;
    };
    for (const SCase& c : {SCase{"2.5", 2.5}, SCase{"0", 0.0}, SCase{"fast", 1.0}}) {
        EXPECT_EQ(c.expected, element(timeConstant(c.text))->timeConstant_s()) << c.text;
    }
    EXPECT_EQ(1.0, element(ptree())->timeConstant_s());
    const std::string message =
        OrxTest::messageOf<Orx::CConfigurationException>([&] { element(timeConstant("-0.5")); });
    EXPECT_NE(std::string::npos, message.find("TimeConstant_s")) << message;
}

TEST_F(PT1Element, NoLagWithTimeConstantZero)
{
    auto lag = element(timeConstant("0"));
    lag->writeOutputValue(3.0);
    // Read in the very nanosecond of the write.
    EXPECT_EQ(3.0, lag->readInputValue());
    time->advance_ms(5);
    EXPECT_EQ(3.0, lag->readInputValue());
}

TEST_F(PT1Element, FactoryBuildsItOnTheSteadyClock)
{
    Orx::CPT1ElementFactory factory;
    EXPECT_EQ("Orx::CPT1Element", factory.getTypeName());
    std::unique_ptr<Orx::ILoopInOut> lag(factory.createObject(timeConstant("0.000001")));
    lag->writeOutputValue(2.0);
    // A microsecond constant: a millisecond later the lag is over.
    EXPECT_TRUE(OrxTest::waitFor([&] { return lag->readInputValue() == 2.0; }));
}

} // namespace
