// The stand-alone simulated digital-input device: a simulated device base and
// the simulated inputs of CSimDigitalIn under one name. Connecting and
// disconnecting change no value.
#pragma once

#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"
#include "orlix/driver/sim/SimDeviceInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimDigitalInDevice : public CSimDeviceInterface, public CSimDigitalIn
{
public:
    explicit CSimDigitalInDevice(const std::string& name);
    ~CSimDigitalInDevice() override;
};

} // namespace Orx
