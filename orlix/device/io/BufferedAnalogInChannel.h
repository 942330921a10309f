// An analog input of a buffered device. The device applies the channel's
// scaling to the samples, so every scaling change is passed to the device and
// reads are filtered but not scaled again. The channel owns what setScaling
// is given, a user scaling included (of which only the device scaling
// reaches the device).
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/orlix_device_export.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>

namespace Orx {

class CUserScaling;
class IBufferedAnalogInInterface;
class ISampleBufferInterface;

class ORLIX_DEVICE_EXPORT CBufferedAnalogInChannel
    : public CAnalogInChannel,
      public CNameServerRegistrator<CBufferedAnalogInChannel*>
{
public:
    static CNameServer<CBufferedAnalogInChannel*> NameServer;

    CBufferedAnalogInChannel(const std::string& name, IBufferedAnalogInInterface* device,
                             unsigned short channel);
    CBufferedAnalogInChannel(IBufferedAnalogInInterface* device, unsigned short channel);
    ~CBufferedAnalogInChannel() override;

    // Filtered only: the device's value already carries the scaling.
    double readInput() override;

    void setScaling(IScalingInterface* scaling) override;
    IScalingInterface* removeScaling() override;
    void resetDefaultScaling() override;

    IBufferedAnalogInInterface* bufferedAnalogInDevice() const;
    void setBuffer(std::shared_ptr<ISampleBufferInterface> buffer);
    std::shared_ptr<ISampleBufferInterface> sampleBuffer() const;
    void setInputRangeRaw(double lower, double upper);

    using CNameServerRegistrator<CAnalogInChannel*>::removeFromNameServer;

protected:
    // Passes the current scaling to the device again.
    void onScalingChanged();

private:
    // Follows the changed signal of the current scaling only.
    void watchCurrentScaling();

    boost::signals2::connection m_scalingChanged;
    std::unique_ptr<CUserScaling> m_userScaling;
};

class ORLIX_DEVICE_EXPORT CBufferedAnalogInChannelFactory : public IIoChannelFactory
{
public:
    CBufferedAnalogInChannelFactory();
    ~CBufferedAnalogInChannelFactory() override;
    std::string getTypeName() const override;

protected:
    IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    virtual CBufferedAnalogInChannel* createAnalogInChannel(const std::string& name,
                                                            IBufferedAnalogInInterface* device,
                                                            unsigned short channel);
};

} // namespace Orx
