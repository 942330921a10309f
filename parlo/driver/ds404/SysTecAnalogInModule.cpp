/*
 * Lays out the four transmit PDOs on the master side and reads channels through the device's
 * analog input block. The reads depend on that block: until it has been added they return an error
 * and leave the caller's variable alone.
 */
#include "parlo/driver/ds404/SysTecAnalogInModule.h"

#include "parlo/pdo/RemoteTxPDO.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace SysTecAnalogInModule {

namespace {
constexpr unsigned short OBJ_PROCESS_VALUE = 0x7130;
constexpr unsigned short OBJ_STATUS = 0x6150;
} // namespace

void setupTxPDOs(CDS404MeasurementDevice& device, const unsigned short (&inhibitTimes100us)[TX_PDOS])
{
    for (unsigned char number = 0; number < TX_PDOS; ++number) {
        CRemoteTxPDO* pdo = device.createRemoteTxPDO(number);
        pdo->setInhibitTime(inhibitTimes100us[number]);
        // PDO 0 takes subs 1 and 2, PDO 3 takes 7 and 8. Value and status alternate, so each PDO
        // holds 2 + 1 + 2 + 1 = 6 bytes.
        const auto first = static_cast<unsigned char>(2 * number + 1);
        for (unsigned char sub = first; sub <= first + 1; ++sub) {
            pdo->mapProcessData(2, OBJ_PROCESS_VALUE, sub);
            pdo->mapProcessData(1, OBJ_STATUS, sub);
        }
    }
}

int readValue(const CDS404MeasurementDevice& device, unsigned char channel, short& value)
{
    CDS404AnalogInFunctionBlock* inputs = device.getFunctionBlockAnalogIn();
    if (inputs == nullptr)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    int processValue = 0;
    const int result = inputs->readPV(channel, processValue);
    // Assigned after a failed read too, so the result has to be checked before the value is used.
    value = static_cast<short>(processValue);
    return result;
}

int readStatus(const CDS404MeasurementDevice& device, unsigned char channel, unsigned char& status)
{
    CDS404AnalogInFunctionBlock* inputs = device.getFunctionBlockAnalogIn();
    if (inputs == nullptr)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    return inputs->readStatus(channel, status);
}

} // namespace SysTecAnalogInModule
} // namespace Zub
