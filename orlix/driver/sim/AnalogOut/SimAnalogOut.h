// Simulated analog outputs: each written value is stored and logged, and
// reading returns it unchanged. 32 outputs at first; the table grows when a
// channel object binds to a number beyond it. No timer, no thread.
#pragma once

#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <memory>
#include <string>

namespace Orx {

class CSimBus;
class CSimAnalogOutPrivate;

class ORLIX_SIM_EXPORT CSimAnalogOut : public IAnalogOutInterface
{
public:
    static constexpr unsigned short InitialNumberOfChannels = 32;

    CSimAnalogOut(const std::string& name, IDeviceInterface* device);
    CSimAnalogOut(const CSimAnalogOut&) = delete;
    CSimAnalogOut& operator=(const CSimAnalogOut&) = delete;
    ~CSimAnalogOut() override;

    // Bus check, channel check (beyond the table: std::out_of_range, nothing
    // stored), the TRACE line, then the value is stored.
    void writeOutput(unsigned int channel, double value) override;
    // Bus check, channel check, the stored value.
    double readOutput(unsigned int channel) override;

    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    // Binds the channel object and grows the table to twice its size, or to
    // twice the channel number when that is larger, when the number is
    // beyond it.
    void addChannel(IRemoteIoChannel* channel) override;

    // The stored value without bus check; beyond the table: std::out_of_range.
    double getSimulatedOutput(unsigned char channel) const;
    CSimBus* simBus();

protected:
    // For devices whose layout fixes the number of outputs: the table gets
    // count entries; kept entries keep their values, new ones are 0.
    void setNumberOfChannels(unsigned short count);
    // Stores a value without bus check; beyond the table: std::out_of_range.
    void storeOutput(unsigned int channel, double value);

private:
    std::unique_ptr<CSimAnalogOutPrivate> d;
};

} // namespace Orx
