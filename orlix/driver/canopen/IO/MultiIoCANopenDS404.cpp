/*
 * Presents one CiA 404 measuring device as a multi-I/O device made of analog input, analog output,
 * controller and digital output drivers. Parts named in the properties are built on the shared
 * node object and given to the device registry, and the private object remembers them by plain
 * pointer. Connecting and bus changes are passed on to the parts that exist, so the parts must be
 * created first.
 */
#include "orlix/driver/canopen/IO/MultiIoCANopenDS404.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS404.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenDS404.h"
#include "orlix/driver/canopen/Controller/ControllerCANopenDS404.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS404.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

namespace Orx {

class CMultiIoCANopenDS404Private
{
public:
    explicit CMultiIoCANopenDS404Private(Zub::CDS404MeasurementDevice* device) : node(device) {}

    // The one node object behind all the parts; it is not deleted here.
    Zub::CDS404MeasurementDevice* const node;
    // Borrowed from the device registry, which owns the parts; null for a part that was not
    // configured.
    CAnalogInCANopenDS404* analogIn = nullptr;
    CAnalogOutCANopenDS404* analogOut = nullptr;
    CControllerCANopenDS404* controller = nullptr;
    CDigitalOutCANopenDS404* digitalOut = nullptr;
};

CMultiIoCANopenDS404::CMultiIoCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device)
    : CMultiIoCANopenBase(name), d(new CMultiIoCANopenDS404Private(device))
{
    // Logging is off by default in the base. Set in this constructor, it also holds for the
    // property constructor, which delegates here.
    setLogsLastDevErr(true);
}

CMultiIoCANopenDS404::CMultiIoCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device,
                                           const boost::property_tree::ptree& properties)
    : CMultiIoCANopenDS404(name, device)
{
    // Needs d from the delegated constructor. An override in a derived class is not reached from
    // here, since that class is not yet constructed.
    createIoInterfaces(properties);
}

CMultiIoCANopenDS404::~CMultiIoCANopenDS404() = default;

void CMultiIoCANopenDS404::createIoInterfaces(const boost::property_tree::ptree& properties)
{
    // Absent names become empty strings. With only "ControllerName" given, for example, just the
    // controller is registered and the other three pointers stay null.
    const std::string analogIn = properties.get<std::string>("AnalogInName", "");
    const std::string analogOut = properties.get<std::string>("AnalogOutName", "");
    const std::string controller = properties.get<std::string>("ControllerName", "");
    const std::string digitalOut = properties.get<std::string>("DigitalOutName", "");
    if (!analogIn.empty())
        d->analogIn = registerPart(std::make_unique<CAnalogInCANopenDS404>(analogIn, d->node));
    if (!analogOut.empty())
        d->analogOut = registerPart(std::make_unique<CAnalogOutCANopenDS404>(analogOut, d->node));
    if (!controller.empty())
        d->controller = registerPart(std::make_unique<CControllerCANopenDS404>(controller, d->node));
    if (!digitalOut.empty())
        d->digitalOut = registerPart(std::make_unique<CDigitalOutCANopenDS404>(digitalOut, d->node));
}

void CMultiIoCANopenDS404::connectToDevice()
{
    // Outputs are connected before inputs on the analog side, which differs from the creation
    // order above.
    if (d->analogOut != nullptr)
        d->analogOut->connectToDevice();
    if (d->analogIn != nullptr)
        d->analogIn->connectToDevice();
    if (d->controller != nullptr)
        d->controller->connectToDevice();
    if (d->digitalOut != nullptr)
        d->digitalOut->connectToDevice();
}

void CMultiIoCANopenDS404::setBus(std::shared_ptr<IBus> bus)
{
    // Called by qualified name to run the base version; a plain setBus(bus) would call this method
    // again without end.
    IDeviceInterface::setBus(bus);
    if (d->analogIn != nullptr)
        d->analogIn->setBus(bus);
    if (d->analogOut != nullptr)
        d->analogOut->setBus(bus);
    if (d->controller != nullptr)
        d->controller->setBus(bus);
    if (d->digitalOut != nullptr)
        d->digitalOut->setBus(bus);
}

IAnalogInInterface* CMultiIoCANopenDS404::AnalogIn()
{
    return d->analogIn;
}

IAnalogOutInterface* CMultiIoCANopenDS404::AnalogOut()
{
    return d->analogOut;
}

IDigitalInInterface* CMultiIoCANopenDS404::DigIn()
{
    return nullptr;
}

IDigitalOutInterface* CMultiIoCANopenDS404::DigOut()
{
    return d->digitalOut;
}

CControllerCANopenDS404* CMultiIoCANopenDS404::controller()
{
    // Returned as the concrete driver type, and null when no controller name was configured.
    return d->controller;
}

Zub::CLogicalDevice* CMultiIoCANopenDS404::getCANopenDevice() const
{
    // The base class takes its lock, last error, error texts and object dictionary from this
    // logical device.
    return d->node;
}

} // namespace Orx
