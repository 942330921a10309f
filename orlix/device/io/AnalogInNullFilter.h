// The pass-through filter every analog input channel starts with.
#pragma once

#include "orlix/device/io/IAnalogInFilterInterface.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAnalogInNullFilter : public IAnalogInFilterInterface
{
public:
    ~CAnalogInNullFilter() override;
    double filterValue(double raw) override;
};

} // namespace Orx
