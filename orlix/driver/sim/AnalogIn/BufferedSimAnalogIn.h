// Eight simulated analog inputs that an acquisition thread samples without
// pause: every 200 ms one block of noisy samples per channel goes to the
// channel's sample buffer. Makes no bus check: acquisition and reading work
// whatever the state of the simulated bus.
#pragma once

#include "orlix/device/io/IBufferedAnalogInInterface.h"
#include "orlix/driver/sim/AnalogIn/ISimAnalogInInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <memory>
#include <string>

namespace Orx {

class CBufferedSimAnalogInPrivate;

class ORLIX_SIM_EXPORT CBufferedSimAnalogIn : public IBufferedAnalogInInterface,
                                              public ISimAnalogInInterface
{
public:
    static constexpr unsigned char NumberOfChannels = 8;

    CBufferedSimAnalogIn(const std::string& name, IDeviceInterface* device);
    CBufferedSimAnalogIn(const CBufferedSimAnalogIn&) = delete;
    CBufferedSimAnalogIn& operator=(const CBufferedSimAnalogIn&) = delete;
    // Stops and joins a running acquisition first.
    ~CBufferedSimAnalogIn() override;

    // The last sample of the channel in the current block; before the first
    // block the channel's simulated value.
    double readInput(unsigned char channel) override;
    // A null buffer is refused with CNullPointerException.
    void setBuffer(std::shared_ptr<ISampleBufferInterface> buffer, unsigned char channel) override;
    std::shared_ptr<ISampleBufferInterface> buffer(unsigned char channel) const override;
    long samplesPerChannel() const override;
    const std::chrono::system_clock::time_point& timeStamp() const override;
    // Only a linear scaling is kept (not owned); others leave the old one.
    void setInputScaling(unsigned char channel, IScalingInterface* scaling) override;
    void setChannelRange(unsigned char channel, CValueRange<double> range) override;
    const CBufferedAnalogInDeviceFlags& flags() const override;
    // Rates outside the offered 1 to 6250 Hz are refused with
    // COutOfRangeException; a running acquisition restarts with the new rate.
    void setSampleRate_Hz(double rate) override;
    double sampleRate_Hz() const override;
    CValueRange<double> sampleRateRange_Hz() const override;

    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    // Clamped to the channel's range; no channel event.
    void setSimulatedInput(unsigned char channel, double value) override;
    void setInputsFromProperties(const boost::property_tree::ptree& tree) override;

    // Seeds rand with 0, hands every buffer its cycle and sample time, and
    // starts the worker; a second start while running does nothing.
    void startDataAquisition();
    // Ends the worker and waits for it: within one cycle. Nothing when stopped.
    void stopDataAquisition();
    bool isAcquiring() const;

protected:
    CBufferedSimAnalogInPrivate* d_func() { return d.get(); }
    const CBufferedSimAnalogInPrivate* d_func() const { return d.get(); }

private:
    std::unique_ptr<CBufferedSimAnalogInPrivate> d;
};

} // namespace Orx
