// A named analog input: one input of an analog input device with a filter
// and a scaling. Reading reads the device's raw value, filters it and scales
// it; device events for the input are passed on to the channel's listeners.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "orlix/device/IScalable.h"
#include "orlix/device/orlix_device_export.h"
#include "zub/EventListener.h"

#include <memory>
#include <mutex>
#include <string>

namespace Orx {

class IAnalogInInterface;
class IAnalogInFilterInterface;

class ORLIX_DEVICE_EXPORT CAnalogInChannel : public IIoChannelInterface,
                                             public IRemoteIoChannel,
                                             public IScalable,
                                             public CNameServerRegistrator<CAnalogInChannel*>,
                                             public Zub::IEventListener
{
public:
    static CNameServer<CAnalogInChannel*> NameServer;

    // Binds to the device, enters NameServer, and listens to the device last.
    // A null device throws CNullPointerException, a taken name
    // CConfigurationException; either way no table entry stays behind.
    CAnalogInChannel(const std::string& name, IAnalogInInterface* device, unsigned short channel);
    // Unnamed: in no name server.
    CAnalogInChannel(IAnalogInInterface* device, unsigned short channel);
    ~CAnalogInChannel() override;

    void setProperties(const boost::property_tree::ptree& properties) override;
    // The device's value, neither filtered nor scaled.
    virtual double readRawDeviceInput();
    // Filtered, then scaled with the current scaling.
    virtual double readInput();
    virtual unsigned int readStatus();
    virtual void startCalibration();

    // Drops a client's scaling and lets the default read the stored entry again.
    void resetDefaultScaling() override;

    void deviceEvent(int code) override;

    IAnalogInInterface* analogInDevice() const;
    void clearFilter();
    // Takes ownership; null throws CNullPointerException (clearFilter is the
    // way back to no filtering).
    void setFilter(IAnalogInFilterInterface* filter);

protected:
    // Advances the filter by one value.
    double filterRawValue(double raw);
    // Device calls take the low 8 bits of the channel number.
    unsigned char deviceChannel() const { return static_cast<unsigned char>(getChannelNr() & 0xFFu); }

private:
    std::unique_ptr<IAnalogInFilterInterface> m_filter;
    // Guards m_filter and its window: device events and clients read the
    // channel from different threads. Held only while the filter runs.
    std::mutex m_filterMutex;
};

class ORLIX_DEVICE_EXPORT CAnalogInChannelFactory : public IIoChannelFactory
{
public:
    CAnalogInChannelFactory();
    ~CAnalogInChannelFactory() override;
    std::string getTypeName() const override;

protected:
    // Reads "Device", the name and "ChannelNo", looks the device up, and
    // builds the channel through createAnalogInChannel.
    IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    virtual CAnalogInChannel* createAnalogInChannel(const std::string& name,
                                                    IAnalogInInterface* device,
                                                    unsigned short channel);
};

} // namespace Orx
