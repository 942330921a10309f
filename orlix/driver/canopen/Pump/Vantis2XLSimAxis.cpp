/*
 * Simulates the pump axis without a drive: motion comes from CSimAxis, limits and complex tasks
 * come from the service interface, and the overrides here join the two. Connect brings up the
 * simulated axis before the interface, and disconnect takes the interface down first. The axis
 * also serves as its own object dictionary, in which reads and writes have no effect.
 */
#include "orlix/driver/canopen/Pump/Vantis2XLSimAxis.h"

#include "orlix/common/Loggers.h"
#include "orlix/device/DeviceAcessGuard.h"

#include <log4cplus/loggingmacros.h>

#include <cmath>

namespace Orx {

CVantis2XLSimAxis::CVantis2XLSimAxis(const std::string& name) : CSimAxis(name)
{
    initStateMachine();
}

CVantis2XLSimAxis::~CVantis2XLSimAxis()
{
    // Done while the object is still whole, so that no timer fires into an axis already partly
    // destroyed.
    stopTimers();
}

IDeviceInterface* CVantis2XLSimAxis::device()
{
    return CSimAxis::device();
}

void CVantis2XLSimAxis::stopMove()
{
    CSimAxis::stopMove();
    stopComplexTask();
}

void CVantis2XLSimAxis::stopQuickly()
{
    // The base's quick stop reaches stopMove above, so StopProcessing is
    // queued twice; the second finds Processing inactive.
    IAxisInterface::stopQuickly();
    stopComplexTask();
}

void CVantis2XLSimAxis::moveToLimit(double velocity)
{
    // Held over the range check and the move, so both work under the same lock.
    CDeviceAcessGuard guard(static_cast<IDeviceInterface*>(this));
    const double limit = maxVelocity();
    throwIfVelocityOutOfRange(velocity, -limit, limit);
    // The sign chooses the end and the magnitude the speed: -2 moves to the minimum position at 2.
    // A velocity of 0 counts as negative and picks the minimum.
    moveToPos(velocity <= 0.0 ? minPosition() : maxPosition(), std::fabs(velocity));
}

double CVantis2XLSimAxis::maxPosition()
{
    return currentMaxPosition();
}

double CVantis2XLSimAxis::maxVelocity()
{
    return currentMaxVelocity();
}

void CVantis2XLSimAxis::setProperties(const boost::property_tree::ptree& properties)
{
    CSimAxis::setProperties(properties);
    IVantis2XLAxisInterface::setProperties(properties);
}

void CVantis2XLSimAxis::connectToDevice()
{
    CSimAxis::connectToDevice();
    connectInterface();
}

void CVantis2XLSimAxis::disconnectFromDevice()
{
    disconnectInterface();
    IDeviceInterface::disconnectFromDevice();
}

std::string CVantis2XLSimAxis::getDevErrMsg(std::uint32_t error) const
{
    // An empty text means no task error has this number, so the simulated axis supplies the
    // message.
    const std::string text = complexTaskErrorText(static_cast<int>(error));
    return text.empty() ? CSimAxis::getDevErrMsg(error) : text;
}

IObjectDictionaryInterface* CVantis2XLSimAxis::getObjectDictionaryInterface()
{
    // The dictionary is the axis itself, so it lives as long as the axis and must not be deleted
    // by the caller.
    return this;
}

void CVantis2XLSimAxis::resetAbsoluteEncoderPosition()
{
    LOG4CPLUS_INFO(deviceLogger(), "Resetting absolute encoder position");
    zeroPositionAndStop();
}

void CVantis2XLSimAxis::resetAbsoluteEncoderError()
{
    LOG4CPLUS_INFO(deviceLogger(), "Resetting absolute encoder error");
}

// The buffer is left untouched, so after the call a reader still holds whatever it put there
// beforehand.
unsigned int CVantis2XLSimAxis::readObjDicEntry(void*, unsigned int, unsigned short, unsigned char, bool)
{
    return 0;
}

// The data is dropped: nothing is stored for a later read, though the result is the same 0.
unsigned int CVantis2XLSimAxis::writeObjDicEntry(const void*, unsigned int, unsigned short, unsigned char, bool)
{
    return 0;
}

// There is no bus behind this axis, so a state request is ignored.
void CVantis2XLSimAxis::setCommState(const CCommunicationStateRequest&) {}

CVantis2XLSimAxisFactory::~CVantis2XLSimAxisFactory()
{
    LOG4CPLUS_TRACE(ctorDtorLogger(), "DTOR CVantis2XLSimAxisFactory");
}

std::string CVantis2XLSimAxisFactory::getTypeName() const
{
    return "Orx::CVantis2XLSimAxis";
}

IDeviceInterface* CVantis2XLSimAxisFactory::createSimDevice(const std::string& name) const
{
    return static_cast<IDeviceInterface*>(new CVantis2XLSimAxis(name));
}

} // namespace Orx
