// The device side of buffered analog inputs: inputs sampled at a fixed rate
// and delivered in blocks, one block per channel and acquisition cycle, into
// each channel's sample buffer. The device applies each channel's scaling to
// its samples. Named devices are in both name servers under one name.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/io/BufferedAnalogInDeviceFlags.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/ValueRange.h"
#include "orlix/device/orlix_device_export.h"

#include <chrono>
#include <memory>
#include <string>

namespace Orx {

class IScalingInterface;
class ISampleBufferInterface;

class ORLIX_DEVICE_EXPORT IBufferedAnalogInInterface
    : public IAnalogInInterface,
      public CNameServerRegistrator<IBufferedAnalogInInterface*>
{
public:
    static CNameServer<IBufferedAnalogInInterface*> NameServer;

    IBufferedAnalogInInterface();
    // Enters IAnalogInInterface::NameServer, then NameServer.
    explicit IBufferedAnalogInInterface(const std::string& name);
    IBufferedAnalogInInterface(const IBufferedAnalogInInterface& other);
    IBufferedAnalogInInterface& operator=(const IBufferedAnalogInInterface& other);
    ~IBufferedAnalogInInterface() override;

    virtual void setBuffer(std::shared_ptr<ISampleBufferInterface> buffer,
                           unsigned char channel) = 0;
    virtual std::shared_ptr<ISampleBufferInterface> buffer(unsigned char channel) const = 0;
    virtual long samplesPerChannel() const = 0;
    virtual const std::chrono::system_clock::time_point& timeStamp() const = 0;
    // Not owned by the device.
    virtual void setInputScaling(unsigned char channel, IScalingInterface* scaling) = 0;
    virtual void setChannelRange(unsigned char channel, CValueRange<double> range) = 0;
    virtual const CBufferedAnalogInDeviceFlags& flags() const = 0;
    virtual void setSampleRate_Hz(double rate) = 0;
    virtual double sampleRate_Hz() const = 0;
    virtual CValueRange<double> sampleRateRange_Hz() const = 0;

    // Resolves the name clash of the two name-server bases.
    using IAnalogInInterface::removeFromNameServer;
};

} // namespace Orx
