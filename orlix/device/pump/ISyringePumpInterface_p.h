// The private part of ISyringePumpInterface; the syringe pumps extend it.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/IPumpInterface_p.h"
#include "orlix/device/pump/Syringe.h"

namespace Orx {

class IDeviceIoInterface;
class ISyringePumpInterface;

class ORLIX_DEVICE_EXPORT ISyringePumpInterfacePrivate : public IPumpInterfacePrivate
{
public:
    // Takes ownership of ioInterface (may be null).
    ISyringePumpInterfacePrivate(ISyringePumpInterface* owner, const CSyringe& syringe,
                                 IDeviceIoInterface* ioInterface, double maximumForce);
    ~ISyringePumpInterfacePrivate() override;

    CSyringe syringe;
    IDeviceIoInterface* ioInterface;
    // Newtons; reported by the concrete pumps as device property 0.
    double maximumForce;
};

} // namespace Orx
