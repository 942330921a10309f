/*
 * Checks a valve that lives in memory alone. setProperties takes the number of positions, a switch
 * is done at once, and toggle moves on by one and wraps at that number. The number does not limit
 * switchToPosition, which keeps a higher position as given. Error queries get a fixed answer, and
 * a count that is missing or below 1 is refused.
 */
#include "orlix/driver/vici/SimViciValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"

#include <gtest/gtest.h>

namespace {

using Orx::CSimViciValve;

boost::property_tree::ptree entry(const char* positions)
{
    boost::property_tree::ptree properties;
    properties.put("NumberOfPositions", positions);
    // The real valve's keys are ignored.
    properties.put("SerialPort", "/dev/ttyS0");
    properties.put("ValveDeviceIndex", 4);
    return properties;
}

TEST(SimViciValveTest, KeepsAnyPositionInMemory)
{
    CSimViciValve valve("SimViciPositions");
    valve.setProperties(entry("6"));
    EXPECT_EQ(valve.actualValvePosition(), 0);
    EXPECT_EQ(valve.numberOfValvePositions(), 6);

    struct SStep
    {
        int switchTo;   // -1: toggle instead
        int expected;
    };
    // A toggle gives (position + 1) modulo 6: from 7 it goes to 2, from 5 to 0.
    const SStep steps[] = {{7, 7}, {-1, 2}, {5, 5}, {-1, 0}, {-1, 1}, {3, 3}};
    for (const SStep& step : steps) {
        if (step.switchTo >= 0)
            valve.switchToPosition(step.switchTo);
        else
            valve.toggle();
        EXPECT_EQ(valve.actualValvePosition(), step.expected);
        EXPECT_TRUE(valve.isSwitchingPositionReached());
    }
    // Initializing resets the position from 3 to 0, while connecting and disconnecting leave it
    // alone.
    valve.initializeHardware(4, 9);
    EXPECT_EQ(valve.actualValvePosition(), 0);
    valve.connectToDevice();
    valve.switchToPosition(2);
    valve.disconnectFromDevice();
    EXPECT_EQ(valve.actualValvePosition(), 2);
}

TEST(SimViciValveTest, DeviceSide)
{
    CSimViciValve valve("SimViciDevice");
    valve.setProperties(entry("4"));
    EXPECT_EQ(valve.readLastDevErr(), 0u);
    EXPECT_EQ(valve.getDevErrMsg(0), "Simulated Error Message");
    EXPECT_EQ(valve.getDevErrMsg(77), "Simulated Error Message");
    EXPECT_EQ(valve.getObjectDictionaryInterface(), nullptr);
    // The flag follows the Simulated key, not the class.
    EXPECT_FALSE(valve.isSimulated());
    boost::property_tree::ptree simulated = entry("4");
    simulated.put("Simulated", true);
    valve.setProperties(simulated);
    EXPECT_TRUE(valve.isSimulated());
}

TEST(SimViciValveTest, RefusesACountBelowOne)
{
    const char* counts[] = {"0", "-1"};
    for (const char* count : counts) {
        CSimViciValve valve(std::string("SimViciCount") + count);
        EXPECT_THROW(valve.setProperties(entry(count)), Orx::CConfigurationException) << count;
    }
    CSimViciValve valve("SimViciNoCount");
    boost::property_tree::ptree properties = entry("3");
    // A missing key surfaces as the property tree's own exception, not as a
    // CConfigurationException.
    properties.erase("NumberOfPositions");
    EXPECT_THROW(valve.setProperties(properties), boost::property_tree::ptree_bad_path);
}

} // namespace
