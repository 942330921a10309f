/*
 * Maps valve positions to bit patterns on one digital output device. setProperties fills the
 * pattern list, the named positions and the device; after that a switch writes the target's
 * pattern under positionMask and caches the index. An unknown position is found by comparing the
 * masked outputs with the patterns. Locking goes to the output device's lock, which has to be
 * recursive because toggle holds it while calling switchToPosition.
 */
#include "orlix/device/valve/DigitalIoValve.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/HexValueTranslator.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IBus.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/device/valve/DigitalIoValve_p.h"

namespace Orx {

namespace {

// One position's pattern, named by its attribute or child. Read whole: its
// leading number would be another position.
std::uint32_t readPattern(const std::string& name, const boost::property_tree::ptree& value)
{
    const boost::optional<std::int64_t> bits =
        value.get_value_optional<std::int64_t>(PropertyTree::CHexValueTranslator());
    // This call has to throw, because bits is dereferenced right after it.
    if (!bits)
        ConfigurationKey::refuseValue("PositionBitfields " + name, value.data(), "a hexadecimal number");
    // The low 32 bits of the 64-bit number.
    return static_cast<std::uint32_t>(*bits);
}

} // namespace

// Compares whole words, so the caller must first mask out outputs that are not the valve's. Of two
// equal patterns the lower position is returned.
int CDigitalIoValvePrivate::positionOfPattern(std::uint32_t bits) const
{
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (patterns[i] == bits)
            return static_cast<int>(i);
    }
    return IValve::POSITION_UNKNOWN;
}

CDigitalIoValve::CDigitalIoValve(const std::string& name)
    : CDigitalIoValve(name, new CDigitalIoValvePrivate(this))
{
}

// A derived valve can pass its own private part here. It must derive from CDigitalIoValvePrivate,
// since d_func casts to that type unchecked.
CDigitalIoValve::CDigitalIoValve(const std::string& name, CDigitalIoValvePrivate* d)
    : IValve(name, d), IDeviceInterface(name)
{
}

CDigitalIoValve::~CDigitalIoValve() = default;

CDigitalIoValvePrivate* CDigitalIoValve::d_func()
{
    return static_cast<CDigitalIoValvePrivate*>(IValve::d_func());
}

const CDigitalIoValvePrivate* CDigitalIoValve::d_func() const
{
    return static_cast<const CDigitalIoValvePrivate*>(IValve::d_func());
}

void CDigitalIoValve::switchToPosition(int position)
{
    CDeviceAcessGuard guard(this);
    // The range check comes before any device access and protects the index into patterns below.
    throwIfValvePositionOutOfRange(position, numberOfValvePositions());
    // With the bus disconnected an unknown position stays unknown, matches no index and the write
    // is attempted.
    if (actualValvePosition() == position)
        return;
    CDigitalIoValvePrivate* d = d_func();
    outputDevice()->writeOutputs(d->positionMask, d->patterns[position]);
    // Stored after the write, so a write that throws leaves the previous position in place.
    d->cachedPosition = position;
}

void CDigitalIoValve::toggle()
{
    CDeviceAcessGuard guard(this);
    // With three positions the valve steps 0, 1, 2 and back to 0.
    switchToPosition(nextValvePosition(actualValvePosition(), numberOfValvePositions()));
}

int CDigitalIoValve::namedPositionIndex(eNamedValvePosition role) const
{
    return d_func()->namedPositions.index(role);
}

int CDigitalIoValve::actualValvePosition()
{
    CDeviceAcessGuard guard(this);
    initializePositionCache();
    return d_func()->cachedPosition;
}

int CDigitalIoValve::numberOfValvePositions() const
{
    return static_cast<int>(d_func()->patterns.size());
}

void CDigitalIoValve::addValvePosition(unsigned int bits)
{
    // The position's number is its place in the list. The mask grows with each pattern: 0x1 and
    // 0x2 give 0x3, and a switch then passes both bits.
    CDigitalIoValvePrivate* d = d_func();
    d->patterns.push_back(bits);
    d->positionMask |= bits;
}

void CDigitalIoValve::setDigitalOutputDevice(IDigitalOutInterface* device)
{
    // Do not change the device while the access lock is held: unlockDeviceAccess looks the device
    // up again and would unlock the new one instead.
    d_func()->outputDevice = device;
}

void CDigitalIoValve::setNamedPositionIndex(eNamedValvePosition role, int position)
{
    d_func()->namedPositions.setIndex(role, position);
}

void CDigitalIoValve::initializePositionCache()
{
    CDigitalIoValvePrivate* d = d_func();
    // Once known, the position is not read again, so outputs changed by other code go unnoticed
    // here.
    if (d->cachedPosition >= NO_POSITION || !isBusConnected())
        return;
    // With patterns 0x1 and 0x2 the mask is 0x3, so outputs 0xF2 reduce to 0x2, position 1.
    // Outputs 0xF3 match neither; the position stays unknown and the next query reads again.
    d->cachedPosition = d->positionOfPattern(outputDevice()->readOutputs() & d->positionMask);
}

IDigitalOutInterface* CDigitalIoValve::ioInterface()
{
    // May be null, unlike the result of outputDevice.
    return d_func()->outputDevice;
}

IDigitalOutInterface* CDigitalIoValve::outputDevice() const
{
    IDigitalOutInterface* device = d_func()->outputDevice;
    CNullPointerException::throwIfNull(device, "Valve " + IDeviceInterface::getName() +
                                                   " has no digital output device");
    return device;
}

bool CDigitalIoValve::isBusConnected() const
{
    // A device without a bus cannot be read back.
    const std::shared_ptr<IBus> bus = getBus();
    return bus && bus->isConnected();
}

void CDigitalIoValve::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    IValve::setProperties(properties);

    // Patterns are taken in document order, which fixes the position numbers. If there are
    // attributes, child elements are ignored; if "PositionBitfields" is missing altogether,
    // get_child throws. Patterns are appended, so a second call would number its positions after
    // the existing ones.
    if (const auto attributes = properties.get_child_optional("PositionBitfields.<xmlattr>")) {
        for (const auto& attribute : *attributes)
            addValvePosition(readPattern(attribute.first, attribute.second));
    } else {
        for (const auto& child : properties.get_child("PositionBitfields")) {
            // XML comments appear as children in the property tree and would otherwise be refused
            // as bad patterns.
            if (child.first != "<xmlcomment>")
                addValvePosition(readPattern(child.first, child.second));
        }
    }

    CDigitalIoValvePrivate* d = d_func();
    // The two separate index keys are read only when "NamedPositions" has no attributes.
    if (const auto attributes = properties.get_child_optional("NamedPositions.<xmlattr>")) {
        d->namedPositions.readAttributes(*attributes);
    } else {
        const auto in = static_cast<int>(readUnsignedKey(properties, "InputPositionIndex", 255));
        const auto out = static_cast<int>(readUnsignedKey(properties, "OutputPositionIndex", 255));
        d->namedPositions.setIndex(VALVE_IN, in);
        d->namedPositions.setIndex(VALVE_OUT, out);
    }

    // Runs last, so an error in an earlier key leaves the output device unset.
    setDigitalOutputDevice(
        IDigitalOutInterface::NameServer.lookup(properties.get<std::string>("DigitalOutDevice")));
}

void CDigitalIoValve::connectToDevice() {}

// Without an output device there is nothing to serialise with.
void CDigitalIoValve::lockDeviceAccess() const
{
    if (IDigitalOutInterface* device = d_func()->outputDevice)
        device->device()->lockDeviceAccess();
}

void CDigitalIoValve::unlockDeviceAccess() const
{
    if (IDigitalOutInterface* device = d_func()->outputDevice)
        device->device()->unlockDeviceAccess();
}

std::uint32_t CDigitalIoValve::readLastDevErr()
{
    // Error and dictionary calls need the device and throw without one, whereas locking and getBus
    // tolerate its absence.
    return outputDevice()->device()->readLastDevErr();
}

std::string CDigitalIoValve::getDevErrMsg(std::uint32_t code) const
{
    return outputDevice()->device()->getDevErrMsg(code);
}

IObjectDictionaryInterface* CDigitalIoValve::getObjectDictionaryInterface()
{
    return outputDevice()->device()->getObjectDictionaryInterface();
}

std::shared_ptr<IBus> CDigitalIoValve::getBus() const
{
    IDigitalOutInterface* device = d_func()->outputDevice;
    // A null bus makes isBusConnected false, so asking for the position without a device gives
    // unknown instead of an exception.
    return device ? device->device()->getBus() : std::shared_ptr<IBus>();
}

std::string CDigitalIoValveFactory::getTypeName() const
{
    return "Orx::CDigitalIoValve";
}

IDeviceInterface* CDigitalIoValveFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    // The valve starts with just its name; it has no positions or output device until
    // setProperties supplies them.
    return new CDigitalIoValve(deviceNameFromProperties(properties));
}

} // namespace Orx
