/*
 * Configures a receive PDO with the transmission type step left out, and refuses a direct request
 * to write that type with an error code.
 */
#include "parlo/driver/ds402/TmcmRemoteRxPDO.h"

#include "zub/ErrorCodes.h"

namespace Zub {

CTmcmRemoteRxPDO::CTmcmRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber)
    : CRemoteRxPDO(host, pdoNumber, PDO_TRANSMISSION_EVENT_PROFILE)
{
}

CTmcmRemoteRxPDO::~CTmcmRemoteRxPDO() = default;

int CTmcmRemoteRxPDO::writeTransmissionType(ICfgWriter*, bool&)
{
    return -ZUB_ERR_CAN_NOT_SUPPORTED;
}

int CTmcmRemoteRxPDO::writeCfgToDev(ICfgWriter* writer, bool& changed)
{
    return writeConfiguration(writer, changed, WITHOUT_TRANSMISSION_TYPE);
}

} // namespace Zub
