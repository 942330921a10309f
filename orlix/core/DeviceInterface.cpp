/*
 * Implements what devices have in common, with the state in a private object behind d.
 * Configuration comes in through setProperties, which keeps the tree and derives the product type
 * at once, while flags such as "Simulated" are read from the kept tree at each query. Events go
 * out through emitDeviceEvent to the registered listeners; emergencies have a signal of their own.
 * The mutex covers the two listener containers and nothing else, so the other fields are read and
 * written without a lock.
 */
#include "orlix/core/DeviceInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "zub/EventListener.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace Orx {

class IDeviceInterfacePrivate
{
public:
    IDeviceInterfacePrivate(IDeviceInterface* owner, const std::string& deviceName)
        : device(owner), name(deviceName),
          deviceLogger(log4cplus::Logger::getInstance("OrxDeviceLogger"))
    {
    }
    virtual ~IDeviceInterfacePrivate() = default;

    // Takes the lock itself, so it must not be called with listenersMutex held: the mutex is not
    // recursive.
    bool isListening(Zub::IEventListener* listener) const
    {
        std::lock_guard<std::mutex> lock(listenersMutex);
        return listening.count(listener) != 0;
    }

    IDeviceInterface* device;
    boost::property_tree::ptree properties;
    CDeviceEventFlags supportedEvents;
    std::string name;
    std::shared_ptr<IBus> bus;
    // Holds the same pointers as listening, without duplicates; both change under one lock. The
    // listeners are not owned.
    std::vector<Zub::IEventListener*> eventListeners;   // in the order added
    std::unordered_set<Zub::IEventListener*> listening; // the same, for look-ups
    log4cplus::Logger deviceLogger;
    uint8_t productType = IDeviceInterface::PRODUCT_TYPE_UNDEFINED;
    IDeviceInterface::EmergencySignal emergencySignal;
    // Guards eventListeners only; never held while a listener runs, so a
    // listener may add or remove listeners, and driver threads may emit
    // while a channel is torn down.
    mutable std::mutex listenersMutex;
};

namespace {

// The reverse search yields the position after the last non-blank character. For empty or
// all-blank text first is the end and last the beginning, so the comparison fails and the result
// is empty. The cast to unsigned char is needed because isspace is undefined for negative values.
std::string trimmed(const std::string& text)
{
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// A decimal 0..255 with optional blanks around it; anything else is undefined.
uint8_t parseProductType(const boost::property_tree::ptree& tree)
{
    const auto value = tree.get_optional<std::string>("ProductType");
    if (!value)
        return IDeviceInterface::PRODUCT_TYPE_UNDEFINED;
    const std::string text = trimmed(*value);
    if (text.empty())
        return IDeviceInterface::PRODUCT_TYPE_UNDEFINED;
    unsigned int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return IDeviceInterface::PRODUCT_TYPE_UNDEFINED;
        number = number * 10 + static_cast<unsigned int>(c - '0');
        // Checked after each digit, so number never exceeds 2559 (255 * 10 + 9) and cannot
        // overflow however long the text is. "300" passes 3 and 30 and is refused at 300; "007"
        // gives 7.
        if (number > 255)
            return IDeviceInterface::PRODUCT_TYPE_UNDEFINED;
    }
    return static_cast<uint8_t>(number);
}

// "1"/"true" give true; "0"/"false", a missing child or any other text false.
bool readFlag(const boost::property_tree::ptree& tree, const char* key)
{
    const auto value = tree.get_optional<std::string>(key);
    if (!value)
        return false;
    const std::string text = trimmed(*value);
    // The comparison is case-sensitive: " true " counts as true, "True" does not.
    return text == "1" || text == "true";
}

void warnNullListener(const log4cplus::Logger& logger, const std::string& name)
{
    LOG4CPLUS_WARN(logger, "Passed in a null event listener for device " << name);
}

[[noreturn]] void throwPropertyNotSupported(int id, const std::string& name)
{
    throwLogged<CPropertyException>("CPropertyException",
                                    "Device property " + std::to_string(id) +
                                        " not supported by the device " + name + ".");
}

} // namespace

IDeviceInterface::IDeviceInterface(const std::string& name)
    : d(new IDeviceInterfacePrivate(this, name))
{
}

IDeviceInterface::~IDeviceInterface()
{
    // The private part goes first, the kept properties after it.
    d.reset();
}

// Replaces the whole tree, nothing is merged. The product type is derived anew, so a value set
// earlier through setProductType is lost, even when the new tree has no "ProductType".
void IDeviceInterface::setProperties(const boost::property_tree::ptree& properties)
{
    d->properties = properties;
    d->productType = parseProductType(d->properties);
}

const boost::property_tree::ptree& IDeviceInterface::properties() const
{
    return d->properties;
}

void IDeviceInterface::disconnectFromDevice() {}

bool IDeviceInterface::indicateEvent(stLabEventBuf&)
{
    return false;
}

void IDeviceInterface::setBus(std::shared_ptr<IBus> bus)
{
    d->bus = std::move(bus);
}

std::shared_ptr<IBus> IDeviceInterface::getBus() const
{
    return d->bus;
}

bool IDeviceInterface::isSimulated() const
{
    return readFlag(d->properties, "Simulated");
}

// Adds to the listeners already there; it does not replace them.
void IDeviceInterface::setEventListener(Zub::IEventListener* listener)
{
    addEventListener(listener);
}

bool IDeviceInterface::supportsDeviceEvents() const
{
    return false;
}

void IDeviceInterface::setDeviceLogger(const log4cplus::Logger& logger)
{
    LOG4CPLUS_TRACE(cfgLogger(), "Device logger assigned to device " << d->name);
    d->deviceLogger = logger;
}

void IDeviceInterface::setDeviceProperty(int id, double)
{
    throwPropertyNotSupported(id, d->name);
}

// Needs no return value, as the helper is declared noreturn.
double IDeviceInterface::deviceProperty(int id) const
{
    throwPropertyNotSupported(id, d->name);
}

const std::string& IDeviceInterface::getName() const
{
    return d->name;
}

void IDeviceInterface::addEventListener(Zub::IEventListener* listener)
{
    if (!listener) {
        warnNullListener(d->deviceLogger, d->name);
        return;
    }
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(d->listenersMutex);
        // The set decides whether the listener is new, and only then does the vector grow. This
        // keeps both containers alike and stops a listener from being called twice for one event.
        if (d->listening.insert(listener).second) {
            d->eventListeners.push_back(listener);
            added = true;
        }
    }
    // Logged after the lock is released, so that no other thread waits for the log output.
    if (!added)
        LOG4CPLUS_WARN(d->deviceLogger, "Listener already registered for device " << d->name);
}

void IDeviceInterface::removeEventListener(Zub::IEventListener* listener)
{
    if (!listener) {
        warnNullListener(d->deviceLogger, d->name);
        return;
    }
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(d->listenersMutex);
        if (d->listening.erase(listener) != 0) {
            auto& listeners = d->eventListeners;
            // The search always hits, because the set has just confirmed the pointer and both
            // containers change together; erasing at end() would be undefined.
            listeners.erase(std::find(listeners.begin(), listeners.end(), listener));
            removed = true;
        }
    }
    if (!removed)
        LOG4CPLUS_WARN(d->deviceLogger, "Listener not registered for device " << d->name);
}

// Sends the id to the listeners without consulting supportedEvents. A listener added during the
// emission is not in the copy and hears only later events.
void IDeviceInterface::emitDeviceEvent(int id)
{
    // The listeners of the moment the emission begins, called outside the
    // lock. One that was removed meanwhile (by an earlier listener or by
    // another thread) is skipped: it may be gone already.
    std::vector<Zub::IEventListener*> listeners;
    {
        std::lock_guard<std::mutex> lock(d->listenersMutex);
        listeners = d->eventListeners;
    }
    for (Zub::IEventListener* listener : listeners) {
        // Asked again before each call, with the lock taken only for the look-up. If A and B are
        // registered and A removes B while handling the event, B is skipped.
        if (d->isListening(listener))
            listener->deviceEvent(id);
    }
}

CDeviceEventFlags& IDeviceInterface::supportedEvents()
{
    return d->supportedEvents;
}

// False for ids outside 0 to 31, which the flags cannot hold.
bool IDeviceInterface::isEventSupported(int id) const
{
    return d->supportedEvents.test(id);
}

bool IDeviceInterface::isOptionalDevice() const
{
    return readFlag(d->properties, "OptionalDevice");
}

uint8_t IDeviceInterface::productType() const
{
    return d->productType;
}

log4cplus::Logger& IDeviceInterface::deviceLogger() const
{
    return d->deviceLogger;
}

IDeviceInterface::EmergencySignal& IDeviceInterface::emergencyOccurred()
{
    return d->emergencySignal;
}

// Holds until the next setProperties, which overwrites it.
void IDeviceInterface::setProductType(uint8_t productType)
{
    d->productType = productType;
}

// Prefix "Axis" and n 3 give "Axis_3"; the number is not padded.
std::string IDeviceInterface::buildDeviceName(const std::string& prefix, uint32_t n)
{
    return prefix + "_" + std::to_string(n);
}

} // namespace Orx
