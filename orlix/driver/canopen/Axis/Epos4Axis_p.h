// The private part of CEpos4Axis; the fourth-generation pump axis derives
// its part from it and sets the digital devices itself.
#pragma once

#include "orlix/driver/canopen/Axis/EposAxisBase_p.h"
#include "orlix/driver/canopen/Axis/ProcDataRelay_p.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>

namespace Orx {

class CDS402StandardDigitalIn;
class CDS402StandardDigitalOut;
class CEpos4AnalogIn;
class CEpos4AnalogOut;
class CEpos4Axis;

class ORLIX_CANOPEN_EXPORT CEpos4AxisPrivate : public CEposAxisBasePrivate, public IProcDataChangeHandler
{
public:
    explicit CEpos4AxisPrivate(CEpos4Axis* axis);
    ~CEpos4AxisPrivate() override;

    // 3160h: event 1 on the analog channel; 60FDh: the digital input
    // changes. A failure is logged on the device logger.
    void onProcDataChange(const Zub::CObjDicIndex& index) override;

    std::shared_ptr<CEpos4AnalogIn> epos4AnalogIn;
    std::shared_ptr<CEpos4AnalogOut> epos4AnalogOut;
    // Null until set; a null input device gets no input changes.
    std::shared_ptr<CDS402StandardDigitalIn> standardDigitalIn;
    std::shared_ptr<CDS402StandardDigitalOut> standardDigitalOut;
};

} // namespace Orx
