// A multi-axis system built from a configuration, driven through the C API
// alone: look-up by name, enabling, homing by priority, an XY move and its
// position read back.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "tests/support/WaitFor.h"

#include <chrono>

namespace OrxTest {
namespace {

// The simulated homing and moves take real seconds.
const std::chrono::milliseconds kLong(60000);

class ConfiguredAxisSystemTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { openAndStart(configFolder("axis_systems")); }
    static void TearDownTestSuite() { stopAndClose(); }
};

TEST_F(ConfiguredAxisSystemTest, TheMultiAxisSystemHomesMovesAndReportsItsPosition)
{
    dev_hdl xyz = 0;
    ASSERT_EQ(OXA_LookupAxisSystemByName("XYZ", &xyz), 0);
    EXPECT_EQ(xyz, systemHandleOf(Orx::IAxisSystem::NameServer.lookup("XYZ")));
    EXPECT_EQ(OXA_GetAxisSystemAxisNumber(xyz), 3);

    ASSERT_EQ(OXA_Enable(xyz), 0);
    ASSERT_EQ(OXA_FindHome(xyz), 0);
    ASSERT_TRUE(waitFor([&] { return OXA_IsHomingPosAttained(xyz) == 1; }, kLong));

    ASSERT_EQ(OXA_MoveToPosXY(xyz, 20.0, 30.0, 1.0, 0), 0);
    ASSERT_TRUE(waitFor([&] { return OXA_IsTargetPosReached(xyz) == 1; }, kLong));
    double x = 0.0;
    double y = 0.0;
    ASSERT_EQ(OXA_GetActualPostitionXY(xyz, &x, &y), 0);
    EXPECT_NEAR(x, 20.0, 0.05);
    EXPECT_NEAR(y, 30.0, 0.05);
}

} // namespace
} // namespace OrxTest
