// What holds a pump's liquid (a syringe, a tube) and how much one position
// unit of the drive moves. A limit of -1 (or less) means no limit.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT IPumpContainerInterface
{
public:
    virtual ~IPumpContainerInterface();

    virtual double milliLitersPerPositionUnit() const = 0;
    // The base has no limits: -1.0.
    virtual double maximumFlow_ml_s() const;
    virtual double maximumVolume_ml() const;

protected:
    IPumpContainerInterface() = default;
    IPumpContainerInterface(const IPumpContainerInterface&) = default;
    IPumpContainerInterface& operator=(const IPumpContainerInterface&) = default;
};

} // namespace Orx
