// A valve whose positions are bit patterns on the outputs of one digital
// output device. Switching writes the pattern of the target position; the
// position is known from the last switch or, the first time it is asked for
// while the device's bus is connected, read back from the outputs. Device
// calls (access lock, errors, bus) go to the output device.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/valve/IValve.h"

#include <cstdint>
#include <string>

namespace Orx {

class IDigitalOutInterface;
class CDigitalIoValvePrivate;

class ORLIX_DEVICE_EXPORT CDigitalIoValve : public IValve, public IDeviceInterface
{
public:
    explicit CDigitalIoValve(const std::string& name);
    ~CDigitalIoValve() override;

    // Throws COutOfRangeException for a position outside the patterns and
    // writes nothing; a position the valve already has writes nothing either.
    void switchToPosition(int position) override;
    // From the last position, or from an unknown one, to position 0.
    void toggle() override;
    int namedPositionIndex(eNamedValvePosition role) const override;
    int actualValvePosition() override;
    int numberOfValvePositions() const override;

    void addValvePosition(unsigned int bits);
    void setDigitalOutputDevice(IDigitalOutInterface* device);
    // A role outside "In" to "Open" throws std::out_of_range.
    void setNamedPositionIndex(eNamedValvePosition role, int position);

    // The device and valve keys, "PositionBitfields", the named positions
    // and "DigitalOutDevice". A pattern is one whole hexadecimal number
    // (CHexValueTranslator); any other text is refused with the property
    // tree's bad-data error naming "PositionBitfields <name>" and the text.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void connectToDevice() override;
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    std::shared_ptr<IBus> getBus() const override;

protected:
    CDigitalIoValve(const std::string& name, CDigitalIoValvePrivate* d);

    // Finds the position from the device while it is not known.
    virtual void initializePositionCache();
    virtual IDigitalOutInterface* ioInterface();

    // The output device; CNullPointerException when none is set.
    IDigitalOutInterface* outputDevice() const;
    // The output device's bus exists and is connected.
    bool isBusConnected() const;

    CDigitalIoValvePrivate* d_func();
    const CDigitalIoValvePrivate* d_func() const;
};

class ORLIX_DEVICE_EXPORT CDigitalIoValveFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
