/*
 * Reads the four identity values of a node either by SDO upload of object 1018h or by LSS inquiry
 * and keeps them in one object. Both readers clear the old values first, then fill them in
 * ascending order through part() and stop at the first failure. Reading by node id runs the SDO
 * path on a temporary client that takes over on the bus for as long as the call lasts.
 */
#include "parlo/device/IdentityObject.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/StackDiag.h"
#include "parlo/lss/LSSMaster.h"
#include "parlo/sdo/SdoClientTakeover.h"
#include "parlo/sdo/SDOClient.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {
constexpr unsigned short OBJ_IDENTITY = 0x1018;
} // namespace

CIdentityObject::CIdentityObject(unsigned int vendorId, unsigned int productCode, unsigned int revisionNumber,
                                 unsigned int serialNumber)
    : m_vendorId(vendorId), m_productCode(productCode), m_revisionNumber(revisionNumber), m_serialNumber(serialNumber)
{
}

CIdentityObject::CIdentityObject(CSDOClient& client)
{
    readFromSDOClient(client);
}

CIdentityObject::CIdentityObject(CLSSMaster& lss)
{
    readFromLSSDevice(lss);
}

void CIdentityObject::invalidate()
{
    m_vendorId = m_productCode = m_revisionNumber = m_serialNumber = 0;
}

unsigned int& CIdentityObject::part(Index index)
{
    switch (index) {
    case VENDOR_ID:
        return m_vendorId;
    case PRODUCT_CODE:
        return m_productCode;
    case REVISION_NUMBER:
        return m_revisionNumber;
    // Stands for SERIAL_NUMBER and also catches a value outside the enum, so that every path
    // returns a reference.
    default:
        return m_serialNumber;
    }
}

int CIdentityObject::readFromSDOClient(CSDOClient& client)
{
    invalidate();
    for (unsigned char sub = 1; sub <= 4; ++sub) {
        // Subindices count from 1 but Index counts from 0: sub 1 fills VENDOR_ID, sub 4 fills
        // SERIAL_NUMBER.
        const int result = client.readObjDicEntry(&part(Index(sub - 1)), 4, OBJ_IDENTITY, sub, true);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CIdentityObject::readFromLSSDevice(CLSSMaster& lss)
{
    invalidate();
    for (int index = VENDOR_ID; index <= SERIAL_NUMBER; ++index) {
        const int result = lss.inquireLSSAddressPart(Index(index), part(Index(index)));
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

int CIdentityObject::readFromNode(unsigned char nodeId, CCANopenBus* bus, unsigned int transferTimeoutMs)
{
    if (bus == nullptr)
        return -ZUB_ERR_CAN_NOT_CONNECTED;
    CSDOClient client(nodeId, transferTimeoutMs);
    // Declared after the client so that it is destroyed first, while the client still exists.
    CSdoClientTakeover takeover(*bus, client);
    return readFromSDOClient(client);
}

} // namespace Zub
