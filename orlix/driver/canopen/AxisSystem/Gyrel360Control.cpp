/*
 * Works out how a combined rotation and radius move must be commanded when turning also shifts the
 * carriage. The true radius is the radius axis's position plus a coupling term for the degrees
 * turned since a stored reference; actualPositionPolar() adds that term and
 * calculateMotionParameters() subtracts it. A counter reset changes counters and reference
 * together, so the computed radius stays the same. Whatever reads the axes needs assignAxes()
 * first, and nothing here takes a lock, so callers must serialize access.
 */
#include "orlix/driver/canopen/AxisSystem/Gyrel360Control.h"

#include "orlix/common/AngleConversion.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/device/axis/AxisMath.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "zub/Thread.h"

#include <log4cplus/loggingmacros.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace Orx {

namespace {

constexpr long long kCounterLimit = 1073741823;   // 2^30 - 1
constexpr unsigned int kCounterSettleMs = 200;

const SiUnits::CUnit& degree()
{
    static const SiUnits::CUnit unit(0, SiUnits::DEGREE, 1);
    return unit;
}

void checkAngleUnit(SiUnits::ePositionUnitId unit)
{
    if (unit != SiUnits::RADIAN && unit != SiUnits::DEGREE)
        throwLogged<std::invalid_argument>("std::invalid_argument",
                                           "Invalid angle SI unit given " + std::to_string(static_cast<int>(unit)));
}

// The duration of a move in ms. An axis whose motion profile is not known
// (acceleration or deceleration 0) counts as ramping at once: the duration
// is then that of the constant-velocity part.
double moveMsecs(const IAxisInterface* axis, const SiUnits::CValueWithUnit& distance,
                 const SiUnits::CValueWithUnit& velocity)
{
    if (axis->acceleration() > 0.0 && axis->deceleration() > 0.0)
        return AxisMath::calculateTrapezoidalProfileMsecs(axis, distance, velocity);
    const CAxisSiUnits* units = axis->readSiUnits();
    const SiUnits::CUnit revolution(0, 254, 1);
    const double d = units->toPositionUnit(units->toDevicePositionUnit(distance.value(), distance.unit()), revolution);
    const double v = units->toVelocityUnit(units->toDeviceVelocityUnit(velocity.value(), velocity.unit()), revolution);
    return AxisMath::calculateTrapezodialProfileDuration(d, v, DBL_MAX, DBL_MAX) * 1000.0;
}

// Milliseconds as an int, cut toward zero; what does not fit is capped.
int toDelay(double milliseconds)
{
    // Negated so that not-a-number also gives 0, as do negative differences: a radius move longer
    // than the rotation needs no wait.
    if (!(milliseconds >= 1.0))
        return 0;
    if (milliseconds >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(milliseconds);
}

} // namespace

CGyrel360Control::CGyrel360Control() : m_logger(log4cplus::Logger::getRoot())
{
}

// Keeps plain pointers and does not own them; the axes have to outlive their use here.
void CGyrel360Control::assignAxes(IAxisInterface* rotationAxis, IAxisInterface* radiusAxis)
{
    m_rotationAxis = rotationAxis;
    m_radiusAxis = radiusAxis;
}

void CGyrel360Control::setLogger(const log4cplus::Logger& logger)
{
    m_logger = logger;
}

// Any value other than FIXED_RANGE selects the shortest way in fixupTargetAngleValue().
void CGyrel360Control::setWrapAroundMode(int mode)
{
    m_wrapAroundMode = mode;
}

void CGyrel360Control::setRotationReversalAngle(double degrees)
{
    m_rotationReversalAngle = CPolarPoint::normalizedAngleDegree(degrees);
}

double CGyrel360Control::rotationReversalAngle() const
{
    return m_rotationReversalAngle;
}

const CPolarPoint& CGyrel360Control::referencePosition() const
{
    return m_referencePosition;
}

// A valid point is stored without touching the axes. Otherwise the radius axis's position is taken
// without coupling, which is consistent because no angle has been turned since the new reference.
void CGyrel360Control::resetReferencePosition(const CPolarPoint& point)
{
    if (point.isValid()) {
        m_referencePosition = point;
        return;
    }
    requireAxes();
    m_referencePosition = CPolarPoint(m_rotationAxis->actualPosition(), m_radiusAxis->actualPosition());
}

double CGyrel360Control::maximumRadius() const
{
    requireAxes();
    return m_radiusAxis->maxPosition();
}

double CGyrel360Control::minimumRadius() const
{
    requireAxes();
    return m_radiusAxis->minPosition();
}

// The angle counts on over full turns: two turns and 10 degrees read as 730.
double CGyrel360Control::currentAngle(SiUnits::ePositionUnitId unit) const
{
    checkAngleUnit(unit);
    requireAxes();
    const double position = m_rotationAxis->actualPosition();
    const SiUnits::CUnit wanted(0, unit, 1);
    if (m_rotationAxis->siUnits()->positionUnit() == wanted)
        return position;
    return m_rotationAxis->siUnits()->positionUnitToSiUnit(position, wanted);
}

double CGyrel360Control::currentAngleNormalized(SiUnits::ePositionUnitId unit) const
{
    return normalizedAngle(currentAngle(unit), unit);
}

// fmod keeps the sign, so -90 stays -90 and is raised to 270, while 725 becomes 5.
double CGyrel360Control::normalizedAngle(double angle, SiUnits::ePositionUnitId unit)
{
    checkAngleUnit(unit);
    const double degrees = unit == SiUnits::RADIAN ? radiansToDegree(angle) : angle;
    double folded = std::fmod(degrees, 360.0);
    if (folded < 0.0)
        folded += 360.0;
    // A tiny negative angle would round up to a whole turn.
    if (folded >= 360.0)
        folded = 0.0;
    return unit == SiUnits::RADIAN ? degreeToRadians(folded) : folded;
}

// In the fixed range the result lies above the reversal angle minus 360 and goes up to the
// reversal angle: with 270, a target of 300 becomes -60 and 200 stays. Otherwise the target is
// placed within half a turn of the current angle. At 710 (350 within the turn) a target of 10
// differs by -340, which turns into +20 and gives 730.
double CGyrel360Control::fixupTargetAngleValue(double target) const
{
    requireAxes();
    const CAxisSiUnits* units = m_rotationAxis->siUnits();
    double angle = normalizedAngle(units->positionUnitToSiUnit(target, degree()), SiUnits::DEGREE);
    if (m_wrapAroundMode == FIXED_RANGE) {
        if (angle > m_rotationReversalAngle)
            angle -= 360.0;
        return units->siUnitToPositionUnit(angle, degree());
    }
    const double current = currentAngle(SiUnits::DEGREE);
    double difference = angle - normalizedAngle(current, SiUnits::DEGREE);
    if (std::fabs(difference) > 180.0)
        difference = std::copysign(360.0 - std::fabs(difference), -difference);
    return units->siUnitToPositionUnit(current + difference, degree());
}

CPolarPoint CGyrel360Control::actualPositionPolar() const
{
    requireAxes();
    const double azimuth = m_rotationAxis->actualPosition();
    const double current = currentAngle(SiUnits::DEGREE);
    const double reference = m_referencePosition.azimuthDegree();
    return CPolarPoint(azimuth, m_radiusAxis->actualPosition() + radiusCoupling(current - reference));
}

int CGyrel360Control::calculateMotionParameters(CPolarPoint& polar, double rotationVelocity,
                                                double radiusVelocity) const
{
    requireAxes();
    const double radius = polar.radius();
    const double target = fixupTargetAngleValue(polar.azimuth());
    const double targetDegrees = m_rotationAxis->siUnits()->positionUnitToSiUnit(target, degree());
    const double reference = m_referencePosition.azimuthDegree();
    const double current = currentAngle(SiUnits::DEGREE);
    const double fromReference = radiusCoupling(targetDegrees - reference);
    const double fromCurrent = radiusCoupling(targetDegrees - current);
    const double radiusNow = m_radiusAxis->actualPosition();

    const double rotationMs =
        moveMsecs(m_rotationAxis, SiUnits::CValueWithUnit(std::fabs(targetDegrees - current), degree()),
                  SiUnits::CValueWithUnit(rotationVelocity, m_rotationAxis->siUnits()->velocityUnit()));
    const double radiusMs = moveMsecs(
        m_radiusAxis,
        SiUnits::CValueWithUnit(std::fabs((radius - fromReference) - radiusNow), m_radiusAxis->siUnits()->positionUnit()),
        SiUnits::CValueWithUnit(radiusVelocity, m_radiusAxis->siUnits()->velocityUnit()));

    // Starting the radius later by the difference lets both moves end together: 2000.7 ms against
    // 800.2 ms gives 1200.
    int delay = toDelay(std::trunc(rotationMs - radiusMs));
    // The radius waits only when ending its move before the rotation starts
    // would take the carriage out of the radius range.
    const double early = radius - fromCurrent;
    // At 0.1 mm per degree, turning by -90 degrees makes fromCurrent -9; a radius of 495 then
    // gives 504, beyond a maximum of 500, so the delay stays. Turning by +90 gives 486, and the
    // radius starts at once.
    if (delay != 0 && !(early > m_radiusAxis->maxPosition() || early < m_radiusAxis->minPosition()))
        delay = 0;
    polar.setRadius(radius - fromReference);
    polar.setAzimuth(target);
    return delay;
}

// Does nothing while either axis moves; a later call can still do the reset. At 1000 counts per
// degree, a counter of 1080010000 stands for 1080010 degrees and is restored as 10 degrees, 10000
// counts.
void CGyrel360Control::checkAndResetPositionCounters()
{
    requireAxes();
    if (!m_rotationAxis->isStopped() || !m_radiusAxis->isStopped())
        return;
    if (std::llabs(m_rotationAxis->readPositionCounter()) <= kCounterLimit)
        return;
    LOG4CPLUS_INFO(m_logger, "Position counter reset");
    LOG4CPLUS_INFO(m_logger, "Current reference position: " << m_referencePosition);

    const double angle = normalizedAngle(currentAngle(SiUnits::DEGREE), SiUnits::DEGREE);
    const double rotationCounter =
        m_rotationAxis->toDevicePosition(m_rotationAxis->siUnits()->siUnitToPositionUnit(angle, degree()));
    // Computed before either counter changes, since it reads both axes and the old reference. The
    // radius counter takes over the coupling built up so far.
    const double radiusCounter = m_radiusAxis->toDevicePosition(actualPositionPolar().radius());
    m_rotationAxis->restorePositionCounter(static_cast<int>(std::lround(rotationCounter)));
    m_radiusAxis->restorePositionCounter(static_cast<int>(std::lround(radiusCounter)));
    // The drives take a moment before they report the restored counters.
    Zub::CThread::sleep(kCounterSettleMs);

    // The new reference is the restored position itself, so the coupling restarts from zero and
    // the reported radius does not jump.
    m_referencePosition =
        CPolarPoint(m_rotationAxis->toSiPosition(rotationCounter), m_radiusAxis->toSiPosition(radiusCounter));
    LOG4CPLUS_INFO(m_logger, "New reference position: " << m_referencePosition);
}

// The radius axis's unit settings define the shift per degree. The axes are not checked here;
// callers do that first.
double CGyrel360Control::radiusCoupling(double degrees) const
{
    return m_radiusAxis->siUnits()->siUnitToPositionUnit(degrees, degree());
}

void CGyrel360Control::requireAxes() const
{
    if (!m_rotationAxis || !m_radiusAxis)
        throwLogged<CDeviceAccessException>("CDeviceAccessException",
                                            "The 360-degree rotation control has no axes assigned");
}

} // namespace Orx
