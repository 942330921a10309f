// CiA 305 LSS master: switches slaves between waiting and configuration
// state, configures node id and bit timing, stores the configuration,
// inquires a slave's address and node id, and identifies slaves. Operations
// run on the caller's thread; answers arrive on "CAN Dispatch".
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/common/CANopenData.h"
#include "parlo/device/IdentityObject.h"
#include "parlo/lss/LSSMsg.h"

#include <memory>

namespace Zub {

class CLSSMasterPrivate;

class PARLO_EXPORT CLSSMaster : public CCANListener
{
public:
    static constexpr unsigned short TRANSFER_TIMEOUT_DEFAULT_MS = 200;
    static constexpr unsigned short STORE_TIMEOUT_DEFAULT_MS = 1000;
    static constexpr unsigned short SWITCH_DELAY_MS = 200;

    // Does not register itself on the bus; its owner does.
    explicit CLSSMaster(CCANopenBus* bus);
    ~CLSSMaster() override;
    CLSSMaster(const CLSSMaster&) = delete;
    CLSSMaster& operator=(const CLSSMaster&) = delete;

    void processRxMsg(const CCANMsg& msg) override;

    int switchToStateConfigurationGlobal();
    int switchToStateWaitingGlobal();
    int switchToStateConfiguration(const CIdentityObject& identity);
    int configureNodeId(signed char nodeId);
    int configureBaudRate(eBaudRate rate);
    int activateBaudRate();
    int storeConfiguration();
    int inquireLSSAddressPart(CIdentityObject::Index index, unsigned int& value);
    int inquireLSSAddress(CIdentityObject& identity);
    int inquireNodeId(unsigned char& nodeId);
    int identify(const CLSSAddressRange& range, bool& found);
    int identifyNonConfigured(bool& found);
    int selectBaudRate(eBaudRate rate);

    unsigned short transferTimeout() const;
    void setTransferTimeout(unsigned short ms);
    void setDefaultTransferTimeout();

private:
    std::unique_ptr<CLSSMasterPrivate> d;
};

} // namespace Zub
