// The device errors of an axis (code bit for bit, text by the copy rule) and
// the position-marker query, which only EPOS axes answer with 1.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "tests/support/FakeAxis.h"
#include "tests/support/TestAxisSystem.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace OrxTest {
namespace {

// Reports a fixed device error code and records the code it is asked about.
class CErrorAxis : public CFakeAxis
{
public:
    using CFakeAxis::CFakeAxis;
    std::uint32_t readLastDevErr() override { return code; }
    std::string getDevErrMsg(std::uint32_t error) const override
    {
        asked = error;
        return "Overcurrent";
    }
    std::uint32_t code = 0;
    mutable std::uint32_t asked = 0;
};

using AxisDeviceErrorTest = CMotionApiTest;

TEST_F(AxisDeviceErrorTest, CodeIsStoredBitForBit)
{
    CErrorAxis axis("E");
    const dev_hdl handle = axisHandleOf(&axis);
    for (std::uint32_t code : {0u, 1u, 0x7FFFFFFFu, 0x80000005u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        axis.code = code;
        int32_t error = 12345;
        ASSERT_EQ(OXA_ReadLastAxisDevErr(handle, &error), 0);
        EXPECT_EQ(static_cast<std::uint32_t>(error), code);
    }
    char text[16] = {};
    ASSERT_EQ(OXA_GetDevErrMsg(handle, -1, text, sizeof text - 1), 0);
    EXPECT_EQ(axis.asked, 0xFFFFFFFFu);
    EXPECT_STREQ(text, "Overcurrent");
}

using SimulatedAxisErrorTest = CSimMotionTest;

// "Simulated Drive Error" has 21 characters.
TEST_F(SimulatedAxisErrorTest, TextFollowsTheCopyRule)
{
    const dev_hdl lift = configuredAxis("Lift");
    int32_t error = 7;
    ASSERT_EQ(OXA_ReadLastAxisDevErr(lift, &error), 0);
    EXPECT_EQ(error, 0);

    struct CCase
    {
        int16_t size;
        long result;
        std::string written;  // the first size bytes of the buffer afterwards
    };
    const std::string text = "Simulated Drive Error";
    for (const CCase& c : {CCase{32, 0, text + std::string(11, '\0')},
                           CCase{16, 0, text.substr(0, 16)}, CCase{10, 0, text.substr(0, 10)},
                           CCase{0, 0, ""}, CCase{-1, -22, ""}}) {
        SCOPED_TRACE(c.size);
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(OXA_GetDevErrMsg(lift, 3, buffer, c.size), c.result);
        EXPECT_EQ(std::string(buffer, c.written.size()), c.written);
        // Nothing beyond the size is touched.
        EXPECT_EQ(buffer[c.written.size()], '#');
    }
    EXPECT_EQ(lastError(), "Invalid buffer size parameter");
    EXPECT_EQ(OXA_GetDevErrMsg(lift, 3, nullptr, 0), 0);
    EXPECT_EQ(OXA_GetDevErrMsg(lift, 3, nullptr, 5), -22);
    EXPECT_EQ(lastError(), "Invalid buffer parameter");
}

TEST_F(SimulatedAxisErrorTest, NoSimulatedOrFakeAxisSupportsPositionMarkers)
{
    CTestAxisSystem system("Markers", 2);
    CLogCapture log("CApiLogger");
    markLastError();
    EXPECT_EQ(OXA_IsPosMarkerSupported(configuredAxis("Lift")), 0);
    EXPECT_EQ(OXA_IsPosMarkerSupported(axisHandleOf(system.fake(0))), 0);
    EXPECT_EQ(OXA_IsPosMarkerSupported(systemHandleOf(&system)), 0);
    EXPECT_EQ(OXA_IsPosMarkerSupported(0), 0);
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(lastError(), kUntouched);
}

} // namespace
} // namespace OrxTest
