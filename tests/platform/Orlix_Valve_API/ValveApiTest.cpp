// The valve C API on simulated valves and on serial valves over the twin.
#include "platform/Orlix_Valve_API/Orlix_Valve_API.h"

#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/serial/ViciValveTwin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OrxTest::lastError;

const std::string kPlugin = "<PluginList><Plugin>orlix_vici</Plugin></PluginList>";

std::string simValveXml(const std::string& name, int positions)
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CSimViciValve</Type><NumberOfPositions>" +
           std::to_string(positions) + "</NumberOfPositions></Device>";
}

std::string serialValveXml(const std::string& name, const std::string& port, int index)
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CViciValve</Type><SerialPort>" + port +
           "</SerialPort><ValveDeviceIndex>" + std::to_string(index) +
           "</ValveDeviceIndex><NumberOfPositions>6</NumberOfPositions></Device>";
}

// A syringe pump whose valve is a simulated 6-position selector valve.
class ValveApiTest : public OrxTest::CPumpApiTest
{
protected:
    std::string writeValves(const std::string& entries)
    {
        dir.write("valves/device_properties.xml",
                  OrxTest::devicePropertiesXml(kPlugin + "<DeviceList>" + entries + "</DeviceList>"));
        return dir.file("valves");
    }

    std::string pumpWithValve()
    {
        return writeValves(OrxTest::simAxisXml("Drive") + simValveXml("PumpValve", 6) +
                           "<Device Name=\"Pump\"><Type>Orx::CSyringePump</Type><DriveDevice>Drive</DriveDevice>"
                           "<Valve>PumpValve</Valve>"
                           "<SyringeMillilitersPerMillimeter>0.1</SyringeMillilitersPerMillimeter>"
                           "<SyringeMaxPistonStroke_mm>10</SyringeMaxPistonStroke_mm></Device>");
    }

    OrxTest::CTempDir dir;
};

TEST_F(ValveApiTest, LooksUpTheHandleThePumpGives)
{
    ASSERT_NO_FATAL_FAILURE(open(pumpWithValve()));
    dev_hdl fromPump = 0;
    ASSERT_EQ(OXP_GetValveHandle(OrxTest::pumpNamed("Pump"), &fromPump), 0);
    dev_hdl valve = 77;
    ASSERT_EQ(OXV_LookupValveByName("PumpValve", &valve), 0);
    EXPECT_EQ(valve, fromPump);
    EXPECT_EQ(OXV_NumberOfValvePositions(valve), 6);

    valve = 77;
    EXPECT_EQ(OXV_LookupValveByName("NoSuchValve", &valve), -19);
    EXPECT_EQ(valve, 0);
    EXPECT_EQ(OXV_LookupValveByName(nullptr, &valve), -22);
    EXPECT_EQ(lastError(), "Invalid null pointer parameter");
    EXPECT_EQ(OXV_LookupValveByName("PumpValve", nullptr), -22);
}

TEST_F(ValveApiTest, SwitchesAndReadsBack)
{
    ASSERT_NO_FATAL_FAILURE(open(pumpWithValve()));
    dev_hdl valve = 0;
    ASSERT_EQ(OXV_LookupValveByName("PumpValve", &valve), 0);
    EXPECT_EQ(OXV_ActualValvePosition(valve), 0);
    for (int position : {5, 0, 3}) {
        EXPECT_EQ(OXV_SwitchValveToPosition(valve, position), 0);
        EXPECT_EQ(OXV_ActualValvePosition(valve), position);
    }
}

TEST_F(ValveApiTest, RefusesHandlesAndPositionsThatAreNoValves)
{
    ASSERT_NO_FATAL_FAILURE(open(pumpWithValve()));
    dev_hdl valve = 0;
    ASSERT_EQ(OXV_LookupValveByName("PumpValve", &valve), 0);
    const dev_hdl pump = OrxTest::pumpNamed("Pump");
    int local = 0;
    const dev_hdl handles[] = {0, pump, valve + 8, OrxTest::handleOf(nullptr) + 1,
                               static_cast<dev_hdl>(reinterpret_cast<std::uintptr_t>(&local))};
    for (dev_hdl handle : handles) {
        EXPECT_EQ(OXV_NumberOfValvePositions(handle), -22) << handle;
        EXPECT_EQ(lastError(), "The given device handle is not a valve handle.");
        EXPECT_EQ(OXV_SwitchValveToPosition(handle, 0), -22) << handle;
        EXPECT_EQ(OXV_ActualValvePosition(handle), -22) << handle;
    }
    for (int position : {-1, 6, 1000}) {
        EXPECT_EQ(OXV_SwitchValveToPosition(valve, position), -22) << position;
        EXPECT_EQ(lastError(), "The valve position is out of range.");
    }
    EXPECT_EQ(OXV_ActualValvePosition(valve), 0);

    // A handle kept past closing is stale.
    ASSERT_EQ(OXB_Close(), 0);
    ASSERT_NO_FATAL_FAILURE(open(pumpWithValve()));
    dev_hdl fresh = 0;
    ASSERT_EQ(OXV_LookupValveByName("PumpValve", &fresh), 0);
    if (fresh != valve) {
        EXPECT_EQ(OXV_NumberOfValvePositions(valve), -22);
    }
    EXPECT_EQ(OXV_NumberOfValvePositions(fresh), 6);
}

TEST_F(ValveApiTest, ASerialValveReportsItsPositionOnceConnected)
{
    OrxTest::CViciValveTwin twin;
    ASSERT_TRUE(twin.ok());
    twin.addValve(1, 6);
    twin.addValve(2, 6);
    twin.setMoveTime(std::chrono::milliseconds(100));
    const std::string folder =
        writeValves(serialValveXml("LineValveA", twin.portPath(), 1) + serialValveXml("LineValveB", twin.portPath(), 2));
    // Not started: the port is not open, so the position is not known.
    ASSERT_NO_FATAL_FAILURE(open(folder, false));
    dev_hdl a = 0;
    dev_hdl b = 0;
    ASSERT_EQ(OXV_LookupValveByName("LineValveA", &a), 0);
    ASSERT_EQ(OXV_LookupValveByName("LineValveB", &b), 0);
    EXPECT_EQ(OXV_ActualValvePosition(a), -517);
    EXPECT_EQ(lastError(), "The valve position is not known.");

    ASSERT_EQ(OXB_Start(), 0) << lastError();
    EXPECT_EQ(OXV_ActualValvePosition(a), 0);
    EXPECT_EQ(OXV_SwitchValveToPosition(a, 4), 0);
    EXPECT_EQ(OXV_SwitchValveToPosition(b, 2), 0);
    EXPECT_EQ(OXV_ActualValvePosition(a), 4);
    EXPECT_EQ(OXV_ActualValvePosition(b), 2);
    EXPECT_TRUE(OrxTest::waitFor([&] { return twin.position(1) == 5 && twin.position(2) == 3; }));
}

} // namespace
