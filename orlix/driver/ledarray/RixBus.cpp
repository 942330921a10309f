/*
 * Keeps the record of one serial line and a connected flag for the LED array device attached to
 * it. setProperties fills the record, rixBusRecord hands out a pointer to it, and addDevice sets
 * the attachment that connect and disconnect test. connect merely sets the flag; disconnect clears
 * it and closes the line through the serial library.
 */
#include "orlix/driver/ledarray/RixBus.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"
#include "orlix/driver/ledarray/RixDeviceException.h"

#include <rix/RixDevice.h>

#include <cctype>
#include <cstring>
#include <limits>

namespace Orx {

namespace {

constexpr unsigned int DefaultTimeoutMs = 200;

// A whole unsigned number, white space around it allowed; nothing else.
bool parseUnsigned(const std::string& text, unsigned int& value)
{
    std::size_t i = 0;
    // The cast is needed because std::isspace and std::isdigit are undefined for negative char
    // values.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const std::size_t first = i;
    unsigned long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + unsigned(text[i] - '0');
        // Tested after each digit, while the wider type still has room: with a 32-bit unsigned
        // int, 4294967295 passes and 4294967296 is refused instead of wrapping.
        if (number > std::numeric_limits<unsigned int>::max())
            return false;
    }
    // No digit was taken, as with empty or blank text or a sign in "-5"; value stays untouched on
    // each failure.
    if (i == first)
        return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i != text.size())
        return false;
    value = static_cast<unsigned int>(number);
    return true;
}

} // namespace

class CRixBusPrivate
{
public:
    explicit CRixBusPrivate(std::string name) : name(std::move(name)) { std::memset(&record, 0, sizeof record); }

    const std::string name;
    // Lives as long as the bus: the device keeps a pointer to it.
    RixBusRecord record;
    bool connected = false;
    CLedArrayAnalogOutDevice* attachedDevice = nullptr;
};

CRixBus::CRixBus(std::string name) : d(std::make_unique<CRixBusPrivate>(std::move(name))) {}

CRixBus::~CRixBus() = default;

const std::string& CRixBus::getName() const
{
    return d->name;
}

void CRixBus::addDevice(IDeviceInterface* device)
{
    IBus::addDevice(device);
    d->attachedDevice = dynamic_cast<CLedArrayAnalogOutDevice*>(device);
}

void CRixBus::removeDevice(IDeviceInterface* device)
{
    IBus::removeDevice(device);
    d->attachedDevice = nullptr;
}

void CRixBus::setProperties(const boost::property_tree::ptree& properties)
{
    const unsigned int baudRate = properties.get<unsigned int>("BaudRate");
    const std::string portName = properties.get<std::string>("DeviceName", std::string());
    // Equality is refused too, because the field must also hold the terminating zero.
    if (portName.size() >= sizeof d->record.portName) {
        LedArray::throwLogged("CConfigurationException",
                              CConfigurationException("DeviceName of bus " + d->name + " has " +
                                                      std::to_string(portName.size()) +
                                                      " bytes; a serial port name has at most 63"));
    }
    unsigned int timeoutMs = DefaultTimeoutMs;
    // Read as text so that a malformed number falls back instead of throwing: " 250 " gives 250,
    // "250 ms" gives the default 200.
    if (const auto text = properties.get_optional<std::string>("TimeoutMs")) {
        if (!parseUnsigned(*text, timeoutMs))
            timeoutMs = DefaultTimeoutMs;
    }
    // The record is first touched here, after every key has been read and checked, so a throw
    // above cannot leave it half updated.
    d->record.baudRate = baudRate;
    // Clearing the whole field removes the tail of a longer earlier name and terminates the new
    // one.
    std::memset(d->record.portName, 0, sizeof d->record.portName);
    std::memcpy(d->record.portName, portName.data(), portName.size());
    d->record.timeoutMs = timeoutMs;
}

void CRixBus::init() {}

void CRixBus::connect()
{
    if (d->attachedDevice != nullptr && !isConnected())
        d->connected = true;
}

void CRixBus::disconnect()
{
    if (d->attachedDevice == nullptr || !isConnected())
        return;
    // Cleared before the close, so that after a failed close a second disconnect returns early and
    // does not close the line again.
    d->connected = false;
    const int result = RixBusClose(&d->record);
    if (result < 0)
        LedArray::throwLogged("Orx::CRixDeviceException", CRixDeviceException(result));
}

void CRixBus::requestCommunicationStateChange(const CCommunicationStateRequest&) {}

bool CRixBus::isConnected() const
{
    return d->connected;
}

const std::string& CRixBus::getBusTypeName() const
{
    static const std::string typeName = "Orx::CRixBus";
    return typeName;
}

void CRixBus::shutdown() {}

RixBusRecord* CRixBus::rixBusRecord()
{
    return &d->record;
}

} // namespace Orx
