#include "orlix/device/pump/PeristalticPump.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/IPumpInterface_p.h"
#include "orlix/device/pump/PeristalticPumpTube.h"
#include "orlix/device/pump/PumpDriveSiUnits.h"

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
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

    CPeristalticPumpTube tube{1.0};
    std::shared_ptr<CPumpDriveSiUnits> units;
};

namespace {

constexpr double kRelativeTolerance = 1e-5;
const CUnit kRevolution(0, 254, 1);
const CUnit kRevolutionsPerMinute(0, 254, 60);
const CUnit kMillilitrePerSecond(-3, 68, 1);
const CUnit kMillilitre(-3, 68, 1);

} // namespace

CPeristalticPump::CPeristalticPump(IAxisInterface* drive, const std::string& name)
    : IPumpInterface(name, new CPeristalticPumpPrivate(this)), IPumpWithDrive(drive),
      IDeviceInterface(name)
{
    d_func()->units = std::make_shared<CPumpDriveSiUnits>(this);
    CAxisSiUnits* driveUnits = drive->siUnits();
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

IPumpContainerInterface* CPeristalticPump::container()
{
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
    d_func()->tube = CPeristalticPumpTube(perRevolution);
}

IDeviceInterface* CPeristalticPump::device()
{
    return drive()->device();
}

void CPeristalticPump::setFlowProfile(double acceleration, double deceleration)
{
    const CPumpDriveSiUnits& units = *d_func()->units;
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
    prepareFlowMode(flow);
    drive()->moveWithVelocity(d_func()->units->flowToDeviceUnit(flow));
}

void CPeristalticPump::stopPumping()
{
    CDeviceAcessGuard guard(this);
    CPeristalticPumpPrivate* d = d_func();
    d->cachedFlow = d->units->flowToDeviceUnit(0.0);
    drive()->stopMove();
    d->targetVolume = d->startVolume;
}

void CPeristalticPump::stopPumpingQuickly()
{
    CDeviceAcessGuard guard(this);
    CPeristalticPumpPrivate* d = d_func();
    d->cachedFlow = d->units->flowToDeviceUnit(0.0);
    drive()->stopQuickly();
    d->targetVolume = d->startVolume;
}

double CPeristalticPump::actualFlow(eActualFlowMode mode)
{
    CDeviceAcessGuard guard(this);
    if (drive()->isStopped())
        return 0.0;
    const CPeristalticPumpPrivate* d = d_func();
    if (mode == FLOW_TARGET)
        return d->units->deviceToFlowUnit(d->cachedFlow);
    return d->units->deviceToFlowUnit(drive()->actualVelocity());
}

double CPeristalticPump::targetFlow()
{
    CDeviceAcessGuard guard(this);
    return d_func()->units->deviceToFlowUnit(d_func()->cachedFlow);
}

bool CPeristalticPump::isPumping()
{
    return !drive()->isStopped();
}

double CPeristalticPump::maximumFlow()
{
    const double driveLimit = d_func()->units->deviceToFlowUnit(drive()->maxVelocity());
    const double tubeLimit = d_func()->tube.maximumFlow_ml_s();
    if (tubeLimit <= UNLIMITED)
        return driveLimit;
    return std::min(driveLimit,
                    CValueWithUnit(tubeLimit, kMillilitrePerSecond).convertTo(flowUnit()));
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
    return d_func()->units->deviceToVolumeUnit((drive()->maxPosition() - drive()->minPosition()) *
                                               0.5);
}

double CPeristalticPump::accumulatedVolume()
{
    CDeviceAcessGuard guard(this);
    return d_func()->units->deviceToVolumeUnit(drive()->actualPosition());
}

void CPeristalticPump::changeFlow(double flow)
{
    CDeviceAcessGuard guard(this);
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
    IDeviceInterface::setProperties(properties);
    IPumpInterface::setProperties(properties);
}

void CPeristalticPump::lockDeviceAccess() const
{
    drive()->device()->lockDeviceAccess();
}

void CPeristalticPump::unlockDeviceAccess() const
{
    drive()->device()->unlockDeviceAccess();
}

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
    const double millilitres = CValueWithUnit(volume, units.volumeUnit()).convertTo(kMillilitre);
    const double perSecond = CValueWithUnit(flow, units.flowUnit()).convertTo(kMillilitrePerSecond);
    if (perSecond == 0.0 || std::isnan(perSecond))
        throwLoggedRange<CFlowOutOfRangeException>(
            "CFlowOutOfRangeException", 0.0, flow, maximumFlow(),
            "Flow of pump " + getName() + " out of range: a dosage at flow 0 never ends.");
    return std::fabs(millilitres / perSecond) * 1000.0;
}

void CPeristalticPump::moveVolumeDistance(double volume, double flow)
{
    throwOnMoveFlowRangeExceeded(flow);
    CDeviceAcessGuard guard(this);
    CPeristalticPumpPrivate* d = d_func();
    const double start = accumulatedVolume();
    const double oldStart = d->startVolume;
    const double oldTarget = d->targetVolume;
    const double oldFlow = d->cachedFlow;
    d->startVolume = start;
    d->targetVolume = start + volume;
    setCachedFlow(flow);
    try {
        drive()->moveDistance(d->units->volumeToDeviceUnit(volume),
                              d->units->flowToDeviceUnit(flow));
    } catch (...) {
        d->startVolume = oldStart;
        d->targetVolume = oldTarget;
        d->cachedFlow = oldFlow;
        throw;
    }
}

void CPeristalticPump::moveToVolume(double target, double flow)
{
    throwOnMoveFlowRangeExceeded(flow);
    CDeviceAcessGuard guard(this);
    CPeristalticPumpPrivate* d = d_func();
    const double start = accumulatedVolume();
    const double oldStart = d->startVolume;
    const double oldTarget = d->targetVolume;
    const double oldFlow = d->cachedFlow;
    d->startVolume = start;
    d->targetVolume = target;
    setCachedFlow(flow);
    try {
        drive()->moveToPos(d->units->volumeToDeviceUnit(target), d->units->flowToDeviceUnit(flow));
    } catch (...) {
        d->startVolume = oldStart;
        d->targetVolume = oldTarget;
        d->cachedFlow = oldFlow;
        throw;
    }
}

void CPeristalticPump::prepareFlowMode(double flow)
{
    CDeviceAcessGuard guard(this);
    CPeristalticPumpPrivate* d = d_func();
    d->startVolume = d->targetVolume = accumulatedVolume();
    d->cachedFlow = d->units->flowToDeviceUnit(flow);
}

// Negative when the pump runs backwards; 0 stays 0.
void CPeristalticPump::setCachedFlow(double flow)
{
    CPeristalticPumpPrivate* d = d_func();
    double signedFlow = flow;
    if (flow != 0.0)
        signedFlow = d->startVolume > d->targetVolume ? -flow : flow;
    d->cachedFlow = d->units->flowToDeviceUnit(signedFlow);
}

double CPeristalticPump::cachedFlow() const
{
    return d_func()->units->deviceToFlowUnit(d_func()->cachedFlow);
}

void CPeristalticPump::throwOnFlowRangeExceeeded(double flow)
{
    const double maximum = maximumFlow();
    const bool negative = 0.0 - flow > std::fabs(flow) * kRelativeTolerance;
    const bool above =
        flow - maximum > std::max(std::fabs(maximum), std::fabs(flow)) * kRelativeTolerance;
    if (!negative && !above && !std::isnan(flow))
        return;
    throwLoggedRange<CFlowOutOfRangeException>("CFlowOutOfRangeException", 0.0, flow, maximum,
                                               "Flow of pump " + getName() + " out of range.");
}

void CPeristalticPump::throwOnMoveFlowRangeExceeded(double flow)
{
    throwOnFlowRangeExceeeded(flow);
    if (flow != 0.0)
        return;
    throwLoggedRange<CFlowOutOfRangeException>(
        "CFlowOutOfRangeException", 0.0, flow, maximumFlow(),
        "Flow of pump " + getName() + " out of range: a move at flow 0 never ends.");
}

} // namespace Orx
