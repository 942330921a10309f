// Force monitoring of the fourth-generation pump, on the simulated axis that
// carries it, with recording I/O devices behind its five channels.
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Pump/Vantis4SimAxis.h"
#include "orlix/driver/canopen/Pump/Vantis4SimAxisFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBus.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/sim/SimDeviceFactory.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orx::CVantis4SimAxis;
using OrxTest::messageOf;

// Compared character by character with both the exception and the log entry, so a change of
// wording in the axis has to be repeated here. Pump4 is the name set in axisEntry.
const char* const kRefusal =
    "Force monitoring disabled for Pump4 - moving axis in positive direction is therefore now allowed.";

// The axis with the pause of clearForceSafetyStop shortened and the move
// guards reachable.
class CTestAxis : public CVantis4SimAxis
{
public:
    // Shortening the pause here covers each axis of this file that is built directly, so
    // clearForceSafetyStop does not hold up the tests.
    explicit CTestAxis(const std::string& name) : CVantis4SimAxis(name) { setClearPause(1); }
    using IVantis4AxisInterface::checkMoveDistance;
    using IVantis4AxisInterface::checkMoveToPos;
    using IVantis4AxisInterface::checkMoveWithVelocity;
};

// Builds by hand the tree that an XML parser would deliver: Boost keeps attributes under the child
// <xmlattr>. Tests take a copy and remove or change single keys to provoke configuration errors.
boost::property_tree::ptree axisEntry(double maxKn)
{
    boost::property_tree::ptree entry;
    entry.put("<xmlattr>.Name", "Pump4");
    entry.put("Type", "Orx::CVantis4SimAxis");
    entry.put("PositionUnitsPerRevolution", 1000);
    entry.put("VelocityUnitsPerRPM", 1000);
    // The range reaches far below zero to leave room for the move by -2.0 in the guard test.
    entry.put("MinPosition", -1000000);
    entry.put("ForceLimitOutput.<xmlattr>.Max_kN", maxKn);
    entry.put("ForceLimitOutput.<xmlattr>.Channel", "ForceLimit");
    entry.put("ForceSensor.<xmlattr>.Channel", "ForceSensor");
    entry.put("SafetyStopInput.<xmlattr>.Channel", "SafetyStop");
    entry.put("EmergencyStopInput.<xmlattr>.Channel", "EmergencyStop");
    entry.put("LedOutput.<xmlattr>.Channel", "Led");
    return entry;
}

// Supplies the simulated bus and five channels on fake devices. A test picks its starting point:
// makeAxis stops before connecting, connected goes all the way.
class Vantis4ForceMonitoring : public OrxTest::CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        CEnvironmentTestBase::SetUp();
        Orx::registerSimPlugin();
        // Raises the signal after the plugin has been registered, since a signal reaches only what
        // is attached at that moment. The bus is looked up afterwards.
        environment()->registerFactories()();
        environment()->busRegistry().get("SimulatedBus")->connect();
    }

    void TearDown() override
    {
        // The axis sits on a bus of the environment, so it is released before the base class tears
        // that down.
        axis.reset();
        CEnvironmentTestBase::TearDown();
    }

    static Orx::CEnvironment* environment() { return Orx::CEnvironment::getInstance(); }

    // When an entry is passed it replaces the standard one completely and maxKn is ignored. The
    // axis is put on the bus but not connected, so tests can watch the state before connect or a
    // failing connect.
    CTestAxis& makeAxis(double maxKn = 0.8, const boost::property_tree::ptree* entry = nullptr)
    {
        axis = std::make_unique<CTestAxis>("Pump4");
        axis->setProperties(entry ? *entry : axisEntry(maxKn));
        Orx::CSimDeviceFactory::putOnSimulatedBus(axis.get());
        return *axis;
    }

    CTestAxis& connected(double maxKn = 0.8)
    {
        makeAxis(maxKn).connectToDevice();
        return *axis;
    }

    // The journal is shared by the fake devices; the prefix FAO singles out the output that
    // carries the force limit. Entries keep their order, with channel and value at the end.
    std::vector<std::string> limitWrites() const
    {
        return OrxTest::CCallJournal::instance().entriesStartingWith("FAO writeOutput");
    }

    // The channels below use the distinct numbers 0 to 4, so a value bound to the wrong channel
    // shows up in the checks. The devices come before the channels that point to them.
    OrxTest::CFakeAnalogOutDevice ao{"FAO"};
    OrxTest::CFakeAnalogInDevice ai{"FAI"};
    OrxTest::CFakeDigitalInDevice di{"FDI"};
    OrxTest::CFakeDigitalOutDevice dout{"FDO"};
    Orx::CAnalogOutChannel forceLimit{"ForceLimit", &ao, 0};
    Orx::CAnalogInChannel forceSensor{"ForceSensor", &ai, 1};
    Orx::CDigitalInChannel safetyStop{"SafetyStop", &di, 2, false};
    Orx::CDigitalInChannel emergencyStop{"EmergencyStop", &di, 3, false};
    Orx::CDigitalOutChannel led{"Led", &dout, 4, false};
    // Last member, hence destroyed before the channels it may be bound to.
    std::unique_ptr<CTestAxis> axis;
};

TEST_F(Vantis4ForceMonitoring, FreshInterfaceThenMaxFromConfiguration)
{
    CTestAxis fresh("Fresh");
    EXPECT_DOUBLE_EQ(0.48, fresh.forceLimit());
    EXPECT_DOUBLE_EQ(0.48, fresh.maxDeviceForce());
    EXPECT_DOUBLE_EQ(0.11, fresh.minForceLimit());
    EXPECT_EQ(Orx::SiUnits::CUnit(3, 33, 1), fresh.forceUnit());

    CTestAxis& pump = makeAxis(0.8);
    EXPECT_DOUBLE_EQ(0.8, pump.maxDeviceForce());
    // Raising the maximum to 0.8 does not pull the limit along; it stays at its initial 0.48.
    EXPECT_DOUBLE_EQ(0.48, pump.forceLimit());
    EXPECT_TRUE(pump.isForceMonitoringEnabled());
}

TEST_F(Vantis4ForceMonitoring, ConnectBindsTheChannelsSwitchesTheLedAndWritesTheLimit)
{
    CTestAxis& pump = connected();
    EXPECT_TRUE(dout.isOn(4));
    EXPECT_DOUBLE_EQ(0.48, ao.output(0));
    EXPECT_TRUE(pump.isForceMonitoringEnabled());
    ai.setInput(1, 0.25);
    EXPECT_DOUBLE_EQ(0.25, pump.readForceSensor());
    EXPECT_FALSE(pump.isForceSafetyStopActive());
    // The safety stop follows the input directly: a high level on channel 2 means active.
    di.setInput(2, true);
    EXPECT_TRUE(pump.isForceSafetyStopActive());
    EXPECT_DOUBLE_EQ(0.48, pump.getForceLimitActualValue());
}

// The limit is raised to at least 0.11, then cut to the maximum. With a maximum of 0.08, a request
// of 0.05 becomes 0.11 and then 0.08; the reverse order would end at 0.11, above what the device
// allows.
TEST_F(Vantis4ForceMonitoring, WriteForceLimitClampsMinimumFirstThenMaximum)
{
    struct Case
    {
        double maxKn;
        double limit;
        bool monitoring;
        // The limit kept by the axis, without the 0.1 that is added to the output while monitoring
        // is off. For 0.5 with monitoring off, 0.5 is stored and 0.6 written, or 0.55 where that
        // is the maximum.
        double stored;
        double written;
    };
    const Case cases[] = {
        {0.8, 0.05, true, 0.11, 0.11}, {0.8, 5.0, true, 0.8, 0.8},     {0.8, 0.5, false, 0.5, 0.6},
        {0.8, 0.5, true, 0.5, 0.5},    {0.08, 0.05, true, 0.08, 0.08}, {0.55, 0.5, false, 0.5, 0.55},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.maxKn) + " " + std::to_string(c.limit));
        // Assigning a new axis would build it while the old one still exists. Resetting first
        // avoids two axes named Pump4 at the same time.
        axis.reset();
        CTestAxis& pump = connected(c.maxKn);
        pump.enableForceMonitoring(c.monitoring);
        pump.writeForceLimit(c.limit);
        EXPECT_DOUBLE_EQ(c.stored, pump.forceLimit());
        EXPECT_NEAR(c.written, ao.output(0), 1e-12);
    }
}

TEST_F(Vantis4ForceMonitoring, SwitchingOffRaisesTheThresholdNeverAboveTheMaximum)
{
    CTestAxis& pump = connected(0.55);
    pump.writeForceLimit(0.5);
    pump.enableForceMonitoring(false);
    EXPECT_FALSE(pump.isForceMonitoringEnabled());
    // 0.5 + 0.1 would be 0.6, so the maximum of 0.55 decides. Switching on again returns to the
    // stored 0.5.
    EXPECT_DOUBLE_EQ(0.55, ao.output(0));
    EXPECT_DOUBLE_EQ(0.55, pump.elevatedForceLimit());
    pump.enableForceMonitoring(true);
    EXPECT_DOUBLE_EQ(0.5, ao.output(0));
}

TEST_F(Vantis4ForceMonitoring, ClearSafetyStopWritesElevatedThenLimitAndKeepsTheSwitch)
{
    CTestAxis& pump = connected(0.8);
    pump.enableForceMonitoring(false);
    // Removes the writes made by connecting and by switching off, leaving just the two that
    // clearing the stop produces.
    OrxTest::CCallJournal::instance().clear();
    pump.clearForceSafetyStop();
    // The order matters: the threshold is first lifted to 0.58 and after the pause set back to
    // 0.48. It ends at the normal limit even though monitoring is still off.
    EXPECT_EQ((std::vector<std::string>{"FAO writeOutput 0 0.58", "FAO writeOutput 0 0.48"}), limitWrites());
    EXPECT_FALSE(pump.isForceMonitoringEnabled());

    // Lifting the threshold by hand moves only the output; the monitoring flag, and with it the
    // move guard, keeps its state.
    pump.activateElevatedForceLimit(true);
    EXPECT_DOUBLE_EQ(0.58, ao.output(0));
    EXPECT_FALSE(pump.isForceMonitoringEnabled());
    pump.activateElevatedForceLimit(false);
    EXPECT_DOUBLE_EQ(0.48, ao.output(0));
}

TEST_F(Vantis4ForceMonitoring, MoveGuardsWhileMonitoringIsOff)
{
    CTestAxis& pump = connected();
    // Monitoring on: every move passes.
    EXPECT_NO_THROW(pump.checkMoveDistance(10.0, 1.0));
    EXPECT_NO_THROW(pump.checkMoveWithVelocity(1.0));
    pump.enableForceMonitoring(false);
    // An absolute target counts as positive or negative relative to this position, so the cases
    // below are built around it.
    const double here = pump.actualPosition();

    EXPECT_NO_THROW(pump.checkMoveToPos(here - 1.0, 1.0));
    EXPECT_NO_THROW(pump.checkMoveDistance(-1.0, 1.0));
    EXPECT_NO_THROW(pump.checkMoveWithVelocity(-1.0));

    // Must exist before the first refused move, because the count below expects one log entry for
    // each of the six.
    OrxTest::CLogCapture log("ExceptionLogger");
    // A target equal to the current position is refused as well, as are distance 0 and velocity 0
    // further down. Only strictly negative moves pass.
    EXPECT_EQ(kRefusal, messageOf<std::runtime_error>([&] { pump.moveToPos(here, 1.0); }));
    EXPECT_EQ(kRefusal, messageOf<std::runtime_error>([&] { pump.moveToPos(here + 1.0, 1.0); }));
    EXPECT_EQ(kRefusal, messageOf<std::runtime_error>([&] { pump.moveDistance(0.0, 1.0); }));
    EXPECT_EQ(kRefusal, messageOf<std::runtime_error>([&] { pump.moveDistance(2.0, 1.0); }));
    EXPECT_EQ(kRefusal, messageOf<std::runtime_error>([&] { pump.moveWithVelocity(0.0); }));
    EXPECT_EQ(kRefusal, messageOf<std::runtime_error>([&] { pump.moveWithVelocity(3.0); }));
    EXPECT_EQ(6, log.count(std::string("Exception std::runtime_error thrown: ") + kRefusal));
    // Refused moves never reached the axis.
    EXPECT_TRUE(pump.isStopped());
    // A permitted move really starts, which shows that the earlier standstill came from the guard
    // and not from an axis unable to move.
    EXPECT_NO_THROW(pump.moveDistance(-2.0, 1.0));
    EXPECT_FALSE(pump.isStopped());
}

TEST_F(Vantis4ForceMonitoring, DeviceProperty0SwitchesMonitoringAndIsNotReadable)
{
    CTestAxis& pump = connected();
    pump.setDeviceProperty(0, 0.0);
    EXPECT_FALSE(pump.isForceMonitoringEnabled());
    pump.setDeviceProperty(0, 0.5);
    EXPECT_TRUE(pump.isForceMonitoringEnabled());
    // Switched off first, so that the effect of the next call is visible. NaN compares unequal to
    // zero and therefore switches monitoring on.
    pump.setDeviceProperty(0, 0.0);
    pump.setDeviceProperty(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(pump.isForceMonitoringEnabled());
    EXPECT_THROW(pump.deviceProperty(0), Orx::CPropertyException);
    EXPECT_THROW(pump.setDeviceProperty(1, 1.0), Orx::CPropertyException);
}

// Before connect the limit and the switch only change stored state. Connecting then writes the
// limit, but turns monitoring on again whatever was chosen before, so the output is 0.3 and not
// 0.4.
TEST_F(Vantis4ForceMonitoring, LimitWrittenBeforeConnectReachesTheOutputAtConnect)
{
    CTestAxis& pump = makeAxis(0.8);
    pump.writeForceLimit(0.3);
    pump.enableForceMonitoring(false);
    EXPECT_DOUBLE_EQ(0.3, pump.forceLimit());
    EXPECT_TRUE(limitWrites().empty());
    // Channel reads and writes need the channels.
    for (auto call : std::vector<std::function<void()>>{
             [&] { pump.readForceSensor(); }, [&] { pump.isForceSafetyStopActive(); },
             [&] { pump.getForceLimitActualValue(); }, [&] { pump.clearForceSafetyStop(); },
             [&] { pump.activateElevatedForceLimit(true); }})
    {
        // Caught by hand because the error code and the device name in the text are checked too.
        // An exception of another type leaves the loop and fails the test.
        try {
            call();
            ADD_FAILURE() << "no error before connect";
        } catch (const Orx::CDeviceAccessException& e) {
            EXPECT_EQ(517, e.getErrorCode());
            EXPECT_NE(std::string::npos, std::string(e.what()).find("Pump4"));
        }
    }
    pump.connectToDevice();
    EXPECT_DOUBLE_EQ(0.3, ao.output(0));
    EXPECT_TRUE(pump.isForceMonitoringEnabled());
}

// NaN fails every ordered comparison, so clamping could not be relied on to stop it. It is refused
// outright and the previous limit survives.
TEST_F(Vantis4ForceMonitoring, NotANumberLimitIsRefused)
{
    CTestAxis& pump = connected();
    EXPECT_THROW(pump.writeForceLimit(std::nan("")), Orx::COutOfRangeException);
    EXPECT_DOUBLE_EQ(0.48, pump.forceLimit());
}

TEST_F(Vantis4ForceMonitoring, ConnectFailsWithoutEmergencyStopInputAndBindsNothing)
{
    boost::property_tree::ptree entry = axisEntry(0.8);
    entry.get_child("EmergencyStopInput").clear();
    entry.erase("EmergencyStopInput");
    CTestAxis& pump = makeAxis(0.8, &entry);
    // The entry was accepted by setProperties; the missing node is noticed only at connect. The
    // sensor and LED checks that follow show that a failed connect leaves no partial binding
    // behind.
    EXPECT_THROW(pump.connectToDevice(), boost::property_tree::ptree_bad_path);
    EXPECT_THROW(pump.readForceSensor(), Orx::CDeviceAccessException);
    EXPECT_FALSE(dout.isOn(4));
}

TEST_F(Vantis4ForceMonitoring, UnknownChannelNameIsAConfigurationError)
{
    boost::property_tree::ptree entry = axisEntry(0.8);
    // The key exists but names no registered channel. That is reported as a configuration error,
    // unlike a missing key, which surfaces as the tree's own exception.
    entry.put("ForceSensor.<xmlattr>.Channel", "NoSuchChannel");
    CTestAxis& pump = makeAxis(0.8, &entry);
    EXPECT_THROW(pump.connectToDevice(), Orx::CConfigurationException);
}

TEST_F(Vantis4ForceMonitoring, MissingMaxIsAConfigurationErrorOfTheTree)
{
    boost::property_tree::ptree entry = axisEntry(0.8);
    // Removes the maximum together with the channel name. The maximum is needed by setProperties
    // itself, so the error comes before any connect.
    entry.get_child("ForceLimitOutput").erase("<xmlattr>");
    CTestAxis pump("Other");
    EXPECT_THROW(pump.setProperties(entry), boost::property_tree::ptree_bad_path);
}

// One thread toggles monitoring, one changes the limit, one reads. The limits run from 0.2 to 0.6,
// so even with 0.1 added they stay inside 0.11 to 0.8 and clamping plays no part.
TEST_F(Vantis4ForceMonitoring, ThreadsSwitchAndWriteWhileOthersRead)
{
    CTestAxis& pump = connected(0.8);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
            pump.enableForceMonitoring(i % 2 == 0);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
            pump.writeForceLimit(0.2 + (i % 5) * 0.1);
    });
    threads.emplace_back([&] {
        while (!stop)
        {
            (void)pump.isForceMonitoringEnabled();
            (void)pump.readForceSensor();
            (void)pump.elevatedForceLimit();
        }
    });
    // Both writers finish before stop is set, so the reader keeps running for as long as they are
    // writing.
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    // The last toggle, i = 199, switched monitoring off and may have left the output raised.
    // Switching on brings it back to the stored limit, so the two must agree.
    pump.enableForceMonitoring(true);
    EXPECT_DOUBLE_EQ(pump.forceLimit(), ao.output(0));
}

TEST_F(Vantis4ForceMonitoring, FactoryBuildsTheAxisOnTheSimulatedBus)
{
    Orx::CVantis4SimAxisFactory factory;
    EXPECT_EQ("Orx::CVantis4SimAxis", factory.getTypeName());
    // The caller owns the created object. The factory has already applied the properties and put
    // the device on the bus; 0.7 differs from the built-in 0.48 and so proves the entry was used.
    std::unique_ptr<Orx::IDeviceInterface> device(factory.createObject(axisEntry(0.7)));
    auto* pump = dynamic_cast<Orx::IVantis4AxisInterface*>(device.get());
    ASSERT_NE(nullptr, pump);
    EXPECT_EQ("SimulatedBus", device->getBus()->getName());
    EXPECT_DOUBLE_EQ(0.7, pump->maxDeviceForce());
    // The interface finds its way back to the very same object, not to a copy or a wrapper.
    EXPECT_EQ(device.get(), pump->device());
    EXPECT_NE(nullptr, pump->axisInterface());
}

TEST_F(Vantis4ForceMonitoring, CastsOfAnObjectWithoutDeviceOrAxisAreRefused)
{
    // Derives from the pump interface alone, so there is neither a device nor an axis part for the
    // casts to find. The double blank in the expected texts is part of the message.
    class CBare : public Orx::IVantis4AxisInterface
    {
    };
    CBare bare;
    EXPECT_EQ("Cannot cast IVantis4AxisInterface interface  to a valid IDeviceInterface",
              messageOf<std::runtime_error>([&] { bare.device(); }));
    EXPECT_EQ("Cannot cast IVantis4AxisInterface interface  to a valid IAxisInterface",
              messageOf<std::runtime_error>([&] { bare.axisInterface(); }));
}

} // namespace
