// The private part of CElmoAxis; the 2VI and Melvar pump axes derive theirs
// from it. A part that replaces standardDigitalIn releases the old device
// before it makes the new one: both carry the name "<axis>DigitalIn".
#pragma once

#include "orlix/driver/canopen/Axis/AxisCANopenDS402_p.h"
#include "orlix/driver/canopen/Axis/ProcDataRelay_p.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>

namespace Orx {

class CDS402StandardDigitalIn;
class CDS402StandardDigitalOut;
class CElmoAnalogIn;
class CElmoAxis;

class ORLIX_CANOPEN_EXPORT CElmoAxisPrivate : public CAxisCANopenDS402Private, public IProcDataChangeHandler
{
public:
    explicit CElmoAxisPrivate(CElmoAxis* axis);
    ~CElmoAxisPrivate() override;

    // 2205h: event 1 on the analog channel; 60FDh: the digital input
    // changes. A failure is logged on the device logger.
    void onProcDataChange(const Zub::CObjDicIndex& index) override;

    std::shared_ptr<CElmoAnalogIn> elmoAnalogIn;
    std::shared_ptr<CDS402StandardDigitalIn> standardDigitalIn;
    std::shared_ptr<CDS402StandardDigitalOut> standardDigitalOut;
};

} // namespace Orx
