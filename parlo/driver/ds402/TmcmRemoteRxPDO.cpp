#include "parlo/driver/ds402/TmcmRemoteRxPDO.h"

#include "parlo/common/StackDiag.h"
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
    PARLO_CHECK(m_mappedObjCnt < 8, "m_MappedObjCnt < 8");
    if (!hasUsableCobId())
        // Its identifier belongs to another service of the node.
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    int result = writePdoValid(false);
    if (result >= 0)
        result = writePdoMappingDisabled(writer);
    if (result >= 0)
        result = writeMappingEntries(writer, changed, 0, m_mappedObjCnt);
    if (result >= 0)
        result = writeNoOfMappingEntries(m_mappedObjCnt, writer, changed);
    if (result >= 0)
        result = writePdoValid(true);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return result;
}

} // namespace Zub
