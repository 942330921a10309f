/*
 * Gives the device one eight-channel INT16 input block and the matching PDO objects, then answers
 * channel calls through that block. Value and status reads go through the shared SYS TEC helpers,
 * while the channel enable is handled here. The function block has to be set up before any of
 * these calls can succeed.
 */
#include "parlo/driver/ds404/SysTecIOX4_8AI.h"

#include "parlo/driver/ds401/SysTecEmcyErrCode.h"
#include "parlo/driver/ds404/SysTecAnalogInModule.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"
#include "zub/ErrorCodes.h"

namespace Zub {

CSysTecIOX4_8AI::CSysTecIOX4_8AI(CRemoteDevice* device)
    : CDS404MeasurementDevice(device)
{
}

CSysTecIOX4_8AI::~CSysTecIOX4_8AI() = default;

int CSysTecIOX4_8AI::setupFunctionBlocks()
{
    auto* inputs = new CDS404AnalogInFunctionBlock(this, DS404_DATA_TYPE_INT16, SysTecAnalogInModule::CHANNELS);
    // A refused block still belongs to this method; an accepted one belongs to the device.
    if (!addFunctionBlock(inputs))
        delete inputs;
    return 0;
}

int CSysTecIOX4_8AI::setupPDOs()
{
    CLogicalDeviceAccessGuard guard(this);
    // Only an empty list is filled, so a repeated call adds no second set.
    if (pdoList(TX_PDO)->isEmpty())
        setupRemoteDeviceTxPDOs();
    return 0;
}

void CSysTecIOX4_8AI::setupRemoteDeviceTxPDOs()
{
    // In units of 100 us: 1013 is 101.3 ms, and each further PDO waits 0.2 ms longer.
    static const unsigned short inhibitTimes[SysTecAnalogInModule::TX_PDOS] = {1013, 1015, 1017, 1019};
    SysTecAnalogInModule::setupTxPDOs(*this, inhibitTimes);
}

const char* CSysTecIOX4_8AI::getEmcyErrMsg(int code) const
{
    const char* text = SysTecIOXx::EmcyErrCode::toString(code);
    return text[0] != '\0' ? text : CDS404MeasurementDevice::getEmcyErrMsg(code);
}

int CSysTecIOX4_8AI::accessChannelEnabled(unsigned char channel, bool& enabled, eDataAccessType access)
{
    CDS404AnalogInFunctionBlock* inputs = getFunctionBlockAnalogIn();
    if (inputs == nullptr)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    unsigned char mode = enabled ? 1 : 0;
    const int result = inputs->accessOperatingMode(channel, mode, access);
    // Any mode other than 1 comes back as false, so a mode of 2 reads as not enabled.
    enabled = mode == 1;
    return result;
}

int CSysTecIOX4_8AI::readAnalogValue(unsigned char channel, short& value)
{
    return SysTecAnalogInModule::readValue(*this, channel, value);
}

int CSysTecIOX4_8AI::readChannelStatus(unsigned char channel, unsigned char& status)
{
    return SysTecAnalogInModule::readStatus(*this, channel, status);
}

} // namespace Zub
