// The CiA 301 identity of a node (object 1018h: vendor id, product code,
// revision number, serial number), which is also its CiA 305 LSS address.
// Filled by SDO, by LSS inquiry, or by the caller.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/sdo/SDOClient.h"

namespace Zub {

class CCANopenBus;
class CLSSMaster;

class PARLO_EXPORT CIdentityObject
{
public:
    // LSS address parts.
    enum Index { VENDOR_ID = 0, PRODUCT_CODE = 1, REVISION_NUMBER = 2, SERIAL_NUMBER = 3 };

    CIdentityObject() = default;
    CIdentityObject(unsigned int vendorId, unsigned int productCode, unsigned int revisionNumber,
                    unsigned int serialNumber);
    explicit CIdentityObject(CSDOClient& client);
    explicit CIdentityObject(CLSSMaster& lss);

    int readFromSDOClient(CSDOClient& client);
    // Inquires the LSS address of the slave in configuration state.
    int readFromLSSDevice(CLSSMaster& lss);
    // Reads any node of the bus, also one whose own client is filed there;
    // that client's transfers wait meanwhile. Each upload waits up to
    // transferTimeoutMs for its answer.
    int readFromNode(unsigned char nodeId, CCANopenBus* bus,
                     unsigned int transferTimeoutMs = CSDOClient::TRANSFER_TIMEOUT_DEFAULT);

    bool isValid() const { return m_vendorId != 0 && m_productCode != 0; }
    unsigned int vendorId() const { return m_vendorId; }
    unsigned int productCode() const { return m_productCode; }
    unsigned int revisionNumber() const { return m_revisionNumber; }
    unsigned int serialNumber() const { return m_serialNumber; }
    void setVendorId(unsigned int value) { m_vendorId = value; }
    void setProductCode(unsigned int value) { m_productCode = value; }
    // The four values by LSS address part; for the LSS master.
    unsigned int& part(Index index);

private:
    void invalidate();

    unsigned int m_vendorId = 0;
    unsigned int m_productCode = 0;
    unsigned int m_revisionNumber = 0;
    unsigned int m_serialNumber = 0;
};

} // namespace Zub
