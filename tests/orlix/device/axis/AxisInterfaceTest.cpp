// Tests of the shared axis behaviour on the fake driver: configuration keys
// and their defaults, limits under polarity and offset, the 64-bit counter,
// moves to the limits and their velocity check, and refused bad input.
#include "orlix/device/axis/IAxisInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface_p.h"
#include "orlix/device/axis/VelocityOutOfRangeException.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using boost::property_tree::ptree;
using Orx::IAxisInterface;
using OrxTest::CAxisCommand;
using OrxTest::CFakeAxis;

// Largest value of the signed 32-bit position counter; a double holds it exactly.
constexpr double kInt32Max = 2147483647.0;

// Builds a configuration entry as it would come from XML. A dot in a key opens a nested level, and
// a key given twice keeps the later value, since put overwrites.
ptree entryOf(std::initializer_list<std::pair<const char*, std::string>> keys)
{
    ptree entry;
    for (const auto& key : keys)
        entry.put(key.first, key.second);
    return entry;
}

TEST(AxisInterfaceTest, DefaultsOfAnEmptyEntry)
{
    CFakeAxis axis("Axis1");
    axis.setProperties(ptree());
    const Orx::CAxisSiUnits* units = axis.readSiUnits();
    EXPECT_DOUBLE_EQ(axis.revolutionsPerMeter(), 1000.0);
    // 1000 revolutions per metre are one per millimetre, so a millimetre has 2048 counts and the
    // default limit is the end of the counter divided by 2048.
    EXPECT_DOUBLE_EQ(axis.maxPosition(), kInt32Max / 2048.0);
    EXPECT_DOUBLE_EQ(axis.minPosition(), 0.0);
    // 1 mm/s is one revolution per second or 60 rpm, and at 1000 units per rpm that makes 60000
    // device units.
    EXPECT_DOUBLE_EQ(axis.maxVelocity(), kInt32Max / 60000.0);
    // One unit per revolution per square second and one revolution per millimetre leave the number
    // unchanged.
    EXPECT_DOUBLE_EQ(axis.maxAcceleration(), kInt32Max);
    EXPECT_DOUBLE_EQ(axis.quickStopDeceleration(), kInt32Max);
    EXPECT_DOUBLE_EQ(units->devPosUnitsPerRevolution(), 2048.0);
    EXPECT_DOUBLE_EQ(units->devVelocityUnitsPerRPM(), 1000.0);
    EXPECT_DOUBLE_EQ(units->devAccelUnitsPerRevPerSquareSecond(), 1.0);
    EXPECT_FALSE(axis.isPositionReferencedToHome());
    EXPECT_EQ(axis.axisFlags().value(), 0u);
    EXPECT_DOUBLE_EQ(axis.toDevicePosition(1.0), 2048.0);
    EXPECT_DOUBLE_EQ(axis.toDeviceVelocity(1.0), 60000.0);
    EXPECT_DOUBLE_EQ(axis.adjustSiAcceleration(1.0), 1.0);
}

TEST(AxisInterfaceTest, ConfiguredKeys)
{
    CFakeAxis axis("Axis1");
    // Gives both ways of stating the velocity unit. VelocityUnitsPerRPM wins with 10; the other
    // two keys alone would give 6000 / 60 = 100.
    axis.setProperties(entryOf({{"RevolutionsPerMeter", "500"},
                                {"MaxPosition", "20480"},
                                {"MinPosition", "-1024"},
                                {"MaxVelocity", "120000"},
                                {"MaxAcceleration", "500"},
                                {"PositionUnitsPerRevolution", "4096"},
                                {"AccelerationUnitsPerRPSperS", "2"},
                                {"VelocityUnitsPerRPM", "10"},
                                {"VelocityUnitsPerRevolution", "6000"},
                                {"TimeUnitsPerMinute", "60"}}));
    const Orx::CAxisSiUnits* units = axis.readSiUnits();
    // 500 rev/m: 1 mm = 0.5 rev = 2048 counts.
    EXPECT_DOUBLE_EQ(axis.maxPosition(), 10.0);
    // -1024 counts at 2048 per millimetre.
    EXPECT_DOUBLE_EQ(axis.minPosition(), -0.5);
    EXPECT_DOUBLE_EQ(units->devVelocityUnitsPerRPM(), 10.0);
    // 120000 units at 10 per rpm: 12000 rpm = 200 rev/s = 400 mm/s.
    EXPECT_DOUBLE_EQ(axis.maxVelocity(), 400.0);
    // QuickStopDeceleration follows the maximum acceleration just read.
    EXPECT_DOUBLE_EQ(axis.quickStopDeceleration(), 500.0);
    // The 500 mm/s² above follows from this factor: 500 units at 2 per rev/s² are 250 rev/s², and
    // a revolution is 2 mm here.
    EXPECT_DOUBLE_EQ(units->devAccelUnitsPerRevPerSquareSecond(), 2.0);
}

TEST(AxisInterfaceTest, VelocityUnitsPerRevolutionOnlyWithoutVelocityUnitsPerRpm)
{
    CFakeAxis axis("Axis1");
    axis.setProperties(
        entryOf({{"VelocityUnitsPerRevolution", "6000"}, {"TimeUnitsPerMinute", "60"}}));
    // 6000 units per revolution divided by 60 time units per minute.
    EXPECT_DOUBLE_EQ(axis.readSiUnits()->devVelocityUnitsPerRPM(), 100.0);
}

TEST(AxisInterfaceTest, ValuesThatDoNotParseTakeTheirDefaults)
{
    CFakeAxis axis("Axis1");
    // None of these texts fits the type of its key: a sign where none is allowed, words, a
    // position above 2147483647, and 2^32, which is one more than an unsigned 32-bit value holds.
    // Each key falls back to its default on its own, without an exception; in particular, -5 must
    // not wrap into a huge velocity.
    axis.setProperties(entryOf({{"MaxVelocity", "-5"},
                                {"MaxAcceleration", "fast"},
                                {"MaxPosition", "3000000000"},
                                {"PositionUnitsPerRevolution", "many"},
                                {"QuickStopDeceleration", "4294967296"}}));
    EXPECT_DOUBLE_EQ(axis.maxVelocity(), kInt32Max / 60000.0);
    EXPECT_DOUBLE_EQ(axis.maxAcceleration(), kInt32Max);
    EXPECT_DOUBLE_EQ(axis.quickStopDeceleration(), kInt32Max);
    EXPECT_DOUBLE_EQ(axis.maxPosition(), kInt32Max / 2048.0);
    EXPECT_DOUBLE_EQ(axis.readSiUnits()->devPosUnitsPerRevolution(), 2048.0);
}

TEST(AxisInterfaceTest, AbsoluteEncoderFlag)
{
    for (const char* text : {"true", "1"}) {
        CFakeAxis axis("Axis1");
        // Boost keeps the attributes of an XML element under a child node named <xmlattr>.
        axis.setProperties(entryOf({{"AxisFlags.<xmlattr>.AbsoluteEncoder", text}}));
        EXPECT_TRUE(axis.isPositionReferencedToHome()) << text;
        // The encoder flag is bit 1, hence the value 2.
        EXPECT_EQ(axis.axisFlags().value(), 2u) << text;
        // A new configuration has to be able to clear the flag again, so flags are replaced and
        // not merely added.
        axis.setProperties(entryOf({{"AxisFlags.<xmlattr>.AbsoluteEncoder", "0"}}));
        EXPECT_FALSE(axis.isPositionReferencedToHome()) << text;
    }
}

// Limits configured in counts map back to themselves for either polarity
// and any offset.
TEST(AxisInterfaceTest, LimitsMapBackUnderPolarityAndOffset)
{
    // Polarity -1 turns the order round in the drive: with offset 100 the limits 2048 and 20480
    // become -1948 and -20380 counts. The minimum seen by the client must still be the smaller
    // position.
    const struct
    {
        int polarity;
        int offset;
    } cases[] = {{1, 0}, {1, 100}, {-1, 0}, {-1, 100}, {-1, -100}, {1, -100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "polarity " << c.polarity << " offset " << c.offset);
        CFakeAxis axis("Axis1");
        axis.setProperties(entryOf({{"MaxPosition", "20480"},
                                    {"MinPosition", "2048"},
                                    {"PositionPolarity", std::to_string(c.polarity)},
                                    {"PositionOffset", std::to_string(c.offset)}}));
        EXPECT_DOUBLE_EQ(axis.maxPosition(), 10.0);
        EXPECT_DOUBLE_EQ(axis.minPosition(), 1.0);
        EXPECT_DOUBLE_EQ(axis.travelRange(), 9.0);
        // toDevicePosition = polarity × (counts − offset), its inverse toSiPosition.
        EXPECT_DOUBLE_EQ(axis.toDevicePosition(1.0), c.polarity * (2048.0 - c.offset));
        EXPECT_DOUBLE_EQ(axis.toSiPosition(axis.toDevicePosition(1.0)), 1.0);
        // Velocity takes the sign from the polarity but ignores the offset, which shifts positions
        // only.
        EXPECT_DOUBLE_EQ(axis.toDeviceVelocity(1.0), c.polarity * 60000.0);
        EXPECT_DOUBLE_EQ(axis.toSiVelocity(c.polarity * 60000.0), 1.0);
    }
}

TEST(AxisInterfaceTest, DevicePositionsRoundToWholeCounts)
{
    CFakeAxis axis("Axis1");
    // 0.25 counts rounds down, 0.5 up, -0.5 up (floor(x + 0.5)).
    EXPECT_DOUBLE_EQ(axis.toDevicePosition(0.25 / 2048.0), 0.0);
    EXPECT_DOUBLE_EQ(axis.toDevicePosition(0.5 / 2048.0), 1.0);
    EXPECT_DOUBLE_EQ(axis.toDevicePosition(-0.5 / 2048.0), 0.0);
    // 1.00001 × 60000 = 60000.6 device units, rounded to 60001 and converted back.
    EXPECT_DOUBLE_EQ(axis.adjustSiVelocity(1.00001), 60001.0 / 60000.0);
}

TEST(AxisInterfaceTest, TravelRangeSetInClientUnits)
{
    CFakeAxis axis("Axis1");
    axis.setProperties(entryOf({{"PositionPolarity", "-1"}, {"PositionOffset", "100"}}));
    // The limits are given in millimetres as the client sees them and go through polarity and
    // offset like any position. Reading them back has to undo both, without swapping minimum and
    // maximum.
    axis.setTravelRange(1.0, 10.0);
    EXPECT_DOUBLE_EQ(axis.minPosition(), 1.0);
    EXPECT_DOUBLE_EQ(axis.maxPosition(), 10.0);
    EXPECT_DOUBLE_EQ(axis.travelRange(), 9.0);
}

TEST(AxisInterfaceTest, PositionsBeyondTheCounterAreRefused)
{
    CFakeAxis axis("Axis1");
    // Sets a known range first, so that the check below can tell whether the refused call changed
    // it.
    axis.setTravelRange(1.0, 10.0);
    // 2e6 mm are 4.1e9 counts.
    EXPECT_THROW(axis.setTravelRange(1.0, 2e6), Orx::COutOfRangeException);
    EXPECT_THROW(axis.toDevicePosition(-2e6), Orx::COutOfRangeException);
    // Comparisons with NaN are false, so a range check that looks for values too small or too
    // large would let it through.
    EXPECT_THROW(axis.toDevicePosition(std::numeric_limits<double>::quiet_NaN()),
                 Orx::COutOfRangeException);
    EXPECT_THROW(axis.moveToPos(2e6, 1.0), Orx::COutOfRangeException);
    // Refused calls leave the range as it was, and the move was refused before a command reached
    // the drive.
    EXPECT_DOUBLE_EQ(axis.maxPosition(), 10.0);
    EXPECT_TRUE(axis.commands().empty());
}

TEST(AxisInterfaceTest, BadConfigurationIsRefusedNamingTheKey)
{
    // Unlike text that does not parse, these values parse but make no sense, and they are refused
    // instead of replaced by a default. The last one fails through the polarity of -1 added below:
    // negated, -2147483648 becomes 2147483648, one more than the counter holds.
    const struct
    {
        const char* key;
        const char* value;
    } cases[] = {
        {"PositionPolarity", "2"},
        {"PositionPolarity", "0"},
        {"RevolutionsPerMeter", "0"},
        {"RevolutionsPerMeter", "-1000"},
        {"PositionUnitsPerRevolution", "0"},
        {"AccelerationUnitsPerRPSperS", "-2"},
        {"VelocityUnitsPerRPM", "0"},
        {"VelocityUnitsPerRevolution", "-1"},
        {"TimeUnitsPerMinute", "0"},
        {"MinPosition", "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        CFakeAxis axis("Axis1");
        // A refused entry changes nothing.
        axis.setProperties(entryOf({{"MaxPosition", "20480"}}));
        // The added polarity of -1 would show if settings were applied before all of them were
        // checked: 1 mm would then give -2048 counts instead of 2048.
        ptree entry = entryOf({{c.key, c.value}, {"PositionPolarity", "-1"}});
        // In the polarity cases the entry above overwrote the value under test with -1, so it is
        // put back.
        if (std::string(c.key) == "PositionPolarity")
            entry.put(c.key, c.value);
        try {
            axis.setProperties(entry);
            ADD_FAILURE() << "accepted";
        } catch (const Orx::CConfigurationException& e) {
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
        // The limit is absent from the refused entry, so a partly applied configuration would have
        // reset it to the default.
        EXPECT_DOUBLE_EQ(axis.maxPosition(), 10.0);
        EXPECT_DOUBLE_EQ(axis.toDevicePosition(1.0), 2048.0);
    }
}

TEST(AxisInterfaceTest, ConfiguredLimitThatOverflowsWithTheOffsetIsRefused)
{
    CFakeAxis axis("Axis1");
    // Subtracting the offset gives 2147483647 + 100 counts, beyond the end of the counter. A limit
    // that was configured explicitly is refused rather than cut.
    EXPECT_THROW(axis.setProperties(entryOf({{"MaxPosition", "2147483647"},
                                             {"PositionOffset", "-100"}})),
                 Orx::CConfigurationException);
    // The default limit means "no limit" and stays at the counter's end.
    axis.setProperties(entryOf({{"PositionOffset", "-100"}}));
    // The drive counter ends at 2147483647, and adding the offset of -100 on the way back gives
    // the client limit.
    EXPECT_DOUBLE_EQ(axis.maxPosition(), (kInt32Max - 100.0) / 2048.0);
}

// The converter exists from construction and survives reconfiguration, so
// pumps may keep its address.
TEST(AxisInterfaceTest, ConverterIsUpdatedInPlace)
{
    CFakeAxis axis("Axis1");
    Orx::CAxisSiUnits* before = axis.siUnits();
    // A unit other than the default, so that the reset by setProperties can be seen at the end.
    before->setPositionUnit(Orx::SiUnits::CUnit(0, 254, 1));
    axis.setProperties(entryOf({{"PositionUnitsPerRevolution", "1000"}}));
    EXPECT_EQ(axis.siUnits(), before);
    EXPECT_EQ(axis.readSiUnits(), before);
    EXPECT_DOUBLE_EQ(before->devPosUnitsPerRevolution(), 1000.0);
    // Configuration sets the millimetre again.
    EXPECT_EQ(before->positionUnit(), Orx::SiUnits::CUnit(-3, 1, 1));
}

TEST(AxisInterfaceTest, PositionCounterUnwrapsThe32BitDriveCounter)
{
    CFakeAxis axis("Axis1");
    // The readings build on each other: the 64-bit value moves by the 32-bit difference between
    // one reading and the next, so the order of the steps below must be kept.
    axis.setRawCounter(2147483647);
    EXPECT_EQ(axis.readPositionCounter(), 2147483647LL);
    axis.setRawCounter(std::numeric_limits<std::int32_t>::min());
    // From the largest to the smallest 32-bit value is one step forward, so the count goes on to
    // 2147483648 instead of jumping below zero.
    EXPECT_EQ(axis.readPositionCounter(), 2147483648LL);
    axis.setRawCounter(std::numeric_limits<std::int32_t>::min() + 10);
    EXPECT_EQ(axis.readPositionCounter(), 2147483658LL);
    // Counting down again passes back through the wrap.
    axis.setRawCounter(2147483600);
    EXPECT_EQ(axis.readPositionCounter(), 2147483600LL);
    // 696 steps forward through the wrap again.
    axis.setRawCounter(-2147483000);
    // -2147483000 stands for 2^32 - 2147483000 = 2147484296 once the wrap is counted.
    EXPECT_EQ(axis.readPositionCounter(), 2147484296LL);
    // The position is computed from the unwrapped counter, so it keeps rising past the 32-bit
    // limit.
    EXPECT_DOUBLE_EQ(axis.actualPosition(), 2147484296.0 / 2048.0);
}

TEST(AxisInterfaceTest, PositionCounterBelowZero)
{
    CFakeAxis axis("Axis1");
    // A negative first reading is a true position below zero and must not be taken for a wrap.
    axis.setRawCounter(-2048);
    EXPECT_EQ(axis.readPositionCounter(), -2048LL);
    EXPECT_DOUBLE_EQ(axis.actualPosition(), -1.0);
}

class MoveToLimitTest : public ::testing::Test
{
protected:
    // Relies on the default factors of 60000 device units per mm/s and 2048 counts per millimetre.
    void SetUp() override
    {
        // 1 mm/s maximum velocity, travel 1 mm to 10 mm.
        axis.setProperties(entryOf(
            {{"MaxVelocity", "60000"}, {"MaxPosition", "20480"}, {"MinPosition", "2048"}}));
    }

    // The name appears in the exception and log texts that the tests below expect.
    CFakeAxis axis{"LimitAxis"};
};

TEST_F(MoveToLimitTest, DirectionChoosesTheLimit)
{
    // The sign of the velocity chooses the limit and its magnitude becomes the speed of the move.
    // Zero counts as not positive and so aims at the lower limit.
    const struct
    {
        double velocity;
        double target;
        double speed;
    } cases[] = {
        {0.5, 10.0, 0.5}, {-0.5, 1.0, 0.5}, {0.0, 1.0, 0.0}, {1.0, 10.0, 1.0}, {-1.0, 1.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.velocity);
        axis.moveToLimit(c.velocity);
        const CAxisCommand move = axis.lastCommand();
        EXPECT_EQ(move.kind, CAxisCommand::MOVE_TO_POSITION);
        EXPECT_DOUBLE_EQ(move.value, c.target);
        EXPECT_DOUBLE_EQ(move.velocity, c.speed);
        // Finding the limit and starting the move have to happen under one lock of the device.
        EXPECT_TRUE(move.underDeviceLock);
    }
    // The last case went to the lower limit. The fake reaches a target at once unless it is told
    // to follow the clock.
    EXPECT_DOUBLE_EQ(axis.actualPosition(), 1.0);
}

TEST_F(MoveToLimitTest, RelativeToleranceOnBothBounds)
{
    // The tolerance is 1e-5 relative to the maximum of 1 mm/s: 1.000009 is accepted in both
    // directions, while 1.00002 is refused in the next test.
    axis.moveToLimit(1.0 + 0.9e-5);
    axis.moveToLimit(-1.0 - 0.9e-5);
    EXPECT_EQ(axis.commands().size(), 2u);
}

TEST_F(MoveToLimitTest, VelocityBeyondTheToleranceIsRefusedBeforeAnyMove)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        axis.moveToLimit(1.5);
        FAIL() << "accepted";
    } catch (const Orx::CVelocityOutOfRangeException& e) {
        const Orx::COutOfRangeException& base = e;
        // The valid range is symmetric, from minus to plus the maximum velocity, since the sign
        // only gives the direction.
        EXPECT_DOUBLE_EQ(base.minimum(), -1.0);
        EXPECT_DOUBLE_EQ(base.value(), 1.5);
        EXPECT_DOUBLE_EQ(base.maximum(), 1.0);
        // Only the start of the text is compared, so further details may follow it.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot move LimitAxis due velocity out of range.", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(log.count("Exception COutOfRangeException thrown - value 1.5 out of range [-1 - 1] "
                        "- Cannot move LimitAxis due velocity out of range."),
              1);
    // Twice the tolerance. Catching it as std::range_error shows that callers who know only the
    // standard types can handle the exception too.
    EXPECT_THROW(axis.moveToLimit(-1.0 - 2e-5), std::range_error);
    EXPECT_THROW(axis.moveToLimit(std::numeric_limits<double>::quiet_NaN()),
                 Orx::COutOfRangeException);
    // A tolerance scaled by the value itself would be infinite here and accept anything, so
    // infinity needs its own check.
    EXPECT_THROW(axis.moveToLimit(std::numeric_limits<double>::infinity()),
                 Orx::COutOfRangeException);
    EXPECT_TRUE(axis.commands().empty());
}

TEST(AxisInterfaceTest, VelocityExceptionDefaultText)
{
    // An empty text is replaced by a default one; a text that is given comes first in the message.
    const Orx::CVelocityOutOfRangeException e(0.0, 5.0, 1.0, "");
    EXPECT_EQ(std::string(e.what()).rfind("Velocity out of range", 0), 0u) << e.what();
    const Orx::CVelocityOutOfRangeException f(0.0, 5.0, 1.0, "Too fast.");
    EXPECT_EQ(std::string(f.what()).rfind("Too fast.", 0), 0u) << f.what();
}

TEST(AxisInterfaceTest, RestorePositionCounterIsNotSupportedByTheBase)
{
    CFakeAxis axis("Axis7");
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        // The base class has no way to set a drive's counter, so it throws and names the axis
        // instead of ignoring the call.
        axis.restorePositionCounter(42);
        FAIL() << "accepted";
    } catch (const Orx::CUnsupportedOperation& e) {
        EXPECT_STREQ(e.what(), "Axis7 does not support position counter recovery");
    }
    EXPECT_EQ(log.count("Exception CUnsupportedOperation thrown: Axis7 does not support position "
                        "counter recovery"),
              1);
}

TEST(AxisInterfaceTest, MotionProfileAndQuickStop)
{
    CFakeAxis axis("Axis1");
    axis.setProperties(entryOf({{"MaxAcceleration", "300"}, {"QuickStopDeceleration", "7"}}));
    // With the default factors the device unit equals mm/s², so 2.7 and 5.2 are stored as 2 and 5.
    axis.setMotionProfile(2.7, 5.2);
    // Stored truncated toward zero in device units.
    EXPECT_DOUBLE_EQ(axis.acceleration(), 2.0);
    EXPECT_DOUBLE_EQ(axis.deceleration(), 5.0);
    EXPECT_THROW(axis.setMotionProfile(-1.0, 1.0), Orx::COutOfRangeException);
    // Far above the configured maximum of 300 and also beyond an unsigned 32-bit value.
    EXPECT_THROW(axis.setMotionProfile(1.0, 1e10), Orx::COutOfRangeException);
    // Neither refused call changed the stored profile.
    EXPECT_DOUBLE_EQ(axis.acceleration(), 2.0);

    // Puts the maximum acceleration of 300 into both halves of the motion profile and stops once.
    // The configured quick stop value of 7 is kept but does not go into the profile.
    axis.stopQuickly();
    EXPECT_DOUBLE_EQ(axis.acceleration(), 300.0);
    EXPECT_DOUBLE_EQ(axis.deceleration(), 300.0);
    EXPECT_EQ(axis.stopCount(), 1);
    EXPECT_DOUBLE_EQ(axis.quickStopDeceleration(), 7.0);
}

TEST(AxisInterfaceTest, MinimumsComeFromTheDriver)
{
    CFakeAxis axis("Axis1");
    // The driver states its minimums in device units: 600 / 60000 gives 0.01 mm/s, and 3 units of
    // acceleration stay 3.
    axis.privatePart()->minAbsoluteVelocity = 600;
    axis.privatePart()->minAcceleration = 3;
    EXPECT_DOUBLE_EQ(axis.minAbsoluteVelocity(), 0.01);
    EXPECT_DOUBLE_EQ(axis.minAcceleration(), 3.0);
}

TEST(AxisInterfaceTest, NameServerHoldsTheAxisForItsLifetime)
{
    // The name server is shared by the whole program, so counts are compared with the number found
    // at the start and not with zero.
    const auto before = IAxisInterface::NameServer.count();
    {
        CFakeAxis axis("NamedAxis");
        EXPECT_EQ(IAxisInterface::NameServer.lookup("NamedAxis"), &axis);
        // A second axis with the name is not built, and the first stays.
        EXPECT_THROW(CFakeAxis("NamedAxis"), Orx::CConfigurationException);
        // The failed construction cleans up after itself, and that must not remove the entry of
        // the first axis under the same name.
        EXPECT_EQ(IAxisInterface::NameServer.lookup("NamedAxis"), &axis);
        EXPECT_EQ(IAxisInterface::NameServer.count(), before + 1);
    }
    EXPECT_FALSE(IAxisInterface::NameServer.isRegistered("NamedAxis"));
    EXPECT_EQ(IAxisInterface::NameServer.count(), before);
}

TEST(AxisInterfaceTest, FakeMovesAlongTheClockAtTheCommandedVelocity)
{
    CFakeAxis axis("ClockedAxis");
    // Makes the fake compute its position from the elapsed time instead of jumping to the target.
    axis.setMotion(CFakeAxis::CLOCKED);
    // 1 mm at 1 mm/s takes a second.
    axis.moveToPos(1.0, 1.0);
    // Read right after the start, while most of the second is still to come.
    EXPECT_FALSE(axis.isTargetPosReached());
    EXPECT_NEAR(axis.actualVelocity(), 1.0, 1e-9);
    EXPECT_TRUE(OrxTest::waitFor([&] { return axis.isTargetPosReached(); }));
    EXPECT_DOUBLE_EQ(axis.actualPosition(), 1.0);
    EXPECT_DOUBLE_EQ(axis.actualVelocity(), 0.0);
    // A direct moveToPos does not take the device lock, in contrast to moveToLimit above.
    EXPECT_FALSE(axis.commands().back().underDeviceLock);
}

} // namespace
