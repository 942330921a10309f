// Common ground of the motion-control C API tests, on top of that of the bus
// C API tests (test home, quiet logging, last-error reader, handles of
// name-served parts).
#pragma once

#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OrxTest {

// A configuration folder of the tree: "sim_motion" holds the simulated axis
// "Lift"; "sim_pumps" the syringe pump "Syringe" on the simulated axis
// "SyringeDrive" and a peristaltic pump "Roller" on "RollerDrive".
std::string configFolder(const std::string& name);

inline dev_hdl axisHandleOf(Orx::IAxisInterface* axis)
{
    return handleOf(axis);
}

inline dev_hdl systemHandleOf(Orx::IAxisSystem* system)
{
    return handleOf(system);
}

// The handle of the axis that the open configuration has under name.
dev_hdl configuredAxis(const std::string& name);

// A text left in the last-error string before a call, to show that the call
// did not touch it.
extern const char* const kUntouched;
void markLastError();

// The ERROR records of "CApiLogger" while a test's capture lives.
std::vector<CLogRecord> errorRecords(const CLogCapture& capture);

// Each test starts and ends without an open configuration; the fake axes and
// test axis systems a test builds are then the only ones.
class CMotionApiTest : public CBusApiTest
{
};

// Suites that run on a configuration folder, opened and started once per
// suite (starting takes a second) and closed after it.
void openAndStart(const std::string& folder);
void stopAndClose();

class CSimMotionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { openAndStart(configFolder("sim_motion")); }
    static void TearDownTestSuite() { stopAndClose(); }
};

class CSimPumpsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { openAndStart(configFolder("sim_pumps")); }
    static void TearDownTestSuite() { stopAndClose(); }
};

} // namespace OrxTest
