/*
 * Bundles the analog and digital drivers of one CiA 401 node behind a single multi-I/O device. The
 * property constructor builds a part for each configured name and hands it to the device registry,
 * while the private object keeps plain pointers to the parts. Connecting, bus changes and the
 * interface accessors go through those pointers, where null means the part was not configured.
 * Parts have to exist before connectToDevice() or setBus() runs, because both reach only the parts
 * present at that moment.
 */
#include "orlix/driver/canopen/IO/MultiIoCANopenDS401.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS401.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS401.h"
#include "orlix/driver/canopen/DigitalIn/DigitalInCANopenDS401.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

namespace Orx {

class CMultiIoCANopenDS401Private
{
public:
    explicit CMultiIoCANopenDS401Private(Zub::CDS401GenericIoDevice* device) : io(device) {}

    // Fixed at construction and not deleted here; the same object is handed to each part.
    Zub::CDS401GenericIoDevice* const io;
    // The registry owns the parts, so these pointers must not be deleted. Each stays null until
    // createIoInterfaces() has registered its part.
    CAnalogInCANopenDS401* analogIn = nullptr;
    CAnalogOutCANopenDS401* analogOut = nullptr;
    CDigitalInCANopenDS401* digitalIn = nullptr;
    CDigitalOutCANopenDS401* digitalOut = nullptr;
};

CMultiIoCANopenDS401::CMultiIoCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device)
    : CMultiIoCANopenBase(name), d(new CMultiIoCANopenDS401Private(device))
{
}

CMultiIoCANopenDS401::CMultiIoCANopenDS401(const std::string& name, Zub::CDS401GenericIoDevice* device,
                                           const boost::property_tree::ptree& properties)
    : CMultiIoCANopenDS401(name, device)
{
    // The delegated constructor has already set d, which this call needs. During construction the
    // virtual call runs this class's version, not an override in a derived class.
    createIoInterfaces(properties);
}

// Defaulted here because unique_ptr needs the complete private class to delete it.
CMultiIoCANopenDS401::~CMultiIoCANopenDS401() = default;

void CMultiIoCANopenDS401::createIoInterfaces(const boost::property_tree::ptree& properties)
{
    // A missing entry and an empty one both give an empty string, and that part is then left out.
    const std::string analogIn = properties.get<std::string>("AnalogInName", "");
    const std::string analogOut = properties.get<std::string>("AnalogOutName", "");
    const std::string digitalIn = properties.get<std::string>("DigitalInName", "");
    const std::string digitalOut = properties.get<std::string>("DigitalOutName", "");
    // The functionality is made even when the device type does not announce
    // it, so the part works on nodes that keep quiet about a function.
    if (!analogIn.empty()) {
        d->io->createFunctionality(Zub::DS401_ANALOG_INPUTS);
        d->analogIn = registerPart(std::make_unique<CAnalogInCANopenDS401>(analogIn, d->io));
    }
    if (!analogOut.empty()) {
        d->io->createFunctionality(Zub::DS401_ANALOG_OUTPUTS);
        d->analogOut = registerPart(std::make_unique<CAnalogOutCANopenDS401>(analogOut, d->io));
    }
    if (!digitalOut.empty()) {
        d->io->createFunctionality(Zub::DS401_DIGITAL_OUTPUTS);
        d->digitalOut = registerPart(std::make_unique<CDigitalOutCANopenDS401>(digitalOut, d->io));
    }
    if (!digitalIn.empty()) {
        d->io->createFunctionality(Zub::DS401_DIGITAL_INPUTS);
        d->digitalIn = registerPart(std::make_unique<CDigitalInCANopenDS401>(digitalIn, d->io));
    }
}

void CMultiIoCANopenDS401::connectToDevice()
{
    // Both halves are virtual, so a derived class can replace one and keep the other.
    connectAnalogInterfaces();
    connectDigitalInterfaces();
}

void CMultiIoCANopenDS401::connectAnalogInterfaces()
{
    if (d->analogOut != nullptr)
        d->analogOut->connectToDevice();
    if (d->analogIn != nullptr)
        d->analogIn->connectToDevice();
}

void CMultiIoCANopenDS401::connectDigitalInterfaces()
{
    if (d->digitalOut != nullptr)
        d->digitalOut->connectToDevice();
    if (d->digitalIn != nullptr)
        d->digitalIn->connectToDevice();
}

void CMultiIoCANopenDS401::setBus(std::shared_ptr<IBus> bus)
{
    // The qualified name calls the base version directly; an unqualified call would recurse into
    // this override.
    IDeviceInterface::setBus(bus);
    if (d->analogIn != nullptr)
        d->analogIn->setBus(bus);
    if (d->analogOut != nullptr)
        d->analogOut->setBus(bus);
    if (d->digitalIn != nullptr)
        d->digitalIn->setBus(bus);
    if (d->digitalOut != nullptr)
        d->digitalOut->setBus(bus);
}

IAnalogInInterface* CMultiIoCANopenDS401::AnalogIn()
{
    // Null when no "AnalogInName" was configured, so callers have to check; the other three
    // accessors behave alike.
    return d->analogIn;
}

IAnalogOutInterface* CMultiIoCANopenDS401::AnalogOut()
{
    return d->analogOut;
}

IDigitalInInterface* CMultiIoCANopenDS401::DigIn()
{
    return d->digitalIn;
}

IDigitalOutInterface* CMultiIoCANopenDS401::DigOut()
{
    return d->digitalOut;
}

Zub::CLogicalDevice* CMultiIoCANopenDS401::getCANopenDevice() const
{
    return d->io;
}

} // namespace Orx
