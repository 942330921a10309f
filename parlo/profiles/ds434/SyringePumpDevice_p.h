// Private part of CSyringePumpDevice.
#pragma once

#include "parlo/profiles/ds434/IoInterface.h"
#include "parlo/profiles/ds434/SyringePumpDeviceBase_p.h"

#include <memory>

namespace Zub {
namespace DS434Pump {

class PARLO_EXPORT CSyringePumpDevicePrivate : public CSyringePumpDeviceBasePrivate
{
public:
    CSyringePumpDevicePrivate();
    ~CSyringePumpDevicePrivate() override;

    // Pump status change: event 6 for the calibration bit, then 3 or 2 for
    // the dosing bit.
    void handlePumpStatusChange();

    // Made by the pump's constructor.
    std::unique_ptr<CIoInterface> io;
};

} // namespace DS434Pump
} // namespace Zub
