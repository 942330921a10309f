// The simulated I/O that every simulated axis carries: digital and analog
// inputs and outputs named after the axis (axis name + "DigitalIn",
// "DigitalOut", "AnalogIn", "AnalogOut"), with the axis as their device.
#pragma once

#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class CSimAxis;

class ORLIX_SIM_EXPORT CSimAxisDigitalIn : public CSimDigitalIn
{
public:
    explicit CSimAxisDigitalIn(CSimAxis* axis);
    ~CSimAxisDigitalIn() override;
};

class ORLIX_SIM_EXPORT CSimAxisDigitalOut : public CSimDigitalOut
{
public:
    explicit CSimAxisDigitalOut(CSimAxis* axis);
    ~CSimAxisDigitalOut() override;
};

class ORLIX_SIM_EXPORT CSimAxisAnalogIn : public CSimAnalogIn
{
public:
    explicit CSimAxisAnalogIn(CSimAxis* axis);
    ~CSimAxisAnalogIn() override;

    // The axis ends the noise timer before it goes, since the timer asks the
    // axis for its bus.
    using CSimAnalogIn::stopNoiseSimulation;
};

class ORLIX_SIM_EXPORT CSimAxisAnalogOut : public CSimAnalogOut
{
public:
    explicit CSimAxisAnalogOut(CSimAxis* axis);
    ~CSimAxisAnalogOut() override;
};

} // namespace Orx
