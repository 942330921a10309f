// The controller C API on the configured local controller channels of
// config/sim_local_control: they are counted and found like device-side
// channels; a status read is refused and leaves the loop alone.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_Controller_API.h"

namespace OrxTest {
namespace {

using CLocalChannelApiTest = CIoApiTest;

TEST_F(CLocalChannelApiTest, ReadStatusOnALocalChannelGivesMinus95AndLeavesTheLoop)
{
    const std::string folder = std::string(ORLIX_CONFIG_DIR) + "/sim_local_control";
    ASSERT_EQ(OXB_Open(folder.c_str(), nullptr), 0);
    EXPECT_GE(OXC_GetNoOfControlChannels(), 5);
    dev_hdl oven = 0;
    ASSERT_EQ(OXC_LookupChanByName("OvenPid", &oven), 0);
    OXB_SetLastErrorString(kEarlierText);

    std::uint32_t status = 99;
    EXPECT_EQ(OXC_ReadStatus(oven, &status), -95);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(OXC_IsControlLoopEnabled(oven), 0);
    EXPECT_EQ(lastError(), kEarlierText);

    EXPECT_EQ(OXC_WriteSetPointUnscaled(oven, 55.0), 0);
    double setPoint = 0;
    EXPECT_EQ(OXC_GetSetPoint(oven, &setPoint), 0);
    EXPECT_DOUBLE_EQ(setPoint, 55.0);
}

} // namespace
} // namespace OrxTest
