// 32 simulated digital outputs in one 32-bit word (bit n = channel n) that
// keep the written states.
#pragma once

#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Orx {

class CSimBus;

class ORLIX_SIM_EXPORT CSimDigitalOut : public IDigitalOutInterface
{
public:
    static constexpr unsigned short NumberOfChannels = 32;

    CSimDigitalOut(const std::string& name, IDeviceInterface* device);
    CSimDigitalOut(const CSimDigitalOut&) = delete;
    CSimDigitalOut& operator=(const CSimDigitalOut&) = delete;
    ~CSimDigitalOut() override;

    // Channel check (from 32 on: std::out_of_range, nothing changes), the
    // TRACE line, the virtual writeOutputs (bus check), then channel event 2.
    void writeOutput(unsigned char channel, bool on) override;
    // Bus check; new word = values | (old & ~mask): bits of values outside
    // the mask are set as well. No channel event.
    void writeOutputs(unsigned int mask, unsigned int values) override;
    // No bus check.
    unsigned int readOutputs() override;
    // No bus check; a channel from 32 on throws std::out_of_range
    // "Digital output channel <n> out of range (32)".
    bool isOn(unsigned char channel) const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    // The word, without bus check.
    unsigned int outputStates() const;
    CSimBus* simBus();

private:
    IDeviceInterface* const m_Device;
    const std::string m_Name;
    std::atomic<uint32_t> m_SimulatedOutputs{0};
};

} // namespace Orx
