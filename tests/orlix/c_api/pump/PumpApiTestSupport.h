// Common ground of the pump C API tests: the configurations they open and
// small readers of the C API's answers. Each test opens what it needs and
// closes it again (the bus C API tests' support gives the quiet logging and
// the home folder without a logging configuration).
#pragma once

#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace OrxTest {

// A folder of config/ ("sim_pumps", "sim_continuous_flow", "sim_lab").
std::string configFolder(const std::string& name);

// A simulated axis entry whose piston travels 10 mm in 10000 units, with
// extra elements (such as an absolute-encoder flag).
std::string simAxisXml(const std::string& name, const std::string& extra = "");
// A 1 ml syringe pump entry on the named drive.
std::string syringePumpXml(const std::string& name, const std::string& drive);
// Writes a configuration of these device entries into dir/<folder>.
std::string writeConfiguration(const CTempDir& dir, const std::string& folder,
                               const std::string& deviceEntries);

// The handle of the pump so named, or 0 (a test failure) when none has it.
dev_hdl pumpNamed(const std::string& name);

// Opens a configuration folder and starts it; closes at the end of each test.
class CPumpApiTest : public ::testing::Test
{
protected:
    void TearDown() override;
    // Opens the folder and, with start, starts it (the simulated drives move
    // only then). ASSERT_NO_FATAL_FAILURE(open(...)).
    void open(const std::string& folder, bool start = true);
};

} // namespace OrxTest
