// A named analog output: clients write scaled values, the channel converts
// them to raw device values, keeps them within the configured raw limits,
// writes them only while switched on, and caches value and on state.
// Listeners hear 1 when the value is written or changed, 2 for the on state.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "orlix/device/IScalable.h"
#include "orlix/device/orlix_device_export.h"

#include <atomic>
#include <string>

namespace Orx {

class IAnalogOutInterface;

class ORLIX_DEVICE_EXPORT CAnalogOutChannel : public IIoChannelInterface,
                                              public IRemoteIoChannel,
                                              public IScalable,
                                              public CNameServerRegistrator<CAnalogOutChannel*>
{
public:
    static CNameServer<CAnalogOutChannel*> NameServer;

    static constexpr int EVENT_OUTPUT_VALUE = 1;
    static constexpr int EVENT_ON_STATE = 2;

    CAnalogOutChannel(const std::string& name, IAnalogOutInterface* device, unsigned short channel);
    ~CAnalogOutChannel() override;

    // Reads the device's output and on state into the cache; no events.
    void connectToDevice() override;
    // Scaling from the entry, then "OutputValueMax" (largest double when
    // absent) and "OutputValueMin" (0), both raw.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Refuses values beyond the limits (relative tolerance 1e-5) and values
    // that are not finite with std::out_of_range; writes the device only while on.
    virtual void writeOutput(double value);
    // The cached, scaled output value.
    virtual double getOutputValue() const;

    void resetDefaultScaling() override;

    IAnalogOutInterface* analogOutDevice() const;
    bool isOn() const;
    // Off drives raw 0 and keeps the client value; on writes it again.
    void setOn(bool on);
    // Clamps into [minOutputValue, maxOutputValue], then writeOutput.
    void safeWriteOutput(double value);
    double maxOutputValue() const;
    double minOutputValue() const;
    // For drivers whose device changes outputs by itself; no device call, no lock.
    void updateCache(bool on, double raw, bool notify);

private:
    void writeUnscaledOutput(double raw);
    // The whole number: analog-output devices (an LED array) have more than
    // 256 outputs.
    unsigned int deviceChannel() const { return getChannelNr(); }
    [[noreturn]] void throwOutOfRange(double value, const char* which) const;

    std::atomic<double> m_outputValue{0.0};
    double m_maxOutput;
    double m_minOutput = 0.0;
    std::atomic<bool> m_on{true};
};

class ORLIX_DEVICE_EXPORT CAnalogOutChannelFactory : public IIoChannelFactory
{
public:
    CAnalogOutChannelFactory();
    ~CAnalogOutChannelFactory() override;
    std::string getTypeName() const override;

protected:
    IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
