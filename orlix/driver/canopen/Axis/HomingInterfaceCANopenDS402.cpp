/*
 * Carries out an axis's homing calls on the drive's homing mode, converting between axis units and
 * the drive's integers. A setter first obtains the mode, then converts and range-checks its value,
 * and only then writes, so a refused value never reaches the drive. Getters read an integer and
 * convert it back. Nothing is cached between calls: the mode is looked up each time and each drive
 * result goes through check.
 */
#include "orlix/driver/canopen/Axis/HomingInterfaceCANopenDS402.h"

#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/HomingMode.h"

#include <cmath>

namespace Orx {

using namespace DriveValues;

CHomingInterfaceCANopenDS402::CHomingInterfaceCANopenDS402(CAxisCANopenDS402* axis, Zub::DS402::CDriveDevice* drive)
    : m_drive(drive)
    , m_axis(axis)
{
}

CHomingInterfaceCANopenDS402::~CHomingInterfaceCANopenDS402() = default;

Zub::DS402::CHomingMode* CHomingInterfaceCANopenDS402::homingMode() const
{
    // A missing drive and a drive without a homing mode end in the same refusal, so callers use
    // the returned pointer without a test of their own.
    Zub::DS402::CHomingMode* mode = m_drive != nullptr ? m_drive->homingMode() : nullptr;
    requireMode(mode, HOMING_MISSING);
    return mode;
}

unsigned int CHomingInterfaceCANopenDS402::toDeviceSpeed(double speed) const
{
    // A negative speed would reach the drive as a huge unsigned one.
    return toUInt32(m_axis->siUnits()->toDeviceVelocityUnit(speed), speed, "Homing speed");
}

void CHomingInterfaceCANopenDS402::setHomingSwitchSpeed(double speed)
{
    Zub::DS402::CHomingMode* mode = homingMode();
    check(mode->writeSwitchSearchSpeed(toDeviceSpeed(speed)));
}

double CHomingInterfaceCANopenDS402::getHomingSwitchSpeed()
{
    unsigned int speed = 0;
    check(homingMode()->readSwitchSearchSpeed(speed));
    return m_axis->siUnits()->toVelocityUnit(speed);
}

void CHomingInterfaceCANopenDS402::setHomingIndexSpeed(double speed)
{
    Zub::DS402::CHomingMode* mode = homingMode();
    check(mode->writeZeroSearchSpeed(toDeviceSpeed(speed)));
}

void CHomingInterfaceCANopenDS402::setHomingOffset(double offset)
{
    Zub::DS402::CHomingMode* mode = homingMode();
    // Unlike the speeds, the offset is signed, so a negative one is valid as long as it fits 32
    // bits.
    check(mode->writeHomeOffset(toInt32(m_axis->siUnits()->toDevicePositionUnit(offset), offset, "Home offset")));
}

double CHomingInterfaceCANopenDS402::getHomingOffset()
{
    int offset = 0;
    check(homingMode()->readHomeOffset(offset));
    return m_axis->siUnits()->toPositionUnit(offset);
}

void CHomingInterfaceCANopenDS402::findHome(int method)
{
    // Only the low byte counts: -3 becomes 0xFD and then -3 again, while 300 would become 44.
    check(homingMode()->findHomeWithMethod(static_cast<signed char>(method & 0xFF)));
}

void CHomingInterfaceCANopenDS402::findHome()
{
    check(homingMode()->findHome());
}

void CHomingInterfaceCANopenDS402::setHomingMethod(int method)
{
    check(homingMode()->writeHomingMethod(static_cast<signed char>(method & 0xFF)));
}

bool CHomingInterfaceCANopenDS402::isHomingAttained()
{
    bool attained = false;
    check(homingMode()->isHomingAttained(attained));
    return attained;
}

} // namespace Orx
