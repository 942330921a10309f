// The CiA 305 layer setting services of a CANopen bus in the device layer's
// error style: each operation calls the stack's LSS master and turns a
// negative result into CDeviceAccessException. Runs in the caller's thread
// and blocks for the LSS exchange.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "parlo/common/CANopenData.h"

namespace Zub {
class CIdentityObject;
class CLSSAddressRange;
class CLSSMaster;
} // namespace Zub

namespace Orx {

class ORLIX_CANOPEN_EXPORT CLSSMaster
{
public:
    // Not owned: the master node keeps its LSS master.
    explicit CLSSMaster(Zub::CLSSMaster* master);
    virtual ~CLSSMaster();
    CLSSMaster(const CLSSMaster&) = delete;
    CLSSMaster& operator=(const CLSSMaster&) = delete;

    void activateBaudRate();
    void configureBaudRate(Zub::eBaudRate rate);
    void configureNodeId(signed char nodeId);
    // True when a slave of the range answered; no answer is no error.
    bool identify(const Zub::CLSSAddressRange& range);
    bool identifyNonConfigured();
    Zub::CIdentityObject inquireLSSAddress();
    unsigned char inquireNodeId();
    void selectBaudRate(Zub::eBaudRate rate);
    void storeConfiguration();
    void switchToStateConfiguration(const Zub::CIdentityObject& identity);
    void switchToStateConfigurationGlobal();
    void switchToStateWaitingGlobal();

private:
    Zub::CLSSMaster* m_master;
};

} // namespace Orx
