/*
 * Runs group operations over a set of axes that the concrete system supplies through axisNumber()
 * and axisAt(). Apart from actualPositionXY, which only throws, each operation first takes the
 * access guard of the device found by device(), so the axes are handled as one unit. Refusals go
 * through throwDeviceAccess, which logs the error before throwing it.
 */
#include "orlix/device/axis/IAxisSystem.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/IAxisInterface.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <stdexcept>

namespace Orx {

CNameServer<IAxisSystem*> IAxisSystem::NameServer;

namespace {

constexpr int kNotSupported = 95;
constexpr int kInvalidArgument = 22;
constexpr double kMaximumVelocityFactor = 1.001;

[[noreturn]] void throwDeviceAccess(int code)
{
    const CDeviceAccessException error(code);
    LOG4CPLUS_ERROR(exceptionLogger(),
                    "Exception CDeviceAccessException thrown: " << error.what());
    throw error;
}

} // namespace

// The table receives the pointer while only this base part exists, so virtual calls through it
// must wait until the derived constructor has finished.
IAxisSystem::IAxisSystem(const std::string& name)
    : CNameServerRegistrator<IAxisSystem*, CNameServer<IAxisSystem*>>(NameServer, name, this)
{
}

IAxisSystem::~IAxisSystem() = default;

bool IAxisSystem::isTargetReached() const
{
    CDeviceAcessGuard guard(device());
    for (int i = 0; i < axisNumber(); ++i) {
        if (!axisAt(i)->isTargetPosReached())
            return false;
    }
    return true;
}

void IAxisSystem::moveToPositionXY(const CPoint& position, double velocityFactor)
{
    CDeviceAcessGuard guard(device());
    if (axisNumber() < 2)
        throwDeviceAccess(kNotSupported);
    // Written so that not-a-number is refused too.
    if (!(velocityFactor > 0.0 && velocityFactor <= kMaximumVelocityFactor))
        throwDeviceAccess(kInvalidArgument);
    IAxisInterface* x = axisAt(0);
    // The cap absorbs the small excess the check lets through: with a maximum of 100, factor 1.001
    // gives 100.1 and is cut to 100, while 0.5 gives 50.
    const double vx = std::min(x->maxVelocity() * velocityFactor, x->maxVelocity());
    x->moveToPos(position.x(), vx);
    IAxisInterface* y = axisAt(1);
    const double vy = std::min(y->maxVelocity() * velocityFactor, y->maxVelocity());
    y->moveToPos(position.y(), vy);
}

CPoint IAxisSystem::actualPositionXY()
{
    throwDeviceAccess(kNotSupported);
}

void IAxisSystem::enableDrives()
{
    CDeviceAcessGuard guard(device());
    // clearFault takes the guard again while it is held here, so the device lock has to allow
    // nesting on one thread.
    clearFault();
    for (int i = 0; i < axisNumber(); ++i)
        axisAt(i)->enable();
}

IDeviceInterface* IAxisSystem::device() const
{
    // A cross-cast to a sibling base of the concrete object. It yields null during this class's
    // own constructor and destructor, when the derived part is absent.
    auto* dev = dynamic_cast<IDeviceInterface*>(const_cast<IAxisSystem*>(this));
    if (!dev)
        throwLogged<std::runtime_error>(
            "std::runtime_error",
            "Cannot cast IAxisSystem interface  to a valid IDeviceInterface");
    return dev;
}

void IAxisSystem::clearFault()
{
    CDeviceAcessGuard guard(device());
    for (int i = 0; i < axisNumber(); ++i)
        axisAt(i)->clearFault();
}

void IAxisSystem::disableDrives()
{
    CDeviceAcessGuard guard(device());
    for (int i = 0; i < axisNumber(); ++i)
        axisAt(i)->disable();
}

} // namespace Orx
