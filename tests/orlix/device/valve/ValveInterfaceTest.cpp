// Tests of the valve interface's defaults, common keys, signal and names.
#include "orlix/device/valve/IValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "tests/support/FakeValve.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Orx::IValve;
using OrxTest::CFakeValve;

// Closed and open have no default position and give -1, as do the values 6 and -1, which name no
// role. The cast lets these reach the function in spite of its enum parameter.
TEST(ValveInterfaceTest, DefaultNamedPositions)
{
    CFakeValve valve("Valve1");
    const struct
    {
        int role;
        int position;
    } cases[] = {{Orx::VALVE_IN, 1},     {Orx::VALVE_OUT, 0},  {Orx::VALVE_RES, 1},
                 {Orx::VALVE_APP, 0},    {Orx::VALVE_CLOSED, -1}, {Orx::VALVE_OPEN, -1},
                 {6, -1},                {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(valve.namedPositionIndex(static_cast<Orx::eNamedValvePosition>(c.role)),
                  c.position);
    }
}

TEST(ValveInterfaceTest, DefaultValues)
{
    CFakeValve valve("Valve1");
    // The largest double stands for no pressure limit having been configured.
    EXPECT_EQ(valve.maximumPressure_bar(), std::numeric_limits<double>::max());
    EXPECT_EQ(valve.portCount(), 2);
    EXPECT_EQ(valve.valveFlags().value(), 0u);
    EXPECT_TRUE(valve.isSwitchingPositionReached());
    EXPECT_EQ(valve.actualValvePosition(), IValve::POSITION_UNKNOWN);
    // The base initialisation is a plain switch; the method does not matter.
    valve.initializeHardware(1, 17);
    valve.initializeHardware(0, -3);
    // Both calls end up as switches to the given position, in call order, despite the arbitrary
    // methods 17 and -3.
    EXPECT_EQ(valve.switches(), (std::vector<int>{1, 0}));
}

TEST(ValveInterfaceTest, CommonKeys)
{
    CFakeValve valve("Valve1");
    boost::property_tree::ptree entry;
    // The port count is read as a number with a fraction and cut, not rounded: 3.7 gives 3.
    entry.put("PortCount", "3.7");
    entry.put("MaximumPressure_bar", "6.5");
    valve.setProperties(entry);
    EXPECT_EQ(valve.portCount(), 3);
    EXPECT_DOUBLE_EQ(valve.maximumPressure_bar(), 6.5);

    // Unreadable or missing keys leave the values unchanged.
    boost::property_tree::ptree bad;
    bad.put("PortCount", "many");
    bad.put("MaximumPressure_bar", "high");
    valve.setProperties(bad);
    valve.setProperties(boost::property_tree::ptree());
    EXPECT_EQ(valve.portCount(), 3);
    EXPECT_DOUBLE_EQ(valve.maximumPressure_bar(), 6.5);
    // This text is a valid number but far beyond the range of int, so it must be ignored like
    // unreadable text instead of being converted.
    bad.put("PortCount", "1e30");
    valve.setProperties(bad);
    EXPECT_EQ(valve.portCount(), 3);
}

TEST(ValveInterfaceTest, SwitchingSignalReachesItsSlots)
{
    CFakeValve valve("Valve1");
    int calls = 0;
    valve.switchingPositionReached().connect([&] { ++calls; });
    valve.switchingPositionReached()();
    // The slot has run by the time the signal call returns, so no wait is needed.
    EXPECT_EQ(calls, 1);
}

TEST(ValveInterfaceTest, NamesAreUnique)
{
    // The test compares against this count because the name server is shared by the whole process
    // and may already hold other valves.
    const auto before = IValve::NameServer.count();
    {
        CFakeValve first("ValveX");
        // The failed construction must not disturb the entry of the first valve, so the lookup
        // still finds it and the count has grown by only one.
        EXPECT_THROW(CFakeValve("ValveX"), Orx::CConfigurationException);
        EXPECT_EQ(IValve::NameServer.lookup("ValveX"), &first);
        EXPECT_EQ(IValve::NameServer.count(), before + 1);
    }
    // Destroying the valve frees its name.
    EXPECT_FALSE(IValve::NameServer.isRegistered("ValveX"));
}

} // namespace
