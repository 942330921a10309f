/*
 * Gives the I/O tests a known state around each test and devices that run a settable function
 * before the read, which may throw in place of an answer.
 */
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

namespace OrxTest {

const char* const kEarlierText = "text of an earlier failure";

std::string simIoConfigFolder()
{
    return std::string(ORLIX_CONFIG_DIR) + "/sim_io";
}

double CThrowingAnalogInDevice::readInput(unsigned char channel)
{
    // An empty std::function would itself throw when called, so it is tested first.
    if (failure)
        failure();
    return CFakeAnalogInDevice::readInput(channel);
}

unsigned int CThrowingAnalogInDevice::readStatus(unsigned char channel)
{
    if (failure)
        failure();
    return CFakeAnalogInDevice::readStatus(channel);
}

unsigned int CThrowingControllerDevice::readStatus(unsigned char channel)
{
    if (failure)
        failure();
    return CFakeControllerDevice::readStatus(channel);
}

void CIoApiTest::SetUp()
{
    OXB_Close();
    // Set after the close, so that nothing in the set-up can replace the text.
    OXB_SetLastErrorString(kEarlierText);
}

void CIoApiTest::TearDown()
{
    OXB_Close();
}

} // namespace OrxTest
