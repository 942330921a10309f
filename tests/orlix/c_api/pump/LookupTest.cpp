// Finding pumps: how many, by index in name order, by exact name, and their
// names by the copy rule; stopping them all.
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/LogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

using LookupTest = CPumpApiTest;

// The buffer starts zeroed and the call is told of only 31 of its 32 bytes, so the last byte stays
// zero. The text therefore ends properly even when a name fills the whole announced length.
std::string nameOf(dev_hdl pump)
{
    char name[32] = {};
    EXPECT_EQ(OXP_GetPumpName(pump, name, sizeof name - 1), 0);
    return name;
}

TEST_F(LookupTest, NoConfigurationHasNoPumps)
{
    CLogCapture api("CApiLogger");
    EXPECT_EQ(OXP_GetNoOfPumps(), 0);
    // A marker text: if it is still there at the end, the refused index call has logged its error
    // without replacing the last error string.
    OXB_SetLastErrorString("before");
    // Starts at a non-zero value, so the 0 checked below proves that the failing call wrote the
    // handle itself.
    dev_hdl pump = 7;
    EXPECT_EQ(OXP_GetPumpHandle(0, &pump), -513);
    EXPECT_EQ(pump, 0);
    EXPECT_EQ(api.count("Invalid pump index 0 (max. index: 0)"), 1);
    EXPECT_EQ(lastError(), "before");
    EXPECT_EQ(OXP_StopAllPumps(), 0);
}

// The entries are written as B, a, AB but must come back as AB, B, a. In bytes 'A' is 0x41, 'B'
// 0x42 and 'a' 0x61; an order that ignores case would put "a" first.
TEST_F(LookupTest, IndexFollowsTheByteOrderOfTheNames)
{
    CTempDir dir;
    ASSERT_NO_FATAL_FAILURE(open(writeConfiguration(
        dir, "ThreePumps",
        simAxisXml("D1") + simAxisXml("D2") + simAxisXml("D3") + syringePumpXml("B", "D1")
            + syringePumpXml("a", "D2") + syringePumpXml("AB", "D3")),
        false));

    ASSERT_EQ(OXP_GetNoOfPumps(), 3);
    std::vector<std::string> names;
    for (uint8_t index = 0; index < 3; ++index) {
        dev_hdl pump = 0;
        ASSERT_EQ(OXP_GetPumpHandle(index, &pump), 0);
        // The handle got by index must equal the one got by name, so both look-ups give the same
        // handle for one pump.
        EXPECT_EQ(pump, pumpNamed(nameOf(pump)));
        names.push_back(nameOf(pump));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"AB", "B", "a"}));

    CLogCapture api("CApiLogger");
    OXB_SetLastErrorString("before");
    // 3 is the first index past the end and 255 the largest a uint8_t can hold.
    for (uint8_t index : {uint8_t{3}, uint8_t{255}}) {
        dev_hdl pump = 7;
        EXPECT_EQ(OXP_GetPumpHandle(index, &pump), -513);
        EXPECT_EQ(pump, 0);
        EXPECT_EQ(api.count("Invalid pump index " + std::to_string(index) + " (max. index: 3)"), 1);
    }
    // Must be an ASSERT, since the next check indexes into the records.
    ASSERT_EQ(api.records().size(), 2u);
    EXPECT_EQ(api.records()[0].file, "orlix/c_api/Orlix_Pump_API.cpp");
    EXPECT_EQ(lastError(), "before");
}

// The variants differ from the real name by case, an outer blank, a missing end or an extra
// character, and one is empty. A miss by name gives -19 and stays silent, whereas a bad index logs
// an error.
TEST_F(LookupTest, NameMustMatchExactly)
{
    ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_pumps"), false));
    CLogCapture api("CApiLogger");
    OXB_SetLastErrorString("before");
    for (const char* name : {"syringe", "SYRINGE", " Syringe", "Syringe ", "Syr", "Syringe2", ""}) {
        dev_hdl pump = 7;
        EXPECT_EQ(OXP_LookupPumpByName(name, &pump), -19) << '"' << name << '"';
        EXPECT_EQ(pump, 0);
    }
    EXPECT_TRUE(api.records().empty());
    EXPECT_EQ(lastError(), "before");
    // The counter-check: without it the loop would also pass on a configuration that has no such
    // pump.
    EXPECT_NE(pumpNamed("Syringe"), 0);
}

TEST_F(LookupTest, NameIsCopiedByTheCopyRule)
{
    ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_pumps"), false));
    const dev_hdl pump = pumpNamed("Syringe");

    // Only 4 of the 5 bytes are announced, so "Syri" fills them without a terminator and the last
    // 'x' must survive. The comparison names its length for that reason.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    ASSERT_EQ(OXP_GetPumpName(pump, small, 4), 0);
    EXPECT_EQ(std::string(small, 5), "Syrix");

    char large[16];
    std::fill(std::begin(large), std::end(large), 'x');
    ASSERT_EQ(OXP_GetPumpName(pump, large, 16), 0);
    // Seven characters leave 9 of the 16 announced bytes, and all of them must be overwritten with
    // zeros.
    EXPECT_EQ(std::string(large, 16), std::string("Syringe") + std::string(9, '\0'));

    // The peristaltic pump answers with its drive's device.
    EXPECT_EQ(nameOf(pumpNamed("Roller")), "RollerDrive");
    EXPECT_EQ(nameOf(pumpNamed("Syringe")), "Syringe");
}

// A syringe pump on a fake axis whose stop fails with a code of its own.
class CFailingStopPump : public Orx::CSyringePumpWithDrive
{
public:
    CFailingStopPump(Orx::IAxisInterface* drive, const std::string& name, int code)
        : Orx::CSyringePumpWithDrive(drive, name), m_code(code)
    {
    }
    void stopPumping() override
    {
        // Counted before the throw, so that the failed attempt is recorded too.
        ++stops;
        throw Orx::CDeviceAccessException(m_code, getName() + " cannot stop");
    }
    int stops = 0;

private:
    int m_code;
};

// No configuration is opened here; constructing the pumps is enough for the C API to reach them.
// The pump that can stop comes last by name, so its drive is stopped only if the loop goes on
// after both failures.
TEST_F(LookupTest, StopAllAsksEveryPumpAndAnswersWithTheFirstFailure)
{
    boost::property_tree::ptree range;
    range.put("MaxPosition", 10000);
    // Declared before the pumps, which hold pointers to these axes, so that the axes are destroyed
    // after them.
    CFakeAxis driveA("DriveA"), driveB("DriveB"), driveC("DriveC");
    for (CFakeAxis* drive : {&driveA, &driveB, &driveC})
        drive->setProperties(range);
    CFailingStopPump first(&driveA, "A", 1040);
    CFailingStopPump second(&driveB, "B", 1050);
    Orx::CSyringePumpWithDrive last(&driveC, "C");

    CLogCapture api("CApiLogger");
    // The exception's code comes back negated, and the first failure wins: -1040 and A's message,
    // not B's -1050.
    EXPECT_EQ(OXP_StopAllPumps(), -1040);
    EXPECT_EQ(lastError(), "A cannot stop");
    EXPECT_EQ(first.stops, 1);
    EXPECT_EQ(second.stops, 1);
    EXPECT_EQ(driveC.stopCount(), 1);
    // Both failures are on record.
    EXPECT_EQ(api.count("A cannot stop"), 1);
    EXPECT_EQ(api.count("B cannot stop"), 1);
}

} // namespace
} // namespace OrxTest
