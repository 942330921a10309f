// The loop outputs on fake devices: what each puts on its channel or pump,
// the two-quadrant patterns, hex pattern texts, the PWM and pump limits, the
// look-up of the bound objects, and outputs without (or after) their channel.
#include "orlix/common/Exceptions.h"
#include "orlix/device/io/DigitalOutPWMTimer.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogTwoQuadrantLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogTwoQuadrantLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/DigitalChannelLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/DigitalChannelLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMTwoQuadrantLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMTwoQuadrantLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/PumpLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/PumpLoopOutFactory.h"
#include "tests/orlix/driver/local/LocalIoFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

using OrxTest::CAxisCommand;
using Strings = std::vector<std::string>;

// Compares unequal to everything, itself included, so it slips through plain comparisons. The
// tests below pin down what each output makes of it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

class LoopOutputs : public OrxTest::CLocalIoFixture
{
protected:
    // The two patterns together give the mask 0x01 | 0x02 = 3. In the journal, "writeOutputs 3 2"
    // is therefore the positive pattern and "writeOutputs 3 1" the negative one. Each test appends
    // the Channel element that its output needs.
    static const char* twoQuadrantKeys()
    {
        return "<DigitalOut Device=\"DODev\" Negative=\"0x01\" Positive=\"0x02\"/>";
    }
};

TEST_F(LoopOutputs, FactoriesCarryTheirTypeNames)
{
    EXPECT_EQ("Orx::CAnalogChannelLoopOut", Orx::CAnalogChannelLoopOutFactory().getTypeName());
    EXPECT_EQ("Orx::CDigitalChannelLoopOut", Orx::CDigitalChannelLoopOutFactory().getTypeName());
    EXPECT_EQ("Orx::CPWMLoopOut", Orx::CPWMLoopOutFactory().getTypeName());
    EXPECT_EQ("Orx::CPumpLoopOut", Orx::CPumpLoopOutFactory().getTypeName());
    EXPECT_EQ("Orx::CAnalogTwoQuadrantLoopOut",
              Orx::CAnalogTwoQuadrantLoopOutFactory().getTypeName());
    EXPECT_EQ("Orx::CPWMTwoQuadrantLoopOut", Orx::CPWMTwoQuadrantLoopOutFactory().getTypeName());
    std::unique_ptr<Orx::ILoopOut> output(
        Orx::CPWMLoopOutFactory().createObject(tree("<Channel>Pwm</Channel>")));
    // The factory hands out the interface type; the cast shows which class was really created.
    EXPECT_NE(nullptr, dynamic_cast<Orx::CPWMLoopOut*>(output.get()));
}

TEST_F(LoopOutputs, AnalogOutputClampsToTheChannelLimits)
{
    Orx::CAnalogChannelLoopOut output(tree("<Channel>Heater</Channel>"));
    // The fixture limits Heater to 0 to 100: 150 becomes 100, -3 becomes 0, and 42.5 passes
    // unchanged.
    output.writeOutputValue(150.0);
    output.writeOutputValue(-3.0);
    output.writeOutputValue(42.5);
    EXPECT_EQ(
        (Strings{"AODev writeOutput 0 100", "AODev writeOutput 0 0", "AODev writeOutput 0 42.5"}),
        journal("AODev writeOutput"));
}

TEST_F(LoopOutputs, DigitalOutputIsOffOnlyForZero)
{
    Orx::CDigitalChannelLoopOut output(tree("<Channel>Switch</Channel>"));
    // Zeros stand between the other values, so that each "on" in the journal can be matched to its
    // value. Negative and tiny values switch on, and so does NaN, because it is not equal to zero.
    for (const double value : {0.0, -0.1, 0.0, 0.001, 0.0, NaN})
        output.writeOutputValue(value);
    EXPECT_EQ(
        (Strings{"DODev writeOutput 0 off", "DODev writeOutput 0 on", "DODev writeOutput 0 off",
                 "DODev writeOutput 0 on", "DODev writeOutput 0 off", "DODev writeOutput 0 on"}),
        journal("DODev writeOutput 0"));
}

TEST_F(LoopOutputs, PwmOutputTruncatesIntoAWholePercentage)
{
    Orx::CPWMLoopOut output(tree("<Channel>Pwm</Channel>"));
    // Creating the output leaves the channel in its normal mode; init makes the switch.
    EXPECT_FALSE(pwm->pwmModeActive());
    output.init();
    EXPECT_TRUE(pwm->pwmModeActive());
    struct SCase
    {
        double value;
        unsigned int percent;
    };
    // Negative, NaN and huge values are converted within [0, 100]: the
    // unsigned conversion of such values would be undefined.
    for (const SCase& c :
         {SCase{150.0, 100}, SCase{99.9, 99}, SCase{49.9, 49}, SCase{-5.0, 0}, SCase{1e300, 100},
          SCase{NaN, 0}, SCase{-Infinity, 0}, SCase{Infinity, 100}, SCase{0.5, 0}, SCase{1.0, 1}}) {
        // The fraction is cut off, not rounded: 99.9 gives 99 and 0.5 gives 0. Infinity ends at
        // the upper limit, NaN at 0.
        output.writeOutputValue(c.value);
        // The default cycle is 100 ms, so the on time in ms is the percentage.
        EXPECT_EQ(c.percent, pwm->pwmControl().onDuration_ms()) << c.value;
    }
}

TEST_F(LoopOutputs, PumpFlowIsLimitedToTheMaximumFlow)
{
    // The table below rests on this maximum, so the test stops here if the fixture's pump gives
    // another one.
    ASSERT_DOUBLE_EQ(10.0, pump->maximumFlow());
    Orx::CPumpLoopOut output(tree("<Pump>Pump1</Pump>"));
    struct SCase
    {
        double value;
        double flow;
    };
    for (const SCase& c : {SCase{12.0, 10.0}, SCase{-12.0, -10.0}, SCase{4.0, 4.0},
                           SCase{10.0, 10.0}, SCase{-10.0, -10.0}}) {
        output.writeOutputValue(c.value);
        // At 1 ml per revolution the commanded velocity has the same number as the flow in ml/min,
        // so the two can be compared directly. The sign is kept, and a flow of -12 is limited to
        // -10.
        const CAxisCommand move = pumpDrive.lastCommand();
        EXPECT_EQ(CAxisCommand::MOVE_WITH_VELOCITY, move.kind) << c.value;
        EXPECT_DOUBLE_EQ(c.flow, move.velocity) << c.value;
    }
}

TEST_F(LoopOutputs, PumpRefusesAValueThatIsNotFinite)
{
    Orx::CPumpLoopOut output(pump.get());
    // Infinity could be limited to the maximum flow, but it is refused just like NaN.
    for (const double value : {NaN, Infinity, -Infinity})
        EXPECT_THROW(output.writeOutputValue(value), Orx::COutOfRangeException) << value;
    // The refusal comes before the pump is touched: the axis gets no move and no stop, so a
    // running pump would keep its last flow.
    EXPECT_TRUE(pumpDrive.commands().empty());
    EXPECT_EQ(0, pumpDrive.stopCount());
}

TEST_F(LoopOutputs, AnalogTwoQuadrantWritesThePatternOnlyWhenItChanges)
{
    Orx::CAnalogTwoQuadrantLoopOut output(
        tree(std::string(twoQuadrantKeys()) + "<Channel>Heater</Channel>"));
    // 30 selects the positive pattern and 20 keeps it, so only the analog value follows. -5
    // changes to the negative pattern and writes its magnitude 5. 0 counts as negative too, so no
    // further pattern is written.
    for (const double value : {30.0, 20.0, -5.0, 0.0})
        output.writeOutputValue(value);
    // Reads the whole journal, because the order across both devices matters: a changed pattern
    // goes out before the value that belongs to it.
    EXPECT_EQ((Strings{"DODev writeOutputs 3 2", "AODev writeOutput 0 30", "AODev writeOutput 0 20",
                       "DODev writeOutputs 3 1", "AODev writeOutput 0 5", "AODev writeOutput 0 0"}),
              journal(""));
}

TEST_F(LoopOutputs, TheFirstValueAlwaysWritesItsPattern)
{
    Orx::CAnalogTwoQuadrantLoopOut output(
        tree(std::string(twoQuadrantKeys()) + "<Channel>Heater</Channel>"));
    // There is no earlier pattern to compare with, so even 0 has to write one; otherwise the lines
    // would keep whatever state they had.
    output.writeOutputValue(0.0);
    // NaN selects the negative pattern as well; the channel refuses it.
    EXPECT_THROW(output.writeOutputValue(NaN), std::out_of_range);
    // NaN leaves no entry: its pattern is the one already set, and the analog write is refused
    // before it reaches the device.
    EXPECT_EQ((Strings{"DODev writeOutputs 3 1", "AODev writeOutput 0 0"}), journal(""));
}

// A digital output device whose pattern writes fail while told so.
class CFailingDigitalOut : public OrxTest::CFakeDigitalOutDevice
{
public:
    using CFakeDigitalOutDevice::CFakeDigitalOutDevice;
    // Throws before it hands on to the fake device, so a failed write leaves no journal entry.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override
    {
        if (failing)
            throw Orx::CDeviceAccessException(5, "pattern not written");
        CFakeDigitalOutDevice::writeOutputs(mask, values);
    }
    bool failing = true;
};

TEST_F(LoopOutputs, APatternThatFailedIsWrittenWithTheNextValue)
{
    // Must exist before the output is built, which looks the device up by its name.
    CFailingDigitalOut device("FailDO");
    Orx::CAnalogTwoQuadrantLoopOut output(tree(
        "<DigitalOut Device=\"FailDO\" Negative=\"1\" Positive=\"2\"/><Channel>Heater</Channel>"));
    EXPECT_THROW(output.writeOutputValue(30.0), Orx::CDeviceAccessException);
    device.failing = false;
    // 31 has the same sign as 30. Had the output remembered the positive pattern in spite of the
    // failure, it would see no change here and the lines would never be set.
    output.writeOutputValue(31.0);
    EXPECT_EQ((Strings{"FailDO writeOutputs 3 2"}), journal("FailDO"));
}

TEST_F(LoopOutputs, PwmTwoQuadrantDrivesTheDutyCycleByMagnitude)
{
    Orx::CPWMTwoQuadrantLoopOut output(
        tree(std::string(twoQuadrantKeys()) + "<Channel>Pwm</Channel>"));
    output.init();
    EXPECT_TRUE(pwm->pwmModeActive());
    // The sign goes into the pattern and the magnitude into the duty cycle: -40.7 gives pattern 1
    // and 40 percent, with the fraction cut off. 250 below gives pattern 2 and is limited to 100.
    output.writeOutputValue(-40.7);
    EXPECT_EQ(40u, pwm->pwmControl().onDuration_ms());
    output.writeOutputValue(250.0);
    EXPECT_EQ(100u, pwm->pwmControl().onDuration_ms());
    EXPECT_EQ((Strings{"DODev writeOutputs 3 1", "DODev writeOutputs 3 2"}),
              journal("DODev writeOutputs"));
}

// Makes the base class's conversion function accessible to the test. It is called on the class, so
// no object is needed.
class CHexPatterns : public Orx::CAbstractTwoQuadrantLoopOut
{
public:
    using CAbstractTwoQuadrantLoopOut::intFromHexString;
};

TEST_F(LoopOutputs, PatternTextsAreReadAsHexadecimal)
{
    struct SCase
    {
        const char* text;
        unsigned int pattern;
    };
    // The 0x prefix is optional, in either case, and leading blanks are skipped. Reading stops at
    // the first character that is no hex digit, so "ff and more" gives 255, and a text without any
    // digit gives 0 instead of an exception. "10" is 16, even without the prefix.
    for (const SCase& c : {SCase{"FF", 255}, SCase{"0xff", 255}, SCase{"ff and more", 255},
                           SCase{"  0X1f", 31}, SCase{"zz", 0}, SCase{"", 0}, SCase{"10", 16}}) {
        EXPECT_EQ(c.pattern, CHexPatterns::intFromHexString(c.text)) << c.text;
    }
}

TEST_F(LoopOutputs, BoundObjectsComeFromTheirOwnNameServers)
{
    // An analog input where an analog output belongs, and so on: the text
    // names the key and the object, and what the object is instead.
    struct SCase
    {
        // Wraps the construction, since the exception comes out of the constructor and has to be
        // caught by messageOf.
        std::function<void()> make;
        std::string message;
    };
    // The Channel is valid here, so the message must be about the device.
    const std::string twoQuadrantOnAnAnalogDevice =
        "<DigitalOut Device=\"AODev\" Negative=\"1\" Positive=\"2\"/><Channel>Heater</Channel>";
    const std::vector<SCase> cases = {
        {[&] { Orx::CAnalogChannelLoopOut(tree("<Channel>Temp</Channel>")); },
         "Key Channel names Temp, which is an analog input channel, not an analog output channel"},
        {[&] { Orx::CDigitalChannelLoopOut(tree("<Channel>Heater</Channel>")); },
         "Key Channel names Heater, which is an analog output channel, not a digital output "
         "channel"},
        {[&] { Orx::CPWMLoopOut(tree("<Channel>Temp</Channel>")); },
         "Key Channel names Temp, which is an analog input channel, not a digital output channel"},
        {[&] { Orx::CPumpLoopOut(tree("<Pump>PumpDrive</Pump>")); },
         "Key Pump names PumpDrive, which is an axis, not a pump"},
        {[&] { Orx::CPumpLoopOut(tree("<Pump>Nobody</Pump>")); },
         "Key Pump names Nobody, but no object of that name exists"},
        {[&] { Orx::CAnalogTwoQuadrantLoopOut(tree(twoQuadrantOnAnAnalogDevice)); },
         "Key DigitalOut.<xmlattr>.Device names AODev, which is an analog output device, not a "
         "digital output device"},
        {[&] {
             // The digital device and its patterns are right this time, which leaves the Channel
             // key as the cause.
             Orx::CPWMTwoQuadrantLoopOut(
                 tree(std::string(twoQuadrantKeys()) + "<Channel>Heater</Channel>"));
         },
         "Key Channel names Heater, which is an analog output channel, not a digital output "
         "channel"},
        {[&] {
             Orx::CAnalogTwoQuadrantLoopOut(
                 tree(std::string(twoQuadrantKeys()) + "<Channel>Nobody</Channel>"));
         },
         "Key Channel names Nobody, but no object of that name exists"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.message, OrxTest::messageOf<Orx::CConfigurationException>(c.make));
}

TEST_F(LoopOutputs, AnOutputWithoutChannelOrPumpRefusesWithoutTouchingAnything)
{
    // These outputs were never bound to anything, which gives a null pointer exception. An output
    // whose channel was released later gives a device access exception, as the next test shows.
    Orx::CAnalogChannelLoopOut analog;
    Orx::CDigitalChannelLoopOut digital;
    Orx::CPWMLoopOut pwmOutput;
    Orx::CPumpLoopOut pumpOutput(nullptr);
    EXPECT_THROW(analog.writeOutputValue(1.0), Orx::CNullPointerException);
    EXPECT_THROW(digital.writeOutputValue(1.0), Orx::CNullPointerException);
    EXPECT_THROW(pwmOutput.writeOutputValue(1.0), Orx::CNullPointerException);
    EXPECT_THROW(pwmOutput.init(), Orx::CNullPointerException);
    EXPECT_THROW(pumpOutput.writeOutputValue(1.0), Orx::CNullPointerException);
    // The same output works as soon as it has a channel. The single journal entry below also shows
    // that the refused write was not kept and sent later.
    analog.setAnalogOutputChannel(heater.get());
    analog.writeOutputValue(1.0);
    EXPECT_EQ((Strings{"AODev writeOutput 0 1"}), journal("AODev"));
}

TEST_F(LoopOutputs, AnOutputForgetsAChannelThatIsReleased)
{
    Orx::CAnalogChannelLoopOut analog(tree("<Channel>Heater</Channel>"));
    Orx::CDigitalChannelLoopOut digital(tree("<Channel>Switch</Channel>"));
    Orx::CPWMLoopOut pwmOutput(tree("<Channel>Pwm</Channel>"));
    Orx::CAnalogTwoQuadrantLoopOut twoQuadrant(
        tree(std::string(twoQuadrantKeys()) + "<Channel>Heater</Channel>"));
    // The outputs were bound while the channels lived and now outlast them. They have to notice
    // the release, or the writes below would go through dangling pointers.
    heater.reset();
    switchChannel.reset();
    pwm.reset();
    EXPECT_THROW(analog.writeOutputValue(1.0), Orx::CDeviceAccessException);
    EXPECT_THROW(digital.writeOutputValue(1.0), Orx::CDeviceAccessException);
    EXPECT_THROW(pwmOutput.writeOutputValue(1.0), Orx::CDeviceAccessException);
    EXPECT_THROW(pwmOutput.init(), Orx::CDeviceAccessException);
    EXPECT_THROW(twoQuadrant.writeOutputValue(1.0), Orx::CDeviceAccessException);
    // EXPECT_THROW checks the type but gives no access to the exception, so the error code needs a
    // catch of its own. That the call throws at all is already checked above.
    try {
        analog.writeOutputValue(1.0);
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(19, e.getErrorCode());
    }
    // Neither the plain analog output nor the two-quadrant one got a value through to the device
    // after the release.
    EXPECT_TRUE(journal("AODev").empty());
}

} // namespace
