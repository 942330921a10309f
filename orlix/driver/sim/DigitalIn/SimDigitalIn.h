// 32 simulated digital inputs in one 32-bit word (bit n = channel n), set by
// a client program, the configuration or another simulated device.
#pragma once

#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace Orx {

class CSimBus;

class ORLIX_SIM_EXPORT CSimDigitalIn : public IDigitalInInterface
{
public:
    static constexpr unsigned short NumberOfChannels = 32;

    CSimDigitalIn(const std::string& name, IDeviceInterface* device);
    CSimDigitalIn(const CSimDigitalIn&) = delete;
    CSimDigitalIn& operator=(const CSimDigitalIn&) = delete;
    ~CSimDigitalIn() override;

    // Bus check; a channel from 32 on throws std::out_of_range
    // "Digital input channel <n> out of range (32)".
    bool isOn(unsigned char channel) const override;
    // Bus check; the whole word.
    unsigned int getInputs() const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    // No bus check, no channel event.
    void setInputs(unsigned int states);
    // No bus check. A channel from 32 on throws std::out_of_range and changes
    // nothing; otherwise the bit changes and channel event 1 is sent.
    void setOn(unsigned char channel, bool on);
    // "DigitalInStates" read as hexadecimal ("0x0F", "0F" and "f" give 15,
    // "15" gives 0x15); absent or unreadable gives 0. No bus check, no event.
    void setInputsFromProperties(const boost::property_tree::ptree& tree);

protected:
    CSimBus* simBus() const;

private:
    IDeviceInterface* const m_Device;
    const std::string m_Name;
    std::atomic<uint32_t> m_InputStates{0};
};

} // namespace Orx
