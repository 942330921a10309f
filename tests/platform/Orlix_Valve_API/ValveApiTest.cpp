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

// Put in front of the device list by writeValves, so simulated and serial configurations load the
// same plugin.
const std::string kPlugin = "<PluginList><Plugin>orlix_vici</Plugin></PluginList>";

// The number of positions is a count, and positions are numbered from 0: with 6, a switch may go
// to 0 through 5.
std::string simValveXml(const std::string& name, int positions)
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CSimViciValve</Type><NumberOfPositions>" +
           std::to_string(positions) + "</NumberOfPositions></Device>";
}

// The index is the valve's address on the line and must match the number given to the twin's
// addValve. The count is fixed at 6 whatever the twin's valve has, which lets a test configure
// more positions than the valve will take.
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
    // Returns the folder, not the file, because that is what open takes. A second call in one test
    // writes to the same path.
    std::string writeValves(const std::string& entries)
    {
        dir.write("valves/device_properties.xml",
                  OrxTest::devicePropertiesXml(kPlugin + "<DeviceList>" + entries + "</DeviceList>"));
        return dir.file("valves");
    }

    // The pump finds its drive and valve by device name, so the names in its entry must match
    // those of the entries before it. The tests look up "Pump" and "PumpValve" by these names too.
    std::string pumpWithValve()
    {
        return writeValves(OrxTest::simAxisXml("Drive") + simValveXml("PumpValve", 6) +
                           "<Device Name=\"Pump\"><Type>Orx::CSyringePump</Type><DriveDevice>Drive</DriveDevice>"
                           "<Valve>PumpValve</Valve>"
                           "<SyringeMillilitersPerMillimeter>0.1</SyringeMillilitersPerMillimeter>"
                           "<SyringeMaxPistonStroke_mm>10</SyringeMaxPistonStroke_mm></Device>");
    }

    // GoogleTest builds a new fixture for each test, so no test sees the configuration of another.
    OrxTest::CTempDir dir;
};

TEST_F(ValveApiTest, LooksUpTheHandleThePumpGives)
{
    // A fatal failure inside a helper only leaves the helper. The wrapper ends the test as well,
    // so nothing below runs on a bus that did not open.
    ASSERT_NO_FATAL_FAILURE(open(pumpWithValve()));
    dev_hdl fromPump = 0;
    ASSERT_EQ(OXP_GetValveHandle(OrxTest::pumpNamed("Pump"), &fromPump), 0);
    // Starts at a value that is no result, so the comparison below proves that the lookup wrote
    // the handle.
    dev_hdl valve = 77;
    ASSERT_EQ(OXV_LookupValveByName("PumpValve", &valve), 0);
    EXPECT_EQ(valve, fromPump);
    EXPECT_EQ(OXV_NumberOfValvePositions(valve), 6);

    // Set to junk again: a failed lookup must clear the handle to 0, not leave the old value in
    // place.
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
    // Going to 0 after 5 shows that 0 is reached by a switch and is not just the starting position
    // read above.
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
    // Besides 0, these are a real device of another kind, values just beside a valve handle and
    // beside the handle of a null device, and the address of live memory that holds no device. A
    // check for null alone would let four of the five through.
    const dev_hdl handles[] = {0, pump, valve + 8, OrxTest::handleOf(nullptr) + 1,
                               static_cast<dev_hdl>(reinterpret_cast<std::uintptr_t>(&local))};
    for (dev_hdl handle : handles) {
        EXPECT_EQ(OXV_NumberOfValvePositions(handle), -22) << handle;
        EXPECT_EQ(lastError(), "The given device handle is not a valve handle.");
        EXPECT_EQ(OXV_SwitchValveToPosition(handle, 0), -22) << handle;
        EXPECT_EQ(OXV_ActualValvePosition(handle), -22) << handle;
    }
    // The valve takes 0 to 5, so -1 and 6 are the nearest values outside on either side.
    for (int position : {-1, 6, 1000}) {
        EXPECT_EQ(OXV_SwitchValveToPosition(valve, position), -22) << position;
        EXPECT_EQ(lastError(), "The valve position is out of range.");
    }
    // The refused switches must not have moved the valve.
    EXPECT_EQ(OXV_ActualValvePosition(valve), 0);

    // A handle kept past closing is stale.
    ASSERT_EQ(OXB_Close(), 0);
    ASSERT_NO_FATAL_FAILURE(open(pumpWithValve()));
    dev_hdl fresh = 0;
    ASSERT_EQ(OXV_LookupValveByName("PumpValve", &fresh), 0);
    // The reopened valve may get the same handle value as the old one, and then the old handle is
    // valid again. Only when the two differ can the old one be expected to fail.
    if (fresh != valve) {
        EXPECT_EQ(OXV_NumberOfValvePositions(valve), -22);
    }
    EXPECT_EQ(OXV_NumberOfValvePositions(fresh), 6);
}

TEST_F(ValveApiTest, ASerialValveReportsItsPositionOnceConnected)
{
    OrxTest::CViciValveTwin twin;
    ASSERT_TRUE(twin.ok());
    // Both valves share one port and are told apart only by their index.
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

    // Starting opens the port, and from here on the position can be read.
    ASSERT_EQ(OXB_Start(), 0) << lastError();
    EXPECT_EQ(OXV_ActualValvePosition(a), 0);
    EXPECT_EQ(OXV_SwitchValveToPosition(a, 4), 0);
    EXPECT_EQ(OXV_SwitchValveToPosition(b, 2), 0);
    EXPECT_EQ(OXV_ActualValvePosition(a), 4);
    EXPECT_EQ(OXV_ActualValvePosition(b), 2);
    // The twin counts positions from 1 and the API from 0, so 4 and 2 arrive as 5 and 3. The check
    // waits because a move takes the twin 100 ms.
    EXPECT_TRUE(OrxTest::waitFor([&] { return twin.position(1) == 5 && twin.position(2) == 3; }));
}

TEST_F(ValveApiTest, ASwitchTheValveDoesNotTakeFailsWithItsText)
{
    OrxTest::CViciValveTwin twin;
    ASSERT_TRUE(twin.ok());
    // Valve 1 has 4 positions on the line but is configured with 6; no
    // valve answers to index 3.
    twin.addValve(1, 4);
    ASSERT_NO_FATAL_FAILURE(open(writeValves(serialValveXml("RefusingValve", twin.portPath(), 1) +
                                             serialValveXml("SilentValve", twin.portPath(), 3))));
    // The name serves both for the lookup and for the error text, which has to say which valve
    // failed.
    struct SCase
    {
        const char* name;
        const char* text;
        // The position read after the failure: where the valve still
        // stands, or -517 when it cannot be read.
        long actualAfter;
    };
    const SCase cases[] = {
        {"RefusingValve", "Error 7 - Valve refused the command", 0},
        {"SilentValve", "Error 5 - Valve did not answer in time", -517},
    };
    for (const SCase& c : cases) {
        dev_hdl valve = 0;
        ASSERT_EQ(OXV_LookupValveByName(c.name, &valve), 0) << c.name;
        // Position 4 is within the configured 6, so it passes the range check and goes out on the
        // line as 5. The twin's valve has only 4 and refuses it, so the failure is the valve's own
        // and not the -22 of a bad position.
        EXPECT_EQ(OXV_SwitchValveToPosition(valve, 4), -515) << c.name;
        const std::string text = lastError();
        EXPECT_NE(text.find(std::string("Cannot switch ") + c.name), std::string::npos) << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(OXV_ActualValvePosition(valve), c.actualAfter) << c.name;
    }
    // Still at its starting place: 1 on the line is the 0 read through the API.
    EXPECT_EQ(twin.position(1), 1);
}

TEST_F(ValveApiTest, AfterALateAnswerEachSwitchIsDecidedByItsOwnAnswer)
{
    OrxTest::CViciValveTwin twin;
    ASSERT_TRUE(twin.ok());
    twin.addValve(1, 6);
    ASSERT_NO_FATAL_FAILURE(open(writeValves(serialValveXml("LateValve", twin.portPath(), 1))));
    dev_hdl valve = 0;
    ASSERT_EQ(OXV_LookupValveByName("LateValve", &valve), 0);

    // The twin carries out the command but keeps its answer back, so the switch runs into its
    // timeout.
    twin.holdNextAnswer();
    EXPECT_EQ(OXV_SwitchValveToPosition(valve, 2), -515);
    EXPECT_NE(lastError().find("Valve did not answer in time"), std::string::npos) << lastError();
    ASSERT_TRUE(twin.sendHeldAnswer());
    // Waits until all 6 characters of the late answer lie unread at the port. Without this the
    // next command could go out first, and the test would not show that an old answer is told
    // apart from a new one.
    ASSERT_TRUE(OrxTest::waitFor([&] { return twin.unreadAtPort() == std::string("@1 OK\r").size(); }));

    // The valve did take the late command: reading finds it there.
    EXPECT_EQ(OXV_ActualValvePosition(valve), 2);
    // If the old OK were taken for the answer to the next command, each later switch would be
    // judged by the answer before it.
    for (int position : {4, 0, 5}) {
        EXPECT_EQ(OXV_SwitchValveToPosition(valve, position), 0) << position;
        // Position 4 goes out as "@1 GO 5". As the last request, it also shows that the switch
        // sent nothing after its command.
        EXPECT_EQ(twin.requests().back(), "@1 GO " + std::to_string(position + 1));
        EXPECT_EQ(twin.position(1), position + 1);
        EXPECT_EQ(OXV_ActualValvePosition(valve), position);
    }
}

} // namespace
