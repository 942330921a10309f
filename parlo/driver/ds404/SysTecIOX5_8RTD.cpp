/*
 * Gives the device one eight-channel INT16 input block and the matching PDO objects, then answers
 * temperature and status reads through the shared SYS TEC helpers. Those reads return an error
 * until the function block is in place.
 */
#include "parlo/driver/ds404/SysTecIOX5_8RTD.h"

#include "parlo/driver/ds401/SysTecEmcyErrCode.h"
#include "parlo/driver/ds404/SysTecAnalogInModule.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"

namespace Zub {

CSysTecIOX5_8RTD::CSysTecIOX5_8RTD(CRemoteDevice* device)
    : CDS404MeasurementDevice(device)
{
}

CSysTecIOX5_8RTD::~CSysTecIOX5_8RTD() = default;

int CSysTecIOX5_8RTD::setupFunctionBlocks()
{
    auto* inputs = new CDS404AnalogInFunctionBlock(this, DS404_DATA_TYPE_INT16, SysTecAnalogInModule::CHANNELS);
    // Ownership passes to the device only when it accepts the block.
    if (!addFunctionBlock(inputs))
        delete inputs;
    return 0;
}

int CSysTecIOX5_8RTD::setupPDOs()
{
    CLogicalDeviceAccessGuard guard(this);
    // PDO objects already in the list are kept, and nothing is added to them.
    if (pdoList(TX_PDO)->isEmpty())
        setupRemoteDeviceTxPDOs();
    return 0;
}

void CSysTecIOX5_8RTD::setupRemoteDeviceTxPDOs()
{
    // In units of 100 us, from 50.1 ms for PDO 0 to 50.7 ms for PDO 3.
    static const unsigned short inhibitTimes[SysTecAnalogInModule::TX_PDOS] = {501, 503, 505, 507};
    SysTecAnalogInModule::setupTxPDOs(*this, inhibitTimes);
}

const char* CSysTecIOX5_8RTD::getEmcyErrMsg(int code) const
{
    const char* text = SysTecIOXx::EmcyErrCode::toString(code);
    return text[0] != '\0' ? text : CDS404MeasurementDevice::getEmcyErrMsg(code);
}

int CSysTecIOX5_8RTD::readTemperature(unsigned char channel, short& value)
{
    return SysTecAnalogInModule::readValue(*this, channel, value);
}

int CSysTecIOX5_8RTD::readChannelStatus(unsigned char channel, unsigned char& status)
{
    return SysTecAnalogInModule::readStatus(*this, channel, status);
}

} // namespace Zub
