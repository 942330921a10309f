// The stand-alone buffered simulated analog-input device: samples from
// connectToDevice to disconnectFromDevice, with no bus check. Its inputs
// start at 0.0.
#pragma once

#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogIn.h"
#include "orlix/driver/sim/SimDeviceInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CBufferedSimAnalogInDevice : public CSimDeviceInterface,
                                                    public CBufferedSimAnalogIn
{
public:
    explicit CBufferedSimAnalogInDevice(const std::string& name);
    ~CBufferedSimAnalogInDevice() override;

    void connectToDevice() override;
    void disconnectFromDevice() override;
};

} // namespace Orx
