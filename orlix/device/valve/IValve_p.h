// The private part of IValve; concrete valve types derive their own private
// classes from it and hand an instance to the valve constructor.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/device/valve/ValveFlags.h"

#include <limits>

namespace Orx {

class ORLIX_DEVICE_EXPORT IValvePrivate
{
public:
    explicit IValvePrivate(IValve* owner) : valve(owner) {}
    virtual ~IValvePrivate();
    IValvePrivate(const IValvePrivate&) = delete;
    IValvePrivate& operator=(const IValvePrivate&) = delete;

    IValve* q_func() const { return valve; }

    IValve* valve;
    double maximumPressure_bar = std::numeric_limits<double>::max();
    int portCount = 2;
    CValveFlags valveFlags;
    IValve::SwitchingSignal switchingPositionReached;
};

} // namespace Orx
