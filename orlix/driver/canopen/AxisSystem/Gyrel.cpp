/*
 * Drives three axes as one polar system. XY targets are turned into an azimuth and a radius for
 * two of the axes, and the actual XY position is computed back from their readings. Homing does
 * not block: findHome() sends the first commands, then a timer thread calls processAlarm(), and
 * homingStep() advances one state when the awaited axis is done. Callers and timer share state and
 * homing flag under the device lock, which belongs to the rotation axis, so setProperties() must
 * supply the axes before locking, moving or homing works.
 */
#include "orlix/driver/canopen/AxisSystem/Gyrel.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/driver/canopen/AxisSystem/AxisSystemSupport_p.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel_p.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>

namespace Orx {

namespace {

constexpr unsigned int kGyrelStateInterval = 200;
constexpr int kInvalidArgument = 22;
constexpr int kNotPermitted = 1;
constexpr double kHalfPi = 1.5707963267948966;

const char* stateName(int state)
{
    switch (state) {
    case CGyrelPrivate::STATE_IDLE:
        return "STATE_IDLE";
    case CGyrelPrivate::STATE_LIFT_HOMING:
        return "STATE_LIFT_HOMING";
    case CGyrelPrivate::STATE_ROTATION_HOMING:
        return "STATE_ROTATION_HOMING";
    case CGyrelPrivate::STATE_RADIUS_HOMING:
        return "STATE_RADIUS_HOMING";
    }
    return "STATE_UNKNOWN";
}

// Throws instead of returning null, so the homing code can call the result directly; during a
// timer step the exception ends the whole sequence.
IHomingInterface* gyrelHomingOf(IAxisInterface* axis)
{
    IHomingInterface* homing = axis->homingInterface();
    if (!homing)
        throw CDeviceAccessException("Axis " + axis->device()->getName() + " cannot home");
    return homing;
}

} // namespace

// --- private part ----------------------------------------------------------

CGyrelPrivate::CGyrelPrivate(CGyrel* system)
    : owner(system), timerManager(Zub::CAlarmTimer::createTimerManager()),
      stateTimer(kGyrelStateInterval, 0, this, timerManager.get())
{
}

CGyrelPrivate::~CGyrelPrivate() = default;

// deviceOf() is called only for its check: it throws while the axis is not configured, which keeps
// the unchecked index below within the list.
IAxisInterface* CGyrelPrivate::axis(CGyrel::eAxisId id) const
{
    AxisSystemSupport::deviceOf(axes, id, owner->getName());
    return axes[id];
}

void CGyrelPrivate::activateState(eState next)
{
    state = next;
}

// The first function does one step, and its result tells the timer whether to go on. The second
// runs when a step throws; it also clears the flag, so a broken run does not count as homed.
bool CGyrelPrivate::processAlarm(Zub::CAlarmTimer* timer)
{
    return AxisSystemSupport::runHomingAlarm(
        owner, timer, [this] { return homingStep(); },
        [this] {
            homingAttained = false;
            activateState(STATE_IDLE);
        });
}

// Each call checks one axis and returns without waiting for it. The next axis is commanded before
// the state changes, so if that command throws, the state has not advanced and processAlarm()
// returns it to idle.
bool CGyrelPrivate::homingStep()
{
    LOG4CPLUS_INFO(owner->deviceLogger(), stateName(state));
    switch (state) {
    case STATE_IDLE:
        return Zub::CAlarmTimer::STOP_TIMER;
    case STATE_LIFT_HOMING:
        if (gyrelHomingOf(axis(CGyrel::LIFT_AXIS))->isHomingAttained()) {
            owner->onAxisHomingAttained(CGyrel::LIFT_AXIS);
            gyrelHomingOf(axis(CGyrel::ROTATION_AXIS))->findHome();
            activateState(STATE_ROTATION_HOMING);
        }
        homingAttained = false;
        return Zub::CAlarmTimer::RUN_TIMER;
    case STATE_ROTATION_HOMING:
        if (gyrelHomingOf(axis(CGyrel::ROTATION_AXIS))->isHomingAttained()) {
            owner->onAxisHomingAttained(CGyrel::ROTATION_AXIS);
            owner->startRadiusHoming();
            activateState(STATE_RADIUS_HOMING);
        }
        homingAttained = false;
        return Zub::CAlarmTimer::RUN_TIMER;
    case STATE_RADIUS_HOMING:
        // The radius was told to home in findHome(); what is awaited here is the move sent by
        // startRadiusHoming().
        if (!axis(CGyrel::RADIUS_AXIS)->isTargetPosReached())
            return Zub::CAlarmTimer::RUN_TIMER;
        owner->onAxisHomingAttained(CGyrel::RADIUS_AXIS);
        owner->onHomingAttained();
        activateState(STATE_IDLE);
        // Set last, after onHomingAttained() has returned, so a hook that throws leaves the system
        // not homed.
        homingAttained = true;
        return Zub::CAlarmTimer::STOP_TIMER;
    }
    return Zub::CAlarmTimer::RUN_TIMER;
}

// --- system ----------------------------------------------------------------

CGyrel::CGyrel(const std::string& name) : CGyrel(name, nullptr)
{
}

// Takes ownership of d, or creates the plain private part when d is null.
CGyrel::CGyrel(const std::string& name, CGyrelPrivate* d)
    : IDeviceInterface(name), IAxisSystem(name), d(d ? d : new CGyrelPrivate(this))
{
}

CGyrel::~CGyrel()
{
    // Waits for a running tick, which may itself be waiting for the device lock, so the destroying
    // thread must not hold that lock.
    d->stateTimer.close();
}

void CGyrel::lockDeviceAccess() const
{
    AxisSystemSupport::deviceOf(d->axes, ROTATION_AXIS, getName())->lockDeviceAccess();
}

// Unlike the lock, this does nothing when no axes are configured, so releasing does not throw for
// that reason.
void CGyrel::unlockDeviceAccess() const
{
    if (!d->axes.empty())
        d->axes[ROTATION_AXIS]->device()->unlockDeviceAccess();
}

void CGyrel::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    // Collected locally first: a missing key or jib length throws before the axes in use are
    // replaced. The order of the keys must match eAxisId, which indexes this list.
    std::vector<IAxisInterface*> axes;
    for (const char* key : {"RotationAxis", "RadiusAxis", "LiftAxis"})
        axes.push_back(IAxisInterface::NameServer.lookup(properties.get<std::string>(key)));
    const double jibLength = properties.get<double>("JibLength");

    // Azimuths in radians, rotation speeds in rpm, lengths in millimetres.
    const SiUnits::CUnit radian(0, SiUnits::RADIAN, 1);
    const SiUnits::CUnit rpm(0, 254, 60);
    const SiUnits::CUnit millimetre(-3, 1, 1);
    axes[ROTATION_AXIS]->siUnits()->setPositionUnit(radian);
    axes[ROTATION_AXIS]->siUnits()->setVelocityUnit(rpm);
    axes[LIFT_AXIS]->siUnits()->setPositionUnit(millimetre);
    axes[RADIUS_AXIS]->siUnits()->setPositionUnit(millimetre);

    d->node = AxisSystemSupport::canopenNodeOf(axes[ROTATION_AXIS]);
    d->axes = std::move(axes);
    d->jibLength = jibLength;
    d->stateTimer.setName(getName() + "_StateMachineProcessor");
}

void CGyrel::connectToDevice()
{
    d->upperLimitInput = CDigitalInChannel::NameServer.lookup(getName() + "_UpperLimit");
}

uint32_t CGyrel::readLastDevErr()
{
    return AxisSystemSupport::readLastDevErr(d->node, d->axes);
}

std::string CGyrel::getDevErrMsg(uint32_t error) const
{
    return AxisSystemSupport::deviceOf(d->axes, ROTATION_AXIS, getName())->getDevErrMsg(error);
}

IObjectDictionaryInterface* CGyrel::getObjectDictionaryInterface()
{
    return AxisSystemSupport::deviceOf(d->axes, ROTATION_AXIS, getName())->getObjectDictionaryInterface();
}

void CGyrel::setDeviceProperty(int id, double value)
{
    if (id != 0) {
        IDeviceInterface::setDeviceProperty(id, value);
        return;
    }
    // Not-a-number counts as on.
    d->upperLimitInterlock = value != 0.0;
}

double CGyrel::deviceProperty(int id) const
{
    switch (id) {
    case 0:
        return d->upperLimitInterlock ? 1.0 : 0.0;
    case 1:
        if (const CDigitalInChannel* input = d->upperLimitInput.load())
            return input->isOn() ? 1.0 : 0.0;
        throwLogged<CPropertyException>("CPropertyException", "Device property " + std::to_string(id) +
                                                                  " not supported by simulated device " +
                                                                  getName() + ".");
    default:
        return IDeviceInterface::deviceProperty(id);
    }
}

int CGyrel::axisNumber() const
{
    return static_cast<int>(d->axes.size());
}

IAxisInterface* CGyrel::axisAt(int index) const
{
    return AxisSystemSupport::axisAt(d->axes, index, getName());
}

// stopMovement() is virtual, so a derived system also drops its own pending moves here. It takes
// the device lock again on the same thread, so the lock has to be reentrant. It has already set
// the idle state and stopped the timer if an axis then turns out unable to home.
void CGyrel::findHome()
{
    CDeviceAcessGuard guard(this);
    stopMovement();
    gyrelHomingOf(d->axis(RADIUS_AXIS))->findHome();
    gyrelHomingOf(d->axis(LIFT_AXIS))->findHome();
    d->activateState(CGyrelPrivate::STATE_LIFT_HOMING);
    d->stateTimer.start();
}

bool CGyrel::isHomingAttained() const
{
    CDeviceAcessGuard guard(this);
    return d->homingAttained;
}

void CGyrel::stopMovement()
{
    CDeviceAcessGuard guard(this);
    d->activateState(CGyrelPrivate::STATE_IDLE);
    d->stateTimer.stop();
    d->axis(ROTATION_AXIS)->stopMove();
    d->axis(RADIUS_AXIS)->stopMove();
}

void CGyrel::moveToPositionXY(const CPoint& position, double velocityFactor)
{
    CDeviceAcessGuard guard(this);
    AxisSystemSupport::checkSpeedFactor(velocityFactor);
    AxisSystemSupport::checkTarget(position);
    const CDigitalInChannel* input = d->upperLimitInput.load();
    if (d->upperLimitInterlock && input && !input->isOn())
        AxisSystemSupport::throwDeviceAccess(kNotPermitted);
    const CPolarPoint polar = toPolarPoint(position);
    // Nearer to the centre than the jib length there is no polar solution.
    if (!std::isfinite(polar.radius()) || !std::isfinite(polar.azimuth()))
        AxisSystemSupport::throwDeviceAccess(kInvalidArgument);
    IAxisInterface* radius = d->axis(RADIUS_AXIS);
    IAxisInterface* rotation = d->axis(ROTATION_AXIS);
    radius->moveToPos(polar.radius(), AxisSystemSupport::velocityOf(radius, velocityFactor));
    rotation->moveToPos(polar.azimuth(), AxisSystemSupport::velocityOf(rotation, velocityFactor));
}

CPoint CGyrel::actualPositionXY()
{
    CDeviceAcessGuard guard(this);
    return toCartesianPoint(
        CPolarPoint(d->axis(ROTATION_AXIS)->actualPosition(), d->axis(RADIUS_AXIS)->actualPosition()));
}

// The jib offset and the radius are the legs of a right triangle whose hypotenuse c is the
// distance from the centre; angle is measured from the y axis, hence the sine for x. With j 30,
// radius 40 and azimuth 0, c is 50 and the result is (40, 30).
CPoint CGyrel::toCartesianPoint(const CPolarPoint& point) const
{
    const double j = d->jibLength;
    const double r = point.radius();
    const double c = std::sqrt(j * j + r * r);
    const double angle = kHalfPi - point.azimuth() - std::atan2(j, r);
    return CPoint(std::sin(angle) * c, std::cos(angle) * c);
}

// Inverse of toCartesianPoint(). For (40, 30) and j 30 the distance is 50, the radius sqrt(2500 -
// 900) = 40, and the offset asin(0.6) equals atan2(30, 40), so the azimuth is 0. A distance below
// j makes root and arcsine not-a-number, which moveToPositionXY() tests for. The azimuth is not
// wrapped: with a positive j it can fall below -pi.
CPolarPoint CGyrel::toPolarPoint(const CPoint& point) const
{
    const double j = d->jibLength;
    const double x = point.x();
    const double y = point.y();
    const double distance = std::sqrt(y * y + x * x);
    const double radius = std::sqrt(distance * distance - j * j);
    // Without a jib offset the centre itself has a solution (azimuth 0).
    const double offset = j == 0.0 ? 0.0 : std::asin(j / distance);
    const double azimuth = std::atan2(y, x) - offset;
    return CPolarPoint(azimuth, radius);
}

void CGyrel::onHomingAttained()
{
}

void CGyrel::onAxisHomingAttained(eAxisId)
{
}

// homingStep() waits for the radius axis to reach its target, so an override has to send it a
// move.
void CGyrel::startRadiusHoming()
{
    IAxisInterface* radius = d->axis(RADIUS_AXIS);
    radius->moveToPos(radius->maxPosition(), radius->maxVelocity());
}

} // namespace Orx
