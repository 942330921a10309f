/*
 * Builds small device configurations as XML text, writes them to a temporary folder and opens them
 * through the bus C API. A test joins device entries into one string, writeConfiguration wraps
 * them in a device list and returns the folder's path, and open takes that path. Handles are then
 * looked up by name, and TearDown closes the bus after each test.
 */
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"

#include "tests/support/EnvironmentFixture.h"

namespace OrxTest {

std::string configFolder(const std::string& name)
{
    return std::string(ORLIX_CONFIG_DIR) + "/" + name;
}

std::string simAxisXml(const std::string& name, const std::string& extra)
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CSimAxis</Type>"
           "<PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution>"
           "<VelocityUnitsPerRPM>1000</VelocityUnitsPerRPM>"
           "<RevolutionsPerMeter>1000</RevolutionsPerMeter>"
           "<MinPosition>0</MinPosition><MaxPosition>10000</MaxPosition>"
           + extra + "</Device>";
}

std::string syringePumpXml(const std::string& name, const std::string& drive)
{
    // 0.1 ml per mm over a 10 mm stroke gives the 1 ml.
    return "<Device Name=\"" + name + "\"><Type>Orx::CSyringePump</Type>"
           "<DriveDevice>" + drive + "</DriveDevice>"
           "<SyringeMillilitersPerMillimeter>0.1</SyringeMillilitersPerMillimeter>"
           "<SyringeMaxPistonStroke_mm>10</SyringeMaxPistonStroke_mm></Device>";
}

std::string writeConfiguration(const CTempDir& dir, const std::string& folder,
                               const std::string& deviceEntries)
{
    dir.write(folder + "/device_properties.xml",
              devicePropertiesXml("<DeviceList>" + deviceEntries + "</DeviceList>"));
    return dir.file(folder);
}

dev_hdl pumpNamed(const std::string& name)
{
    dev_hdl pump = 0;
    EXPECT_EQ(OXP_LookupPumpByName(name.c_str(), &pump), 0) << name;
    return pump;
}

void CPumpApiTest::TearDown()
{
    // Also runs after tests that opened nothing, so closing must answer 0 then too.
    EXPECT_EQ(OXB_Close(), 0);
}

void CPumpApiTest::open(const std::string& folder, bool start)
{
    // A failed ASSERT leaves only this function, so callers must check for fatal failures
    // themselves.
    ASSERT_EQ(OXB_Open(folder.c_str(), nullptr), 0) << lastError();
    if (start) {
        ASSERT_EQ(OXB_Start(), 0) << lastError();
    }
}

} // namespace OrxTest
