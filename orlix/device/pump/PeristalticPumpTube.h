// The tube of a peristaltic pump: a fixed volume per rotor revolution, the
// drive's position unit. No flow or volume limit of its own.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/IPumpContainerInterface.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CPeristalticPumpTube : public IPumpContainerInterface
{
public:
    explicit CPeristalticPumpTube(double milliLitersPerRevolution = 1.0);
    CPeristalticPumpTube(const CPeristalticPumpTube& other) = default;
    CPeristalticPumpTube& operator=(const CPeristalticPumpTube& other) = default;
    ~CPeristalticPumpTube() override;

    double milliLitersPerRevolution() const { return m_milliLitersPerRevolution; }
    double milliLitersPerPositionUnit() const override { return m_milliLitersPerRevolution; }

private:
    double m_milliLitersPerRevolution;
};

} // namespace Orx
