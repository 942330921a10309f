// The abstract base of every device. It keeps the device's name, its
// configuration subtree, its bus, logger, product type, event listeners and
// emergency signal, and fixes the virtual operations that every driver
// implements. The order of the virtual operations is shared by every driver
// library; do not reorder.
#pragma once

#include "orlix/common/NamedObject.h"
#include "orlix/core/DeviceEventFlags.h"
#include "orlix/core/IDeviceAccessInterlock.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace log4cplus {
class Logger;
}

namespace Zub {
class IEventListener;
class CEmcyMsg;
} // namespace Zub

namespace Orx {

class IBus;
class IObjectDictionaryInterface;
class IDeviceInterfacePrivate;

// Buffer of a lab event; its content is not interpreted by the device model.
struct stLabEventBuf
{
    uint32_t eventId = 0;
    uint32_t data[7] = {0, 0, 0, 0, 0, 0, 0};
};

class ORLIX_CORE_EXPORT IDeviceInterface : public IDeviceAccessInterlock, public INamedObject
{
public:
    typedef boost::signals2::signal<void(const Zub::CEmcyMsg&, IDeviceInterface*)> EmergencySignal;

    static constexpr int PRODUCT_TYPE_UNDEFINED = 255;

    explicit IDeviceInterface(const std::string& name);
    IDeviceInterface(const IDeviceInterface&) = delete;
    IDeviceInterface& operator=(const IDeviceInterface&) = delete;

    // Keeps a copy of the tree and reads "ProductType" from it (255 when
    // missing or not a decimal 0..255). Overrides call this first.
    virtual void setProperties(const boost::property_tree::ptree& properties);
    virtual const boost::property_tree::ptree& properties() const;
    virtual void connectToDevice() = 0;
    virtual void disconnectFromDevice();
    virtual uint32_t readLastDevErr() = 0;
    virtual std::string getDevErrMsg(uint32_t error) const = 0;
    virtual bool indicateEvent(stLabEventBuf& event);
    // Null for a device without an object dictionary.
    virtual IObjectDictionaryInterface* getObjectDictionaryInterface() = 0;
    virtual void setBus(std::shared_ptr<IBus> bus);
    virtual std::shared_ptr<IBus> getBus() const;
    // "Simulated" of the kept properties: "1"/"true" give true.
    virtual bool isSimulated() const;
    virtual void setEventListener(Zub::IEventListener* listener);
    virtual bool supportsDeviceEvents() const;
    virtual void setDeviceLogger(const log4cplus::Logger& logger);
    // The base supports no property: both throw CPropertyException.
    virtual void setDeviceProperty(int id, double value);
    virtual double deviceProperty(int id) const;
    ~IDeviceInterface() override;
    const std::string& getName() const override;

    // Listeners are called in the order added; null and duplicates are
    // refused with a warning on the device logger.
    void addEventListener(Zub::IEventListener* listener);
    void removeEventListener(Zub::IEventListener* listener);
    void emitDeviceEvent(int id);
    CDeviceEventFlags& supportedEvents();
    // Ids 0 to 31; any other id is not supported.
    bool isEventSupported(int id) const;
    // "OptionalDevice" of the kept properties: "1"/"true" give true.
    bool isOptionalDevice() const;
    uint8_t productType() const;
    log4cplus::Logger& deviceLogger() const;
    // Drivers emit it with the message and the device itself.
    EmergencySignal& emergencyOccurred();

protected:
    void setProductType(uint8_t productType);
    // "<prefix>_<n>", e.g. "Pump_3".
    static std::string buildDeviceName(const std::string& prefix, uint32_t n);

private:
    std::unique_ptr<IDeviceInterfacePrivate> d;
};

} // namespace Orx

// The emergency signal is compiled once, in this library (CoreSignals.cpp).
extern template class boost::signals2::signal<void(const Zub::CEmcyMsg&, Orx::IDeviceInterface*)>;
