// A digital-I/O valve whose position is read from feedback inputs of a
// separate digital input device, which use the bit layout of the output
// patterns. The inputs are read whenever the position is asked while the
// output device's bus is connected, so movements of the valve are seen.
#pragma once

#include "orlix/device/valve/DigitalIoValve.h"

namespace Orx {

class IDigitalInInterface;
class CRotationValvePrivate;

class ORLIX_DEVICE_EXPORT CRotationValve : public CDigitalIoValve
{
public:
    explicit CRotationValve(const std::string& name);
    ~CRotationValve() override;

    // Puts a rotation-valve factory into the environment's device factories.
    static void registerDeviceFactory();

    void setFeedbackInputDevice(IDigitalInInterface* device);
    // All keys of the digital-I/O valve, then "FeedbackInputDevice".
    void setProperties(const boost::property_tree::ptree& properties) override;

protected:
    void initializePositionCache() override;

private:
    CRotationValvePrivate* d_func();
    const CRotationValvePrivate* d_func() const;
};

class ORLIX_DEVICE_EXPORT CRotationValveFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
