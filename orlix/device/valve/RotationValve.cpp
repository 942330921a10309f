/*
 * Derives the valve position from the input bits of a feedback device. setProperties looks that
 * device up by name after the base has read its keys, and initializePositionCache overwrites the
 * base's cached position with the index of the pattern on the inputs. The feedback pointer lives
 * in an extended private object that is handed to the base constructor.
 */
#include "orlix/device/valve/RotationValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/valve/DigitalIoValve_p.h"

#include <memory>

namespace Orx {

class CRotationValvePrivate : public CDigitalIoValvePrivate
{
public:
    explicit CRotationValvePrivate(IValve* owner) : CDigitalIoValvePrivate(owner) {}

    IDigitalInInterface* feedbackDevice = nullptr;
};

CRotationValve::CRotationValve(const std::string& name)
    : CDigitalIoValve(name, new CRotationValvePrivate(this))
{
}

CRotationValve::~CRotationValve() = default;

CRotationValvePrivate* CRotationValve::d_func()
{
    return static_cast<CRotationValvePrivate*>(CDigitalIoValve::d_func());
}

const CRotationValvePrivate* CRotationValve::d_func() const
{
    return static_cast<const CRotationValvePrivate*>(CDigitalIoValve::d_func());
}

void CRotationValve::registerDeviceFactory()
{
    CEnvironment::getInstance()->getDeviceFactoryRegistry().put(
        std::make_shared<CRotationValveFactory>());
}

void CRotationValve::setFeedbackInputDevice(IDigitalInInterface* device)
{
    d_func()->feedbackDevice = device;
}

void CRotationValve::setProperties(const boost::property_tree::ptree& properties)
{
    CDigitalIoValve::setProperties(properties);
    // The key is required: when it is missing, get throws, and the base's keys have been applied
    // by then.
    setFeedbackInputDevice(
        IDigitalInInterface::NameServer.lookup(properties.get<std::string>("FeedbackInputDevice")));
}

// The valve may move on its own, so the inputs are read at every call while
// they can be; without the bus the last known position stands.
void CRotationValve::initializePositionCache()
{
    if (!isBusConnected())
        return;
    CRotationValvePrivate* d = d_func();
    // Checked only once the bus is connected, so a missing feedback device goes unnoticed before
    // that.
    CNullPointerException::throwIfNull(d->feedbackDevice, "Valve " + IDeviceInterface::getName() +
                                                              " has no feedback input device");
    // Bits outside the mask are ignored. With mask 0x3 and patterns 1 and 2, inputs of 0x6 give 2
    // and so position 1, while 0x7 gives 3, which is no pattern, and so POSITION_UNKNOWN.
    d->cachedPosition = d->positionOfPattern(d->feedbackDevice->getInputs() & d->positionMask);
}

std::string CRotationValveFactory::getTypeName() const
{
    return "BremaV::CRotationValve";
}

IDeviceInterface* CRotationValveFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CRotationValve(deviceNameFromProperties(properties));
}

} // namespace Orx
