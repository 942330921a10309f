/*
 * Adds endless rotation to the polar axis system. An XY move becomes a polar target, which the
 * rotation control rewrites into an azimuth and a corrected radius, together with a delay; the
 * rotation starts at once, the radius either at once or from a one-shot timer. The pending move is
 * shared between callers and that timer's thread under the device lock. setProperties() has to run
 * first, as it hands the axes to the control, and homing ends by making the axes' positions the
 * control's reference.
 */
#include "orlix/driver/canopen/AxisSystem/Gyrel360.h"

#include "orlix/common/PolarPoint.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/driver/canopen/AxisSystem/AxisSystemSupport_p.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel360Control.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel_p.h"
#include "zub/Callback.h"
#include "zub/Thread.h"

#include <boost/optional.hpp>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <exception>

namespace Orx {

namespace {

constexpr int kGyrel360InvalidArgument = 22;
constexpr int kNotSupported = 95;
constexpr unsigned int kInitialDelay = 100;
constexpr unsigned int kReferenceSettleMs = 200;

} // namespace

// One object holds the base's homing state, the rotation control and the deferred move, so all
// three are reached through the single private part that the system owns.
class CGyrel360Private : public CGyrelPrivate, public CGyrel360Control
{
public:
    explicit CGyrel360Private(CGyrel360* system)
        : CGyrelPrivate(system), delayTimer(kInitialDelay, 1, nullptr)
    {
        delayTimer.setAlarmCallback(cb::Callback0<bool>(this, &CGyrel360Private::runDeferredRadiusMove));
    }

    // Drops a deferred radius move that has not started; under the device lock.
    void dropDeferredRadiusMove()
    {
        pendingValid = false;
        delayTimer.stop();
    }

    bool runDeferredRadiusMove();

    // Under the device lock.
    bool pendingValid = false;
    // Already corrected by the control; moveToPositionXY() sets target and velocity before it sets
    // pendingValid.
    double pendingRadiusTarget = 0.0;
    double pendingRadiusVelocity = 0.0;
    int homePosition = 0;
    // Destroyed (its alarm waited for) before the fields above.
    CAxisSystemTimer delayTimer;
};

// Runs once per deferred move on the timer's thread. No caller is there to receive an exception,
// so a failed move is only logged.
bool CGyrel360Private::runDeferredRadiusMove()
{
    try {
        CDeviceAcessGuard guard(owner);
        // A move dropped or replaced while this alarm waited for the lock
        // never runs. The move is sent under the lock, so a stop that follows
        // it also stops it.
        if (!delayTimer.isAlarmCurrent() || !pendingValid)
            return Zub::CAlarmTimer::STOP_TIMER;
        // Cleared before the command, so a move that throws is not left pending.
        pendingValid = false;
        axis(CGyrel::RADIUS_AXIS)->moveToPos(pendingRadiusTarget, pendingRadiusVelocity);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(owner->deviceLogger(), "Deferred radius move of " << owner->getName() << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(owner->deviceLogger(), "Deferred radius move of " << owner->getName() << " failed");
    }
    return Zub::CAlarmTimer::STOP_TIMER;
}

CGyrel360::CGyrel360(const std::string& name) : CGyrel(name, new CGyrel360Private(this))
{
}

CGyrel360::~CGyrel360()
{
    // The alarms call the hooks of this class: end them while it exists.
    d_func()->delayTimer.close();
    d_func()->stateTimer.close();
}

// The cast holds because the constructor is the one place that supplies the private part, and it
// supplies this type.
CGyrel360Private* CGyrel360::d_func() const
{
    return static_cast<CGyrel360Private*>(CGyrel::d_func());
}

CGyrel360Control& CGyrel360::control()
{
    return *d_func();
}

void CGyrel360::setProperties(const boost::property_tree::ptree& properties)
{
    // Comes first because it fills the axis list that axis() reads below.
    CGyrel::setProperties(properties);
    CGyrel360Private* d = d_func();
    IAxisInterface* rotation = d->axis(ROTATION_AXIS);
    IAxisInterface* radius = d->axis(RADIUS_AXIS);
    d->homePosition = radius->device()->properties().get<int>("HomePosition");
    d->assignAxes(rotation, radius);
    d->setLogger(deviceLogger());
    // Absent, or not a number: the default stays.
    const boost::optional<double> reversal = properties.get_optional<double>("RotationReversalAngleDegree");
    if (reversal && std::isfinite(*reversal))
        d->setRotationReversalAngle(*reversal);
    d->delayTimer.setName(getName() + "_DelayRadiusMoveTimer");
}

void CGyrel360::connectToDevice()
{
}

void CGyrel360::setDeviceProperty(int id, double value)
{
    switch (id) {
    case 0:
        AxisSystemSupport::throwDeviceAccess(kNotSupported);
    case 2: {
        if (!std::isfinite(value))
            AxisSystemSupport::throwDeviceAccess(kGyrel360InvalidArgument);
        // moveToPositionXY() reads the angle under the same lock, so a change cannot fall inside
        // its calculation.
        CDeviceAcessGuard guard(this);
        d_func()->setRotationReversalAngle(value);
        return;
    }
    default:
        CGyrel::setDeviceProperty(id, value);
    }
}

double CGyrel360::deviceProperty(int id) const
{
    switch (id) {
    case 0:
        AxisSystemSupport::throwDeviceAccess(kNotSupported);
    case 2: {
        CDeviceAcessGuard guard(this);
        return d_func()->rotationReversalAngle();
    }
    default:
        return CGyrel::deviceProperty(id);
    }
}

// findHome() of the base class also arrives here, so homing drops a deferred move too. One lock
// covers both steps, which keeps the timer from sending the radius move between them.
void CGyrel360::stopMovement()
{
    CDeviceAcessGuard guard(this);
    d_func()->dropDeferredRadiusMove();
    CGyrel::stopMovement();
}

void CGyrel360::moveToPositionXY(const CPoint& position, double velocityFactor)
{
    CDeviceAcessGuard guard(this);
    CGyrel360Private* d = d_func();
    AxisSystemSupport::checkSpeedFactor(velocityFactor);
    AxisSystemSupport::checkTarget(position);
    CPolarPoint polar = toPolarPoint(position);
    // Nearer to the centre than the jib length there is no polar solution.
    if (!std::isfinite(polar.radius()) || !std::isfinite(polar.azimuth()))
        AxisSystemSupport::throwDeviceAccess(kGyrel360InvalidArgument);
    IAxisInterface* rotation = d->axis(ROTATION_AXIS);
    IAxisInterface* radius = d->axis(RADIUS_AXIS);
    // Comes after the checks, so a refused target leaves an earlier deferred move in place.
    d->dropDeferredRadiusMove();

    // Must precede the calculation, which reads the counters and the reference that a reset
    // changes.
    d->checkAndResetPositionCounters();
    const double radiusVelocity = AxisSystemSupport::velocityOf(radius, velocityFactor);
    const double rotationVelocity = AxisSystemSupport::velocityOf(rotation, velocityFactor);
    // Rewrites polar in place, so the azimuth and radius sent below are the adjusted ones.
    const int delay = d->calculateMotionParameters(polar, rotationVelocity, radiusVelocity);
    LOG4CPLUS_TRACE(deviceLogger(), getName() << "RadiusMoveStartDelay: " << delay);

    rotation->moveToPos(polar.azimuth(), rotationVelocity);
    if (delay != 0) {
        LOG4CPLUS_TRACE(deviceLogger(), getName() << ": deferred radius move");
        d->pendingRadiusTarget = polar.radius();
        d->pendingRadiusVelocity = radiusVelocity;
        d->pendingValid = true;
        d->delayTimer.setInterval(static_cast<unsigned int>(delay));
        d->delayTimer.start();
    } else {
        LOG4CPLUS_TRACE(deviceLogger(), getName() << ": immediate radius move");
        radius->moveToPos(polar.radius(), radiusVelocity);
    }
}

CPoint CGyrel360::actualPositionXY()
{
    // Under the lock: homing and counter resets change the reference.
    CDeviceAcessGuard guard(this);
    return toCartesianPoint(d_func()->actualPositionPolar());
}

void CGyrel360::onHomingAttained()
{
    // Lets the axes settle before their positions become the reference.
    Zub::CThread::sleep(kReferenceSettleMs);
    // An invalid point makes the control take the axes' present positions.
    d_func()->resetReferencePosition(CPolarPoint::invalidPoint());
}

// Called for the lift before homingStep() starts the rotation, so the lift has been ordered up by
// the time the rotation is told to home.
void CGyrel360::onAxisHomingAttained(eAxisId axis)
{
    if (axis != LIFT_AXIS)
        return;
    IAxisInterface* lift = d_func()->axis(LIFT_AXIS);
    lift->moveToPos(lift->maxPosition(), lift->maxVelocity());
}

// Replaces the base's move to the maximum; the stored position is in device units and has to be
// converted for moveToPos().
void CGyrel360::startRadiusHoming()
{
    CGyrel360Private* d = d_func();
    IAxisInterface* radius = d->axis(RADIUS_AXIS);
    radius->moveToPos(radius->siUnits()->toPositionUnit(d->homePosition), radius->maxVelocity());
}

} // namespace Orx
