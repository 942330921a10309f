/*
 * Gives the device one eight-channel INT16 output block and two receive PDO objects to carry its
 * values. Writes go through the output block, which has to be set up first; without it they return
 * an error.
 */
#include "parlo/driver/ds404/SysTecIOX6_8AO.h"

#include "parlo/driver/ds401/SysTecEmcyErrCode.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {
constexpr unsigned char CHANNELS = 8;
constexpr unsigned short OBJ_OUTPUT_VALUE = 0x7300;
} // namespace

CSysTecIOX6_8AO::CSysTecIOX6_8AO(CRemoteDevice* device)
    : CDS404MeasurementDevice(device)
{
}

CSysTecIOX6_8AO::~CSysTecIOX6_8AO() = default;

int CSysTecIOX6_8AO::setupFunctionBlocks()
{
    auto* outputs = new CDS404AnalogOutFunctionBlock(this, DS404_DATA_TYPE_INT16, CHANNELS);
    // The device did not take the block, so it is freed here.
    if (!addFunctionBlock(outputs))
        delete outputs;
    return 0;
}

int CSysTecIOX6_8AO::setupPDOs()
{
    CLogicalDeviceAccessGuard guard(this);
    // The lock covers both the test and the filling, and a list that already has entries is left
    // as it is.
    if (pdoList(RX_PDO)->isEmpty())
        setupRemoteDeviceRxPDOs();
    return 0;
}

void CSysTecIOX6_8AO::setupRemoteDeviceRxPDOs()
{
    for (unsigned char number = 0; number < 2; ++number) {
        CRemoteRxPDO* pdo = createRemoteRxPDO(number);
        // PDO 0 runs from sub 1 to 4 and PDO 1 from 5 to 8. Four values of two bytes fill the 8
        // data bytes of a CAN frame.
        for (unsigned char sub = static_cast<unsigned char>(4 * number + 1); sub <= 4 * number + 4; ++sub)
            pdo->mapProcessData(2, OBJ_OUTPUT_VALUE, sub);
    }
}

const char* CSysTecIOX6_8AO::getEmcyErrMsg(int code) const
{
    const char* text = SysTecIOXx::EmcyErrCode::toString(code);
    // An empty string, not null, is what hands the code on to the CiA 404 lookup.
    return text[0] != '\0' ? text : CDS404MeasurementDevice::getEmcyErrMsg(code);
}

int CSysTecIOX6_8AO::writeAnalogOutput(unsigned char channel, short value)
{
    CDS404AnalogOutFunctionBlock* outputs = getFunctionBlockAnalogOut();
    if (outputs == nullptr)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    return outputs->writePV(channel, static_cast<int>(value));
}

} // namespace Zub
