// The part every CANopen driver shares: it is a device (IDeviceInterface)
// whose access lock, last device error, error texts and object dictionary
// come from its stack logical device. A driver derives from its device-layer
// interface and from this class, and supplies getCANopenDevice and
// connectToDevice.
//
// The access lock is the node's recursive data-access mutex: every driver on
// one node shares it with the stack's profile calls and PDO transmission.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>
#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CCANopenDeviceImpl : public IDeviceInterface, public ICANopenDeviceInterface
{
public:
    explicit CCANopenDeviceImpl(const std::string& name);
    // Leaves the attachment of its CANopen bus, when it has one.
    ~CCANopenDeviceImpl() override;

    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // The code of the node's last emergency (or of 1003h sub 1).
    uint32_t readLastDevErr() override;
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    IDeviceInterface* deviceInterface() override;
};

} // namespace Orx
