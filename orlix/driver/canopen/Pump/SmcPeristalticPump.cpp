/*
 * Works out the dosage time of a peristaltic pump from the ramps stored in its drive. The
 * constructor accepts only a suitable drive and sets its units, connectToDevice reads both ramps
 * before it connects the base pump, and calcDosageDurationMsecs uses them. Both ramps are 0 until
 * connect, so a duration has a meaning only afterwards.
 */
#include "orlix/driver/canopen/Pump/SmcPeristalticPump.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/SiUnits.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/device/axis/AxisMath.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "parlo/profiles/ds402/HomingMode.h"

#include <cmath>
#include <cstdint>
#include <sstream>

namespace Orx {

namespace {

// Gives null for a null axis, for another kind of axis and for another kind of drive, so one test
// covers all three cases.
Zub::Nanotec::CSmcDrive* smcDriveOf(IAxisInterface* drive)
{
    auto* axis = dynamic_cast<CAxisCANopenDS402*>(drive);
    return axis != nullptr ? dynamic_cast<Zub::Nanotec::CSmcDrive*>(axis->getCANopenDevice()) : nullptr;
}

} // namespace

// Runs while the base class's arguments are evaluated, so an unsuitable drive is refused before
// any part of the pump is built, and the constructor body can use the pointer unchecked.
IAxisInterface* CSmcPeristalticPump::smcDrive(IAxisInterface* drive, const std::string& name)
{
    if (smcDriveOf(drive) == nullptr)
        throwLogged<CConfigurationException>("CConfigurationException",
                                             name + ": the drive of an SMC peristaltic pump must be a CiA 402 axis "
                                                    "on a Nanotec SMC drive");
    return drive;
}

CSmcPeristalticPump::CSmcPeristalticPump(IAxisInterface* drive, const std::string& name)
    : CPeristalticPump(smcDrive(drive, name), name)
{
    CAxisSiUnits* units = drive->siUnits();
    const SiUnits::CUnit revolutionsPerSecond(0, 254, 1);
    units->setVelocityUnit(revolutionsPerSecond);
    units->setAccelerationUnit(revolutionsPerSecond);
    units->setDevAccelUnitsPerRevPerSquareSecond(800.0);
}

CSmcPeristalticPump::~CSmcPeristalticPump() = default;

// The ramp is the speed change in sub 1 (32 bits) divided by the time in sub 2 (16 bits): 3000
// over 2 gives 1500.
double CSmcPeristalticPump::readRamp(unsigned short index)
{
    IObjectDictionaryInterface* objects = drive()->device()->getObjectDictionaryInterface();
    std::uint32_t deltaSpeed = 0;
    std::uint16_t deltaTime = 0;
    objects->readObjDicEntry(&deltaSpeed, 4, index, 1, true);
    objects->readObjDicEntry(&deltaTime, 2, index, 2, true);
    // Dividing by 0 in floating point would not fail but give infinity or not-a-number, which
    // would then spoil each dosage time.
    if (deltaTime == 0)
    {
        std::ostringstream text;
        text << getName() << ": the drive reports a delta time of 0 in object " << std::hex << std::uppercase
             << index << "h sub 2";
        throwLogged<CDeviceAccessException>("Orx::CDeviceAccessException", text.str());
    }
    return static_cast<double>(deltaSpeed) / static_cast<double>(deltaTime);
}

void CSmcPeristalticPump::connectToDevice()
{
    // Read ahead of the base connect, so a ramp that cannot be used throws while the base pump is
    // still unconnected.
    m_acceleration = readRamp(0x6048);
    m_deceleration = readRamp(0x6049);
    // The present position becomes home; a failure here does not stop the
    // pump, which doses by distance.
    (void)smcDriveOf(drive())->homingMode()->resetPosition();
    CPeristalticPump::connectToDevice();
}

double CSmcPeristalticPump::driveAcceleration() const
{
    return m_acceleration;
}

double CSmcPeristalticPump::driveDeceleration() const
{
    return m_deceleration;
}

double CSmcPeristalticPump::calcDosageDurationMsecs(double volume, double flow)
{
    CAxisSiUnits* units = drive()->siUnits();
    // Volume and flow pass from the pump's units through the axis's units to the drive's, because
    // the ramps are kept in drive units and the profile needs all four values to match.
    const double distance = units->toDevicePositionUnit(siUnits()->volumeToDeviceUnit(volume));
    const double velocity = units->toDeviceVelocityUnit(siUnits()->flowToDeviceUnit(flow));
    const double seconds =
        AxisMath::calculateTrapezodialProfileDuration(distance, velocity, m_acceleration, m_deceleration);
    // Seconds become milliseconds before the fixed 120 ms are taken off: a profile of 2 s gives
    // 1880.
    return std::fabs(seconds * 1000.0) - 120.0;
}

std::string CSmcPeristalticPumpFactory::getTypeName() const
{
    return "Orx::CSmcPeristalticPump";
}

IDeviceInterface* CSmcPeristalticPumpFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    // The drive axis must exist before the pump, since the constructor examines it at once.
    IAxisInterface* drive = IAxisInterface::NameServer.lookup(properties.get<std::string>("DriveDevice"));
    return new CSmcPeristalticPump(drive, name);
}

} // namespace Orx
