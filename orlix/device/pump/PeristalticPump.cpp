/*
 * Turns pump commands into moves of the drive axis and reads the pump's state back from that axis.
 * Volumes and flows pass through the unit converter, which asks the pump for its current tube. A
 * short-lived motion helper records each command and handles stopping and the flow queries. A
 * volume move checks its flow, takes the lock, then records the move and starts the drive through
 * a callback; changeFlow depends on that record to find the target again.
 */
#include "orlix/device/pump/PeristalticPump.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/DrivenPumpMotion.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/IPumpInterface_p.h"
#include "orlix/device/pump/PeristalticPumpTube.h"
#include "orlix/device/pump/PumpDriveSiUnits.h"

#include <cmath>
#include <limits>
#include <memory>

namespace Orx {

using SiUnits::CUnit;
using SiUnits::CValueWithUnit;

class CPeristalticPumpPrivate : public IPumpInterfacePrivate
{
public:
    explicit CPeristalticPumpPrivate(CPeristalticPump* owner) : IPumpInterfacePrivate(owner) {}

    // Stands at 1 ml per revolution until setTube replaces it.
    CPeristalticPumpTube tube{1.0};
    std::shared_ptr<CPumpDriveSiUnits> units;
};

namespace {

const CUnit kRevolution(0, 254, 1);
const CUnit kRevolutionsPerMinute(0, 254, 60);
const CUnit kMillilitrePerSecond(-3, 68, 1);
const CUnit kMillilitre(-3, 68, 1);

} // namespace

CPeristalticPump::CPeristalticPump(IAxisInterface* drive, const std::string& name)
    : IPumpInterface(name, new CPeristalticPumpPrivate(this)), IPumpWithDrive(drive),
      IDeviceInterface(name)
{
    // Not possible earlier: the converter reads drive() while it is built, and the base holding
    // the drive is constructed after the private object. That base has also rejected a null drive
    // by now, so the lines below can use it unchecked.
    d_func()->units = std::make_shared<CPumpDriveSiUnits>(this);
    CAxisSiUnits* driveUnits = drive->siUnits();
    // The converter equates one position unit with one turn of the tube, so the axis must count in
    // revolutions. At 1 ml per revolution a flow of 0.5 ml/s then becomes 30 revolutions per
    // minute.
    driveUnits->setPositionUnit(kRevolution);
    driveUnits->setVelocityUnit(kRevolutionsPerMinute);
}

CPeristalticPump::~CPeristalticPump() = default;

CPeristalticPumpPrivate* CPeristalticPump::d_func()
{
    return static_cast<CPeristalticPumpPrivate*>(IPumpInterface::d_func());
}

const CPeristalticPumpPrivate* CPeristalticPump::d_func() const
{
    return static_cast<const CPeristalticPumpPrivate*>(IPumpInterface::d_func());
}

CDrivenPumpMotion CPeristalticPump::motion()
{
    // Made anew for each call, so whatever must survive between commands has to live in the
    // private data.
    return CDrivenPumpMotion(*d_func(), *d_func()->units, *drive());
}

IPumpContainerInterface* CPeristalticPump::container()
{
    // The unit converter calls this for each conversion, which is how a new tube takes effect
    // without rebuilding the converter.
    return &d_func()->tube;
}

const CPeristalticPumpTube& CPeristalticPump::tube() const
{
    return d_func()->tube;
}

void CPeristalticPump::setTube(const CPeristalticPumpTube& tube)
{
    const double perRevolution = tube.milliLitersPerRevolution();
    if (!(std::isfinite(perRevolution) && perRevolution > 0.0))
        throwLoggedRange<COutOfRangeException>(
            "COutOfRangeException", 0.0, perRevolution, std::numeric_limits<double>::max(),
            "Tube millilitres per revolution must be finite and positive.");
    CDeviceAcessGuard guard(this);
    // Built from the number that was checked, so the tube stored holds exactly the tested value.
    d_func()->tube = CPeristalticPumpTube(perRevolution);
}

IDeviceInterface* CPeristalticPump::device()
{
    return drive()->device();
}

void CPeristalticPump::setFlowProfile(double acceleration, double deceleration)
{
    const CPumpDriveSiUnits& units = *d_func()->units;
    // Deceleration goes through the acceleration conversion because both ramps share one unit.
    drive()->setMotionProfile(units.flowAccelerationToDeviceUnit(acceleration),
                              units.flowAccelerationToDeviceUnit(deceleration));
}

void CPeristalticPump::pumpVolume(double volume, double flow)
{
    moveVolumeDistance(volume, flow);
}

void CPeristalticPump::generateFlow(double flow)
{
    // An endless move at speed 0 would never end: flow 0 means no flow.
    if (flow == 0.0) {
        stopPumping();
        return;
    }
    CDeviceAcessGuard guard(this);
    // Comes before the move, so an exception thrown here keeps the drive from being started.
    prepareFlowMode(flow);
    drive()->moveWithVelocity(d_func()->units->flowToDeviceUnit(flow));
}

void CPeristalticPump::stopPumping()
{
    CDeviceAcessGuard guard(this);
    motion().stop();
}

void CPeristalticPump::stopPumpingQuickly()
{
    CDeviceAcessGuard guard(this);
    motion().stopQuickly();
}

double CPeristalticPump::actualFlow(eActualFlowMode mode)
{
    CDeviceAcessGuard guard(this);
    return motion().actualFlow(mode);
}

double CPeristalticPump::targetFlow()
{
    CDeviceAcessGuard guard(this);
    return motion().targetFlow();
}

bool CPeristalticPump::isPumping()
{
    // Asks the axis rather than the recorded command, so a dosage that has run to its end needs no
    // bookkeeping to count as finished.
    return !drive()->isStopped();
}

double CPeristalticPump::maximumFlow()
{
    return motion().maximumFlow(d_func()->tube.maximumFlow_ml_s());
}

double CPeristalticPump::maximumFlowAcceleration()
{
    return d_func()->units->deviceToFlowAccelerationUnit(drive()->maxAcceleration());
}

double CPeristalticPump::minimumFlowAcceleration()
{
    return d_func()->units->deviceToFlowAccelerationUnit(drive()->minAcceleration());
}

double CPeristalticPump::minimumFlow()
{
    return d_func()->units->deviceToFlowUnit(drive()->minAbsoluteVelocity());
}

double CPeristalticPump::maximumVolume()
{
    // Half the span is what fits between the middle of the travel and either end: limits of -100
    // and 100 revolutions at 1 ml each give 100 ml.
    return d_func()->units->deviceToVolumeUnit((drive()->maxPosition() - drive()->minPosition()) *
                                               0.5);
}

double CPeristalticPump::accumulatedVolume()
{
    CDeviceAcessGuard guard(this);
    // Computed from the axis position with the current tube, not summed up per dosage. Ten
    // revolutions read as 10 ml at 1 ml per revolution, and as 20 ml once a tube of 2 ml is set.
    return d_func()->units->deviceToVolumeUnit(drive()->actualPosition());
}

void CPeristalticPump::changeFlow(double flow)
{
    CDeviceAcessGuard guard(this);
    // A running dosage is continued by an absolute move to its recorded target, so the part
    // already delivered is not repeated. Changing the flow at 4 ml of a dosage from 0 to 10 leaves
    // 6 ml to go; a relative move of 10 would end at 14.
    if (isFlowMode())
        generateFlow(flow);
    else
        moveToVolume(d_func()->targetVolume, flow);
}

CPumpSiUnits* CPeristalticPump::siUnits()
{
    return d_func()->units.get();
}

bool CPeristalticPump::isEnabled()
{
    return drive()->isEnabled();
}

bool CPeristalticPump::isInFaultState()
{
    return drive()->isInFaultState();
}

void CPeristalticPump::clearFault()
{
    drive()->clearFault();
}

void CPeristalticPump::enable()
{
    drive()->enable();
}

void CPeristalticPump::disable()
{
    drive()->disable();
}

void CPeristalticPump::setProperties(const boost::property_tree::ptree& properties)
{
    // Both bases have a function of this name, so each is called explicitly. If the first throws,
    // the pump part is not applied.
    IDeviceInterface::setProperties(properties);
    IPumpInterface::setProperties(properties);
}

void CPeristalticPump::lockDeviceAccess() const
{
    // The pump has no lock of its own; it shares that of the drive's device. Guards nest here, as
    // in changeFlow, moveToVolume and accumulatedVolume, so this lock must be recursive.
    drive()->device()->lockDeviceAccess();
}

void CPeristalticPump::unlockDeviceAccess() const
{
    drive()->device()->unlockDeviceAccess();
}

// Nothing to do: the pump reaches the hardware through its drive, which is handed over already
// configured.
void CPeristalticPump::connectToDevice() {}

std::uint32_t CPeristalticPump::readLastDevErr()
{
    return drive()->device()->readLastDevErr();
}

std::string CPeristalticPump::getDevErrMsg(std::uint32_t code) const
{
    return drive()->device()->getDevErrMsg(code);
}

IObjectDictionaryInterface* CPeristalticPump::getObjectDictionaryInterface()
{
    return drive()->device()->getObjectDictionaryInterface();
}

std::shared_ptr<IBus> CPeristalticPump::getBus() const
{
    return drive()->device()->getBus();
}

double CPeristalticPump::calcDosageDurationMsecs(double volume, double flow)
{
    const CPumpSiUnits& units = *d_func()->units;
    // With millilitres over millilitres per second the quotient is in seconds, whatever units the
    // pump is set to.
    const double millilitres = CValueWithUnit(volume, units.volumeUnit()).convertTo(kMillilitre);
    const double perSecond = CValueWithUnit(flow, units.flowUnit()).convertTo(kMillilitrePerSecond);
    // NaN compares unequal to 0 and needs its own test.
    if (perSecond == 0.0 || std::isnan(perSecond))
        throwLoggedRange<CFlowOutOfRangeException>(
            "CFlowOutOfRangeException", 0.0, flow, maximumFlow(),
            "Flow of pump " + getName() + " out of range: a dosage at flow 0 never ends.");
    // The direction does not matter for a duration: -3 ml at 60 ml/min is 3 ml at 1 ml/s, hence
    // 3000 ms.
    return std::fabs(millilitres / perSecond) * 1000.0;
}

void CPeristalticPump::moveVolumeDistance(double volume, double flow)
{
    throwOnMoveFlowRangeExceeded(flow);
    CDeviceAcessGuard guard(this);
    const CPumpDriveSiUnits& units = *d_func()->units;
    const double start = accumulatedVolume();
    // The start is read once and serves both ends of the record. Dosing -1 from 4 records a move
    // from 4 to 3, while the drive receives only the distance of -1, converted.
    motion().recordMove(start, start + volume, flow, [&] {
        drive()->moveDistance(units.volumeToDeviceUnit(volume), units.flowToDeviceUnit(flow));
    });
}

void CPeristalticPump::moveToVolume(double target, double flow)
{
    throwOnMoveFlowRangeExceeded(flow);
    CDeviceAcessGuard guard(this);
    const CPumpDriveSiUnits& units = *d_func()->units;
    // The target is absolute, so the present volume is needed only as the recorded start and not
    // for the drive command.
    motion().recordMove(accumulatedVolume(), target, flow, [&] {
        drive()->moveToPos(units.volumeToDeviceUnit(target), units.flowToDeviceUnit(flow));
    });
}

void CPeristalticPump::prepareFlowMode(double flow)
{
    CDeviceAcessGuard guard(this);
    motion().prepareFlowMode(accumulatedVolume(), flow);
}

// Negative when the pump runs backwards; 0 stays 0.
void CPeristalticPump::setCachedFlow(double flow)
{
    motion().setCachedFlow(flow);
}

double CPeristalticPump::cachedFlow() const
{
    // The flow is kept in device units, so the result follows the tube and flow unit in force at
    // the time of this call.
    return d_func()->units->deviceToFlowUnit(d_func()->cachedFlow);
}

void CPeristalticPump::throwOnFlowRangeExceeeded(double flow)
{
    throwOnPumpFlowOutOfRange(getName(), flow, maximumFlow());
}

void CPeristalticPump::throwOnMoveFlowRangeExceeded(double flow)
{
    // The variant for volume moves, which refuses flow 0; generateFlow treats the same value as a
    // stop.
    throwOnPumpMoveFlowOutOfRange(getName(), flow, maximumFlow());
}

} // namespace Orx
