// What the CANopen multi-I/O devices share: a device on one I/O node whose
// lock, last device error, error texts and object dictionary come from the
// node's logical device, and the registration of its parts as devices of
// their own in the environment's device registry.
#pragma once

#include "orlix/device/io/IMultiIoInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CMultiIoCANopenBase : public IMultiIoInterface, public ICANopenDeviceInterface
{
public:
    explicit CMultiIoCANopenBase(const std::string& name);
    // Leaves the attachment of its CANopen bus, when it has one.
    ~CMultiIoCANopenBase() override;

    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    uint32_t readLastDevErr() override;
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    IDeviceInterface* deviceInterface() override;

protected:
    // Enters the part into the environment's device registry, which owns it
    // from then on. A name the registry holds already: CConfigurationException
    // (the part goes).
    template <class TPart>
    TPart* registerPart(std::unique_ptr<TPart> part)
    {
        TPart* raw = part.get();
        std::shared_ptr<IDeviceInterface> owned(part.release()->device(), [raw](IDeviceInterface*) { delete raw; });
        registerPartDevice(owned);
        return raw;
    }
    // Whether a non-zero result of the last-error read is logged on the
    // diagnostics logger.
    void setLogsLastDevErr(bool logs) { m_logsLastDevErr = logs; }

private:
    void registerPartDevice(const std::shared_ptr<IDeviceInterface>& part);

    bool m_logsLastDevErr = false;
};

} // namespace Orx
