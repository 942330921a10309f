// The CiA 434 syringe pumps of both firmware generations, their I/O devices
// and their valve, against pump twins on the simulated CAN bus: connect,
// dosing directions and units, the refusals that keep bad values off the
// bus, the state sequences, and the valve's 1-based positions.
#include "orlix/common/Exceptions.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/device/pump/SyringeLevelOutOfRangeException.h"
#include "orlix/driver/canopen/Pump/DS434PumpIo.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump.h"
#include "orlix/driver/canopen/Pump/DS434SyringePumpV0.h"
#include "orlix/driver/canopen/valve/DS434Valve.h"
#include "tests/orlix/driver/canopen/ProcessIoNetwork.h"
#include "tests/support/parlo/TestPumpSlave.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace DS434PumpDriversTests {

using OrxTest::messageOf;
using ParloTest::CTestPumpSlave;
using ParloTest::localValue;
using ParloTest::setLocalValue;
using Orx::SiUnits::CUnit;

namespace {

constexpr unsigned char PUMP = 30, OLD_PUMP = 31;

// Gives 0 when nothing is thrown. Flow, level and range errors are other types and pass through,
// so they are tested with EXPECT_THROW.
int codeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Orx::CDeviceAccessException& e) {
        return static_cast<int>(e.getErrorCode());
    }
    return 0;
}

std::uint32_t canopenUnit(const CUnit& unit, CUnit::eUnitType type)
{
    return unit.toCANopenUnit(type).value();
}

// A pump that counts in µl and µl/min, with a 2 ml/mm syringe of 10 ml.
void preparePump(CTestPumpSlave& twin)
{
    // The ASSERT macros return from the function they stand in, which is why this helper has to be
    // void.
    twin.init();
    ASSERT_TRUE(setLocalValue(twin, 0x6043, 0, canopenUnit(CUnit(-6, 68, 1), CUnit::BASE_UNIT)));
    ASSERT_TRUE(setLocalValue(twin, 0x6041, 0, canopenUnit(CUnit(-6, 68, 60), CUnit::DERIVED_UNIT)));
    ASSERT_TRUE(setLocalValue(twin, 0x6033, 0, canopenUnit(CUnit(-6, 68, 1), CUnit::DERIVED_UNIT)));
    ASSERT_TRUE(setLocalValue(twin, 0x6035, 0, canopenUnit(CUnit(-6, 68, 1), CUnit::DERIVED_UNIT)));
    // 2 / 1 is 2 ml per mm; over the travel of 5000 µm this gives 10 ml, the 10000 µl in the next
    // two objects. Changing one of these numbers means changing the others.
    ASSERT_TRUE(setLocalValue(twin, 0x6023, 1, 2));
    ASSERT_TRUE(setLocalValue(twin, 0x6023, 2, 1));
    ASSERT_TRUE(setLocalValue(twin, 0x6028, 0, 10000));
    ASSERT_TRUE(setLocalValue(twin, 0x602A, 0, 10000));
    // The flow limits are per minute: 60000 µl/min is 1000 µl/s, and the 6 below is 0.1 µl/s.
    ASSERT_TRUE(setLocalValue(twin, 0x6029, 0, 60000));
    ASSERT_TRUE(setLocalValue(twin, 0x2043, 0, 6));
    ASSERT_TRUE(setLocalValue(twin, 0x2041, 0, 5000));
    ASSERT_TRUE(setLocalValue(twin, 0x2042, 0, 10));
    ASSERT_TRUE(setLocalValue(twin, 0x6026, 0, 5000));
}

// The extra text goes inside the Device element, which is how a test adds a valve or acceleration
// limits.
std::string pumpXml(const std::string& name, const std::string& type, const std::string& nodeType, int node,
                    const std::string& extra = "")
{
    return "<Device Name=\"" + name + "\"><Type>" + type + "</Type><Bus>CAN1</Bus><CANopenDevice>" + nodeType +
           "</CANopenDevice><NodeId>" + std::to_string(node) + "</NodeId>" + extra + "</Device>";
}

// The number of positions is text, so that a test can pass a value the driver must refuse.
std::string valveXml(const std::string& name, const std::string& pump, const std::string& positions = "2")
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CDS434Valve</Type><PumpDevice>" + pump +
           "</PumpDevice><NumberOfValvePositions>" + positions +
           "</NumberOfValvePositions><InputPositionIndex>1</InputPositionIndex>"
           "<OutputPositionIndex>0</OutputPositionIndex></Device>";
}

class DS434PumpTest : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    // The twin is filled and its PDO mapped before configure, because the driver reads units,
    // limits and syringe data while it connects.
    void SetUp() override
    {
        twin = &addNode<CTestPumpSlave>(PUMP, false);
        preparePump(*twin);
        ASSERT_EQ(0, twin->mapTxPdo(1, {{0x2044, 0}}));
        // Pump and valve name each other, and the valve stands first in the XML. This works
        // because the valve looks for its pump only at connect, when both exist.
        configure(valveXml("Valve", "Pump") + pumpXml("Pump", "Orx::CDS434SyringePump",
                                                       "Zub::DS434Pump::CSyringePumpDevice", PUMP,
                                                       "<Valve>Valve</Valve>"));
        // Drops the commands that connecting caused, so commands() lists only those of the test
        // itself.
        twin->clearRecords();
    }
    static Orx::CDS434SyringePump* pump() { return device<Orx::CDS434SyringePump>("Pump"); }
    static Orx::CDS434Valve* valve() { return device<Orx::CDS434Valve>("Valve"); }
    // Keeps the low byte of each command word that the twin executed, so differences in the upper
    // byte do not matter. In these tests 0x40 is a dose, 0x41 a continuous flow and 0x42 a stop.
    std::vector<unsigned short> commands()
    {
        std::vector<unsigned short> low;
        for (unsigned short command : twin->executed())
            low.push_back(command & 0xFF);
        return low;
    }

    CTestPumpSlave* twin = nullptr;
};

} // namespace

TEST_F(DS434PumpTest, ConnectReadsUnitsLimitsAndSyringeAndEndsEnabled)
{
    ASSERT_NE(pump(), nullptr);
    EXPECT_TRUE(pump()->isEnabled()) << "FSA state 8";
    EXPECT_EQ(CUnit(-6, 68, 1), pump()->siUnits()->volumeUnit()) << "µl after setProperties";
    EXPECT_EQ(CUnit(-6, 68, 1), pump()->siUnits()->flowUnit()) << "µl/s";
    // Callers get flows per second while the device counts per minute: 60000 / 60 = 1000 and 6 /
    // 60 = 0.1.
    EXPECT_DOUBLE_EQ(1000.0, pump()->maximumFlow()) << "60000 µl/min";
    EXPECT_DOUBLE_EQ(0.1, pump()->minimumFlow());
    EXPECT_DOUBLE_EQ(5000.0, pump()->maximumFlowAcceleration());
    EXPECT_DOUBLE_EQ(5.0, pump()->travelRange_mm()) << "5000 µm";
    EXPECT_DOUBLE_EQ(2.0, pump()->syringe()->milliLitersPerMillimeter()) << "the device's syringe";
    // At connect the driver also writes the units in which it will send doses: µl for volumes and
    // µl/min for flows. The flow values sent later rest on this.
    EXPECT_EQ(canopenUnit(CUnit(-6, 68, 1), CUnit::BASE_UNIT), localValue(*twin, 0x6051, 0));
    EXPECT_EQ(canopenUnit(CUnit(-6, 68, 60), CUnit::DERIVED_UNIT), localValue(*twin, 0x6053, 0));
    // -1 is the answer when the configuration sets no such property; an unknown property number
    // throws.
    EXPECT_EQ(-1.0, pump()->deviceProperty(0));
    EXPECT_THROW(pump()->deviceProperty(1), Orx::CPropertyException);
    EXPECT_EQ(pump(), valve()->pump()) << "the valve found its pump at connect";
}

TEST_F(DS434PumpTest, DispenseLowersAndAspirateRaisesTheDeviceCount)
{
    // Dispensing sends the volume with a minus sign. Both sides of the check are cut to 32 bits,
    // so -100 is compared as 0xFFFFFF9C whatever width localValue returns.
    pump()->dispense(100.0, 50.0);
    EXPECT_EQ(static_cast<std::uint32_t>(-100), static_cast<std::uint32_t>(localValue(*twin, 0x6050, 0)));
    // 50 x 60 = 3000. The direction lies only in the sign of the volume; the flow itself is
    // positive.
    EXPECT_EQ(3000u, localValue(*twin, 0x6052, 0)) << "50 µl/s in µl/min";
    EXPECT_TRUE(pump()->isPumping());
    EXPECT_DOUBLE_EQ(50.0, pump()->targetFlow());
    EXPECT_DOUBLE_EQ(50.0, pump()->actualFlow(Orx::eActualFlowMode(1)));
    pump()->stopPumping();
    EXPECT_FALSE(pump()->isPumping());
    EXPECT_EQ(0.0, pump()->actualFlow(Orx::eActualFlowMode(1))) << "0 when not pumping";
    pump()->aspirate(40.0, 25.0);
    EXPECT_EQ(40u, localValue(*twin, 0x6050, 0));
    EXPECT_EQ((std::vector<unsigned short>{0x40, 0x42, 0x40}), commands());
}

TEST_F(DS434PumpTest, DosesThatWouldNeverEndOrDoNotFitAreRefusedAndSendNothing)
{
    // The arguments are volume, then flow. A volume of 0 is no error: the call returns and sends
    // nothing.
    pump()->pumpVolume(0.0, 10.0);
    EXPECT_TRUE(commands().empty()) << "nothing to dose";
    // With a flow of 0 the dose would never finish, so it is refused rather than started.
    EXPECT_THROW(pump()->pumpVolume(10.0, 0.0), Orx::CFlowOutOfRangeException);
    EXPECT_THROW(pump()->setSyringeFillLevel(10.0, 0.0), Orx::CFlowOutOfRangeException);
    EXPECT_THROW(pump()->pumpVolume(10.0, std::numeric_limits<double>::quiet_NaN()), Orx::CFlowOutOfRangeException);
    // The exception tells which argument was wrong: a flow that is too large or not a number gives
    // the flow error, a volume that is too large or infinite gives the syringe level error.
    EXPECT_THROW(pump()->pumpVolume(10.0, 1e12), Orx::CFlowOutOfRangeException);
    EXPECT_THROW(pump()->pumpVolume(1e12, 10.0), Orx::CSyringeLevelOutOfRangeException);
    EXPECT_THROW(pump()->pumpVolume(std::numeric_limits<double>::infinity(), 10.0),
                 Orx::CSyringeLevelOutOfRangeException);
    EXPECT_TRUE(commands().empty());
    // Unlike pumpVolume, generateFlow accepts 0 and takes it as a request to stop.
    pump()->generateFlow(0.0);
    EXPECT_EQ((std::vector<unsigned short>{0x42}), commands()) << "flow 0 stops";
}

TEST_F(DS434PumpTest, ContinuousFlowDosesToEitherEndOfTheSyringe)
{
    // A negative flow fills the syringe and a positive one empties it. The target is an end
    // position, 10000 or 0, and not a volume to add; the flow is sent without its sign, 20 x 60 =
    // 1200.
    pump()->generateFlow(-20.0);
    EXPECT_EQ(10000u, localValue(*twin, 0x6050, 0)) << "to the full end";
    EXPECT_EQ(1200u, localValue(*twin, 0x6052, 0));
    // The driver keeps the sign that the device does not get, so targetFlow still tells the
    // direction.
    EXPECT_DOUBLE_EQ(-20.0, pump()->targetFlow());
    EXPECT_DOUBLE_EQ(0.0, pump()->targetVolume());
    pump()->generateFlow(20.0);
    EXPECT_EQ(0u, localValue(*twin, 0x6050, 0)) << "to the minimum volume";
    // The second flow replaces the first directly, with no stop command in between.
    EXPECT_EQ((std::vector<unsigned short>{0x41, 0x41}), commands());
}

TEST_F(DS434PumpTest, ASilentPumpFailsTheDoseAfterASecond)
{
    // The twin takes the command but never begins to dose, so the driver waits for a start that
    // does not come.
    twin->setNeverDoses(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1633, codeOf([] { pump()->dispense(10.0, 10.0); }));
    // Only the lower bound is checked, so a slow machine cannot fail the test. The steady clock is
    // not moved by changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_DOUBLE_EQ(0.0, pump()->targetFlow()) << "the target flow is kept only after success";
}

TEST_F(DS434PumpTest, ThePositionCounterIsRestoredOnlyWhileTheStopped)
{
    // The pump must not be moving for this, and it is enabled again afterwards.
    pump()->restorePositionCounter(1234);
    EXPECT_EQ(1234, pump()->readPositionCounter());
    EXPECT_TRUE(pump()->isEnabled());
    pump()->dispense(10.0, 10.0);
    // Refused while dosing, and the old count of 1234 stays. Accepting it would shift the position
    // under a running dose.
    EXPECT_EQ(517, codeOf([] { pump()->restorePositionCounter(5); }));
    EXPECT_EQ(1234, pump()->readPositionCounter());
    pump()->stopPumping();
    pump()->clearFault();
    EXPECT_TRUE(pump()->isEnabled()) << "no fault: nothing sent";
    pump()->disable();
    EXPECT_FALSE(pump()->isEnabled());
    pump()->enable();
    EXPECT_TRUE(pump()->isEnabled());
}

TEST_F(DS434PumpTest, TheRampIsWrittenInDeviceUnitsAndAQuickStopTakesTheSteepest)
{
    // Acceleration is written as given, 100 as 100, since this pump was set up to count it in µl;
    // the older firmware needs a division by 1000.
    pump()->setFlowProfile(100.0, 200.0);
    EXPECT_EQ(100u, localValue(*twin, 0x6032, 0));
    EXPECT_EQ(200u, localValue(*twin, 0x6034, 0));
    pump()->dispense(100.0, 50.0);
    // The quick stop overwrites both ramp objects, so the profile of 100 and 200 set above is no
    // longer in the device afterwards.
    pump()->stopPumpingQuickly();
    EXPECT_FALSE(pump()->isPumping());
    EXPECT_EQ(5000u, localValue(*twin, 0x6032, 0)) << "the device's maximum flow acceleration";
    EXPECT_EQ(5000u, localValue(*twin, 0x6034, 0));
}

TEST_F(DS434PumpTest, TheIoDevicesAreNamedAfterThePump)
{
    // The names are the pump's name plus a fixed ending, so renaming the pump in the configuration
    // renames its I/O devices too.
    auto* analog = Orx::IAnalogInInterface::NameServer.lookup("PumpAnalogIn");
    auto* inputs = Orx::IDigitalInInterface::NameServer.lookup("PumpDigitalIn");
    auto* outputs = Orx::IDigitalOutInterface::NameServer.lookup("PumpDigitalOut");
    ASSERT_NE(nullptr, analog);
    EXPECT_EQ(pump()->device(), analog->device());
    // The raw value is signed and unscaled, so -7 reads as -7.0. Only channels 0 and 1 exist, and
    // 2 is refused with a standard range_error.
    twin->setAnalogInput(1, -7);
    EXPECT_EQ(-7.0, analog->readInput(1));
    EXPECT_EQ("DS434 pump analog input channel index out of range",
              messageOf<std::range_error>([&] { analog->readInput(2); }));
    // 0x25 is bits 0, 2 and 5. Input 5 can be read, but the outputs below do check the range and
    // refuse channel 5.
    twin->setDigitalInputs(0x25);
    EXPECT_TRUE(inputs->isOn(5)) << "no range check on the inputs";
    // The mask names only bit 0, yet the value bits 1 and 2 are set: the mask decides what is
    // cleared, not what may be set.
    outputs->writeOutputs(0x1, 0x6);
    EXPECT_EQ(6u, twin->digitalOutputs());
    EXPECT_EQ("DS434 pump digital output channel index out of range",
              messageOf<std::range_error>([&] { outputs->isOn(5); }));
    EXPECT_EQ(0x2046, dynamic_cast<Orx::CDS434PumpAnalogIn*>(analog)->channelObjDicIndex(1).index());
}

TEST_F(DS434PumpTest, DigitalInputEventsReachOnlyTheThreeChannels)
{
    auto* inputs = Orx::IDigitalInInterface::NameServer.lookup("PumpDigitalIn");
    CTestPumpSlave& node = *twin;
    // Three listeners for three channels, in place before the first input changes.
    ProcessIoTest::CChannelRecorder channels(*inputs, 3);
    startNodes({&node});
    node.setDigitalInputs(0x4);
    ASSERT_TRUE(channels.waitForCount(1));
    // Bits 3 and 8 change alone here, then bit 0 follows. An event for either of them would show
    // up as an extra entry in the list.
    node.setDigitalInputs(0x4 | 0x100 | 0x8);
    node.setDigitalInputs(0x4 | 0x100 | 0x8 | 0x1);
    ASSERT_TRUE(channels.waitForCount(2));
    // Channel 2 changed first but is listed second, so the recorder's list does not follow the
    // order of arrival.
    EXPECT_EQ((std::vector<std::pair<unsigned short, int>>{{0, 1}, {2, 1}}), channels.events())
        << "bits 3 and 8 have no channel";
}

TEST_F(DS434PumpTest, TheValveSwitchesOneBasedAndKnowsWhereItIs)
{
    // Set before the first question, as the driver reads the position once and then goes by its
    // own switching. Device position 2 is driver position 1.
    ASSERT_TRUE(setLocalValue(*twin, 0x6062, 1, 2));
    EXPECT_EQ(1, valve()->actualValvePosition()) << "read once: device position 2";
    valve()->switchToPosition(0);
    EXPECT_EQ(1u, localValue(*twin, 0x6064, 0));
    EXPECT_EQ(0, valve()->actualValvePosition());
    // Two positions: 0 goes to 1, sent as 2, and 1 wraps round to 0, sent as 1.
    valve()->toggle();
    EXPECT_EQ(2u, localValue(*twin, 0x6064, 0));
    valve()->toggle();
    EXPECT_EQ(1u, localValue(*twin, 0x6064, 0)) << "after the last position comes 0";
    // Only 0 and 1 are valid with two positions. Both neighbours are refused, so neither 3 nor 0
    // is sent to the device.
    EXPECT_THROW(valve()->switchToPosition(2), Orx::COutOfRangeException);
    EXPECT_THROW(valve()->switchToPosition(-1), Orx::COutOfRangeException);
    // The first argument is a position and is sent plus one, 1 as 2; the second goes out
    // unchanged.
    valve()->initializeHardware(1, 7);
    EXPECT_EQ(2u, localValue(*twin, 0x6060, 1));
    EXPECT_EQ(7u, localValue(*twin, 0x2085, 0));
}

TEST_F(DS434PumpTest, AValveWithoutPumpOrWithABadPositionKeyIsRefused)
{
    // Built without configuration or connect, so it has no pump. Asking for the position gives an
    // answer all the same, while calls that need the pump throw.
    Orx::CDS434Valve lone("Lone");
    EXPECT_EQ(Orx::IValve::POSITION_UNKNOWN, lone.actualValvePosition());
    const std::string unassigned = "CDS434Valve - CANopen pump device not assigned yet.";
    EXPECT_EQ(unassigned, messageOf<std::runtime_error>([&] { lone.switchToPosition(0); }));
    EXPECT_EQ(unassigned, messageOf<std::runtime_error>([&] { lone.lockDeviceAccess(); }));
    EXPECT_EQ(unassigned, messageOf<std::runtime_error>([&] { lone.readLastDevErr(); }));
    EXPECT_EQ(unassigned, messageOf<std::runtime_error>([&] { lone.getBus(); }));
    // 300 does not fit the range 0 to 255, so reading the element has to fail instead of keeping a
    // cut-off number.
    boost::property_tree::ptree element = OrxTest::parseXml(valveXml("Lone", "Pump", "300")).get_child("Device");
    EXPECT_EQ("Value \"300\" of NumberOfValvePositions is not a whole number from 0 to 255",
              messageOf<boost::property_tree::ptree_bad_data>([&] { lone.setProperties(element); }));
}

namespace {

class DS434PumpV0Test : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    // The flag true gives a twin of the older firmware. The acceleration limits come from the XML
    // and are used to work out the flow acceleration.
    void SetUp() override
    {
        twin = &addNode<CTestPumpSlave>(OLD_PUMP, true);
        preparePump(*twin);
        configure(pumpXml("OldPump", "Orx::CDS434SyringePumpV0", "Zub::DS434Pump::CSyringePumpDeviceV0", OLD_PUMP,
                          "<MaxAxisAcceleration_mmPerMinS>300</MaxAxisAcceleration_mmPerMinS>"
                          "<MinAxisAcceleration_mmPerMinS>228.5</MinAxisAcceleration_mmPerMinS>"));
    }
    static Orx::CDS434SyringePumpV0* pump() { return device<Orx::CDS434SyringePumpV0>("OldPump"); }

    CTestPumpSlave* twin = nullptr;
};

} // namespace

TEST_F(DS434PumpV0Test, ConnectEndsEnabledThroughTheOlderStateSequence)
{
    ASSERT_NE(pump(), nullptr);
    EXPECT_TRUE(pump()->isEnabled());
    EXPECT_EQ(300.0, pump()->maximumAxisAcceleration());
    EXPECT_EQ(228.0, pump()->minimumAxisAcceleration()) << "228.5 is no unsigned integer";
    EXPECT_EQ(0, pump()->readPositionCounter());
    // 2 ml/mm x 300 / 1000 over 10^-6: 600000 device units.
    EXPECT_DOUBLE_EQ(pump()->maximumFlowAcceleration(), pump()->minimumFlowAcceleration());
    // Both ramp objects take the maximum flow acceleration worked out above, as on the newer pump,
    // but here it stems from the axis limit and the syringe.
    pump()->stopPumpingQuickly();
    EXPECT_EQ(600000u, localValue(*twin, 0x6032, 0));
    EXPECT_EQ(600000u, localValue(*twin, 0x6034, 0));
}

TEST_F(DS434PumpV0Test, ReadsTheFlowLimitsAndStillWritesARamp)
{
    EXPECT_DOUBLE_EQ(1000.0, pump()->maximumFlow()) << "60000 µl/min";
    EXPECT_DOUBLE_EQ(0.1, pump()->minimumFlow());
    EXPECT_DOUBLE_EQ(5.0, pump()->travelRange_mm()) << "5000 µm";
    // 3000 µl/s² / 1000 = 3. The newer pump gets the same kind of value undivided, so the two
    // drivers cannot share this conversion.
    pump()->setFlowProfile(3000.0, 5000.0);
    EXPECT_EQ(3u, localValue(*twin, 0x6032, 0)) << "ml/s per second on this firmware";
    EXPECT_EQ(5u, localValue(*twin, 0x6034, 0));
}

TEST_F(DS434PumpV0Test, SetSyringeWaitsForEveryStateOfTheOlderAutomaton)
{
    // The records of connecting are dropped, because the whole list of transitions is compared
    // below.
    twin->clearRecords();
    pump()->setSyringe(Orx::CSyringe::fromMaximumVolume(1.0, 5.0));
    // The pump leaves state 8, is configured by way of states 1 and 2, and returns to 8. Each
    // state has to be reached before the next is asked for, so the order is part of the check.
    const std::vector<ParloTest::Transition> expected{{8, 6}, {6, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 8}};
    EXPECT_EQ(expected, twin->transitions());
    EXPECT_EQ(5000u, localValue(*twin, 0x6028, 0)) << "written in Config";
    // The first call brings the pump to Idle. After the records are cleared, the second call must
    // cause no transition at all.
    pump()->disable();
    twin->clearRecords();
    pump()->disable();
    EXPECT_TRUE(twin->transitions().empty()) << "already Idle";
}

TEST_F(DS434PumpV0Test, DosesWatchPumpingBitZero)
{
    // Doses use the same sign as on the newer pump: dispensing 100 is sent as -100.
    pump()->dispense(100.0, 50.0);
    EXPECT_TRUE(pump()->isPumping());
    EXPECT_EQ(static_cast<std::uint32_t>(-100), static_cast<std::uint32_t>(localValue(*twin, 0x6050, 0)));
    pump()->stopPumping();
    EXPECT_FALSE(pump()->isPumping());
}

} // namespace DS434PumpDriversTests
