// A simulated LED array: the simulated analog-output device with the LED
// array model, on "SimulatedBus". Its layout comes from the configuration;
// object access answers from the simulated dictionary, in which each group's
// table is preloaded empty, once. Writes are kept (readOutput returns them) and a
// bank, group or global write goes to the model, which refreshes the
// members' channel objects. No thread, no polling.
#pragma once

#include "orlix/driver/ledarray/ILedArrayInterface.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDevice.h"

#include <memory>
#include <string>

namespace Orx {

class CSimLedArrayDevicePrivate;

class CSimLedArrayDevice : public CSimAnalogOutDevice, public ILedArrayInterface
{
public:
    // 12 LED channels and 1 bank: 14 outputs.
    explicit CSimLedArrayDevice(const std::string& name);
    ~CSimLedArrayDevice() override;

    using CSimAnalogOut::device;

    // "HardwareVersion" (optional), "ChannelCount" with the attributes
    // "Single", "Bank" and "Group" (required; a layout whose outputs or
    // group tables would leave their objects, see ledArrayLayoutFault, is
    // refused), "ReadConfigFromDevice" (optional). The outputs
    // follow the counts. Running it again with the same entry changes
    // nothing.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Needs the simulated bus; writes 0 to 2003h, reports digital and analog
    // inputs and outputs (CiA 401), creates the channel objects when asked
    // (not on hardware version 1).
    void connectToDevice() override;
    // No range or bus check: a channel beyond the outputs throws
    // COutOfRangeException, any value is kept.
    void writeOutput(unsigned int channel, double value) override;

private:
    std::unique_ptr<CSimLedArrayDevicePrivate> d;
};

} // namespace Orx
