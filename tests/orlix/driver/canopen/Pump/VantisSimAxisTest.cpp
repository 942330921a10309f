// The simulated classic pump axis: the fixed pump-axis values with
// "ReadAxisConfigFromDevice", the configured ones without.
#include "orlix/driver/canopen/Pump/VantisSimAxis.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBus.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/support/EnvironmentFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds simulated pump axes through their factory and compares limits and unit factors in device
// units. SetUp registers the simulation plug-in, and entry() supplies a complete configuration
// that each test extends before build(). With ReadAxisConfigFromDevice the fixed pump values
// replace the configured ones; without it the configured ones stay.
class VantisSimAxis : public OrxTest::CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture comes first. The plug-in must be registered before the signal is
        // emitted, or its factories would miss this emission.
        CEnvironmentTestBase::SetUp();
        Orx::registerSimPlugin();
        Orx::CEnvironment::getInstance()->registerFactories()();
    }

    // A device of another type becomes a null pointer here, which the tests catch with ASSERT_NE
    // before using the axis.
    std::unique_ptr<Orx::CVantisSimAxis> build(const boost::property_tree::ptree& entry)
    {
        Orx::CVantisSimAxisFactory factory;
        Orx::IDeviceInterface* device = factory.createObject(entry);
        return std::unique_ptr<Orx::CVantisSimAxis>(dynamic_cast<Orx::CVantisSimAxis*>(device));
    }

    // The bus name does not exist on purpose: the axis is expected on "SimulatedBus" whatever the
    // entry says.
    static boost::property_tree::ptree entry()
    {
        boost::property_tree::ptree tree;
        tree.put("<xmlattr>.Name", "Plunger");
        tree.put("Type", "Vantis::CVantisSimAxis");
        tree.put("Bus", "NoSuchBus");
        tree.put("MinPosition", 0);
        tree.put("MaxPosition", 100000);
        tree.put("PositionUnitsPerRevolution", 2048);
        tree.put("VelocityUnitsPerRPM", 1000);
        return tree;
    }
};

TEST_F(VantisSimAxis, ReadAxisConfigFromDeviceSetsThePumpAxisValues)
{
    boost::property_tree::ptree config = entry();
    config.put("ReadAxisConfigFromDevice", true);
    auto axis = build(config);
    ASSERT_NE(nullptr, axis);
    EXPECT_EQ("SimulatedBus", axis->getBus()->getName());
    // 1000 turns per metre means 1 mm per turn, on which the conversions below rest.
    EXPECT_DOUBLE_EQ(1000.0, axis->revolutionsPerMeter());
    // The configured 0 and 100000 give way to -2013234 and 0 increments.
    EXPECT_DOUBLE_EQ(-2013234.0, axis->toDevicePosition(axis->minPosition()));
    EXPECT_DOUBLE_EQ(0.0, axis->toDevicePosition(axis->maxPosition()));
    const Orx::SiUnits::CUnit mm(-3, 1, 1);
    const Orx::SiUnits::CUnit mmPerMin(-3, 1, 60);
    // One turn is 2048 * 14.0625 = 28800 increments, so -10 mm is -10 turns or -288000 increments.
    EXPECT_DOUBLE_EQ(-288000.0, axis->toDevicePosition(axis->siUnits()->siUnitToPositionUnit(-10.0, mm)));
    // At 1 mm per turn, 1 mm/min is 1 rpm, which gives 14.0625 * 1000 = 14062.5.
    EXPECT_DOUBLE_EQ(14062.5, axis->siUnits()->toDeviceVelocityUnit(1.0, mmPerMin));
    EXPECT_DOUBLE_EQ(843.75, axis->siUnits()->devAccelUnitsPerRevPerSquareSecond());
    EXPECT_DOUBLE_EQ(5340000.0, axis->toDeviceVelocity(axis->maxVelocity()));
    // The entry has no ValveInstalled key, so the valve comes with the fixed values.
    EXPECT_TRUE(axis->isValveInstalled());
}

TEST_F(VantisSimAxis, WithoutTheKeyTheConfiguredValuesStayAndValveInstalledIsRead)
{
    boost::property_tree::ptree config = entry();
    config.put("ValveInstalled", true);
    auto axis = build(config);
    ASSERT_NE(nullptr, axis);
    EXPECT_DOUBLE_EQ(100000.0, axis->toDevicePosition(axis->maxPosition()));
    EXPECT_DOUBLE_EQ(2048.0, axis->siUnits()->devPosUnitsPerRevolution());
    EXPECT_TRUE(axis->isValveInstalled());

    config.put("ValveInstalled", false);
    // The first axis is still alive under its name, so the second one gets its own.
    config.put("<xmlattr>.Name", "Other");
    EXPECT_FALSE(build(config)->isValveInstalled());
}

} // namespace
