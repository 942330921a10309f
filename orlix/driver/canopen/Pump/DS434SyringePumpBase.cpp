/*
 * Turns a caller's volumes and flows into the device's integers, starts and stops its doses and
 * keeps what was learned at connect. The device counts what is in the syringe and the caller what
 * has left it, so signs flip between the two. setProperties sets the caller's units and
 * connectToDevice the device's; conversions rest on both. Doses go through the derived driver's
 * profileDose, and negative result codes become exceptions in check. The private object holds the
 * flow and volume limits and the target flow in device units, and methods touching that target
 * flow hold the device access guard.
 */
#include "orlix/driver/canopen/Pump/DS434SyringePumpBase.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IDeviceIoInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/device/pump/SyringeLevelOutOfRangeException.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump_p.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/profiles/ds434/ControlWord.h"
#include "parlo/profiles/ds434/FSAState.h"
#include "parlo/profiles/ds434/StatusWord.h"
#include "parlo/profiles/ds434/SyringePumpDeviceBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Orx {

using SiUnits::CUnit;
using SiUnits::CValueWithUnit;

namespace {

// Relative to the larger volume: near an accumulated volume of 100, a dose of 0.001 or less counts
// as already done.
constexpr double RELATIVE_TOLERANCE = 1e-5;
constexpr unsigned int FSA_TIMEOUT_MS = 1000;
const CUnit MICRO_UNIT(-6, 68, 1);
const CUnit MILLILITRE(-3, 68, 1);
const CUnit MICROMETRE(-6, 1, 1);
const CUnit MILLIMETRE(-3, 1, 1);

// Tests the value as the later cast will cut it: 2147483647.9 fits, 2147483648.0 does not. NaN
// fails both comparisons and is refused as well.
bool fitsInt32(double value)
{
    const double truncated = std::trunc(value);
    return truncated >= static_cast<double>(INT_MIN) && truncated <= static_cast<double>(INT_MAX);
}

} // namespace

CDS434SyringePumpPrivate::CDS434SyringePumpPrivate(CDS434SyringePumpBase* pump,
                                                   Zub::DS434Pump::CSyringePumpDeviceBase* profile)
    : ISyringePumpInterfacePrivate(pump, CSyringe::fromMillilitersPerMillimeter(1.0, 10.0), new IDeviceIoInterface,
                                   -1.0),
      owner(pump), device(profile)
{
}

CDS434SyringePumpPrivate::~CDS434SyringePumpPrivate()
{
    // The stack's thread may deliver an emergency until this returns.
    disconnect_all();
}

void CDS434SyringePumpPrivate::onEmcy(const Zub::CEmcyMsg& message)
{
    owner->emergencyOccurred()(message, owner);
}

CDS434SyringePumpBase::CDS434SyringePumpBase(const std::string& name, CDS434SyringePumpPrivate* d)
    : ISyringePumpInterface(name, d), CCANopenDeviceImpl(name)
{
    // The profile may be null at construction, and then no emergencies are connected; the methods
    // that dose or read values need one.
    if (d->device != nullptr)
        d->device->emcyReceived.connect(d, &CDS434SyringePumpPrivate::onEmcy);
}

CDS434SyringePumpBase::~CDS434SyringePumpBase()
{
    // Disconnected here, while the inherited emergencyOccurred still exists; by the time the
    // private object's own destructor runs, onEmcy could reach an owner already partly destroyed.
    pumpPrivate()->disconnect_all();
}

// The constructor takes only a CDS434SyringePumpPrivate, which makes the downcast valid; the
// const_cast is there because d_func is called on a non-const object.
CDS434SyringePumpPrivate* CDS434SyringePumpBase::pumpPrivate() const
{
    return static_cast<CDS434SyringePumpPrivate*>(const_cast<CDS434SyringePumpBase*>(this)->d_func());
}

Zub::DS434Pump::CSyringePumpDeviceBase* CDS434SyringePumpBase::profile() const
{
    return pumpPrivate()->device;
}

CDS434PumpSiUnits* CDS434SyringePumpBase::ds434Units() const
{
    return pumpPrivate()->units.get();
}

IDeviceInterface* CDS434SyringePumpBase::device()
{
    return this;
}

// Zero and positive results pass, so whatever follows a check runs only after the device call
// succeeded.
void CDS434SyringePumpBase::check(int result)
{
    CANopenThrow::throwIfNegative(result);
}

int CDS434SyringePumpBase::deviceFlow(double flow) const
{
    const double converted = ds434Units()->flowToDeviceUnit(flow);
    // The exception carries the range in the caller's unit, found by converting the 32-bit bounds
    // back.
    if (!fitsInt32(converted))
        throwLoggedRange<CFlowOutOfRangeException>("CFlowOutOfRangeException",
                                                   ds434Units()->deviceToFlowUnit(INT_MIN), flow,
                                                   ds434Units()->deviceToFlowUnit(INT_MAX),
                                                   "Flow out of the device's range.");
    // The fraction is cut, not rounded: 1500.9 device units are sent as 1500, -1500.9 as -1500.
    return static_cast<int>(converted);
}

int CDS434SyringePumpBase::deviceVolume(double volume) const
{
    const double converted = ds434Units()->volumeToDeviceUnit(volume);
    if (!fitsInt32(converted))
        throwLoggedRange<CSyringeLevelOutOfRangeException>("CSyringeLevelOutOfRangeException",
                                                           ds434Units()->deviceToVolumeUnit(INT_MIN), volume,
                                                           ds434Units()->deviceToVolumeUnit(INT_MAX),
                                                           "Volume out of the device's range.");
    return static_cast<int>(converted);
}

// Shared by pumpVolume (relative) and setSyringeFillLevel (absolute). With equal units and 5 in
// the syringe, the accumulated volume is -5; pumping 2 sends -2 and targets -3, which leaves 3
// inside. Setting the level to 4 sends 4 and targets -4.
void CDS434SyringePumpBase::dose(bool absolute, double volume, double flow)
{
    if (flow == 0.0)
        throwLoggedRange<CFlowOutOfRangeException>("CFlowOutOfRangeException", 0.0, flow, maximumFlow(),
                                                   "A dose at flow 0 never ends.");
    // Every value is checked before anything is changed or sent.
    const int flowOnDevice = deviceFlow(flow);
    // A dispensed volume lowers the device's count, so a relative dose is negated; a fill level is
    // already the device's own count.
    const int volumeOnDevice = deviceVolume(absolute ? volume : -volume);
    CDS434SyringePumpPrivate* d = pumpPrivate();
    CDeviceAcessGuard guard(this);
    const double current = accumulatedVolume();
    const double target = absolute ? -volume : current + volume;
    d->startVolume = current;
    d->targetVolume = target;
    // Already at the target: no dose is sent and targetFlow keeps its old value, though the start
    // and target volumes are updated. Two zero volumes also end here, as 0 <= 0.
    if (std::fabs(current - target) <= RELATIVE_TOLERANCE * std::max(std::fabs(target), std::fabs(current)))
        return;
    check(profileDose(absolute, volumeOnDevice, flowOnDevice));
    d->targetFlow = flowOnDevice;
}

void CDS434SyringePumpBase::pumpVolume(double volume, double flow)
{
    dose(false, volume, flow);
}

void CDS434SyringePumpBase::setSyringeFillLevel(double level, double flow)
{
    dose(true, level, flow);
}

// Runs as an absolute dose to one end of the syringe, so the flow lasts until that end or a stop.
void CDS434SyringePumpBase::generateFlow(double flow)
{
    if (flow == 0.0) {
        stopPumping();
        return;
    }
    // The end level gives the direction, so the device receives the flow's magnitude, while the
    // signed value is kept for targetFlow. A flow of -2 doses at 2 towards maximumVolume and is
    // reported as -2.
    const int flowOnDevice = deviceFlow(std::fabs(flow));
    const int target = deviceFlow(flow);
    const int level = deviceVolume(flow > 0.0 ? minimumVolume() : maximumVolume());
    CDS434SyringePumpPrivate* d = pumpPrivate();
    CDeviceAcessGuard guard(this);
    const double current = accumulatedVolume();
    d->startVolume = current;
    // No particular volume was asked for, so the target is set equal to the start.
    d->targetVolume = current;
    d->targetFlow = target;
    check(profileDose(true, level, flowOnDevice));
}

void CDS434SyringePumpBase::changeFlow(double flow)
{
    const int flowOnDevice = deviceFlow(flow);
    CDeviceAcessGuard guard(this);
    check(profile()->continueDosingChangeFlow(flowOnDevice));
    // Remembered only once the device has accepted it; a refused change leaves the reported target
    // as it was.
    pumpPrivate()->targetFlow = flowOnDevice;
}

void CDS434SyringePumpBase::stopPumping()
{
    check(profile()->stopDosage());
}

void CDS434SyringePumpBase::setFlowProfile(double acceleration, double deceleration)
{
    CDS434PumpSiUnits* units = ds434Units();
    // Cut to an integer by way of long long, because converting a negative double straight to
    // unsigned is undefined; 250.8 is written as 250.
    check(profile()->writeFlowAcceleration(
        static_cast<unsigned int>(static_cast<long long>(units->flowAccelerationToDeviceUnit(acceleration)))));
    check(profile()->writeFlowDeceleration(
        static_cast<unsigned int>(static_cast<long long>(units->flowDecelerationToDeviceUnit(deceleration)))));
}

// One value serves both ramps and must be written before the stop, which then runs down on it. The
// earlier ramps are not written back afterwards.
void CDS434SyringePumpBase::stopPumpingQuickly()
{
    const unsigned int steepest = steepestFlowAcceleration();
    check(profile()->writeFlowAcceleration(steepest));
    check(profile()->writeFlowDeceleration(steepest));
    check(profile()->stopDosage());
}

// A pump at rest reports 0 in either mode. While pumping, mode 1 returns the remembered target
// flow without asking the device for its current one; other modes read it.
double CDS434SyringePumpBase::actualFlow(eActualFlowMode mode)
{
    CDeviceAcessGuard guard(this);
    if (!isPumping())
        return 0.0;
    if (mode == eActualFlowMode(1))
        return ds434Units()->deviceToFlowUnit(pumpPrivate()->targetFlow);
    int flow = 0;
    check(profile()->readCurrentFlow(flow));
    return ds434Units()->deviceToFlowUnit(flow);
}

double CDS434SyringePumpBase::targetFlow()
{
    CDeviceAcessGuard guard(this);
    return ds434Units()->deviceToFlowUnit(pumpPrivate()->targetFlow);
}

double CDS434SyringePumpBase::maximumFlow()
{
    return ds434Units()->deviceToFlowUnit(pumpPrivate()->maximumFlow);
}

double CDS434SyringePumpBase::minimumFlow()
{
    return ds434Units()->deviceToFlowUnit(pumpPrivate()->minimumFlow);
}

double CDS434SyringePumpBase::maximumVolume()
{
    return ds434Units()->deviceToVolumeUnit(pumpPrivate()->maximumVolume);
}

// Negative while the syringe holds liquid: with equal units, 5000 inside reads as -5000, and after
// 2000 are dispensed as -3000.
double CDS434SyringePumpBase::accumulatedVolume()
{
    int volume = 0;
    check(profile()->readAccumulatedVolume(volume));
    return -ds434Units()->deviceToVolumeUnit(volume);
}

CPumpSiUnits* CDS434SyringePumpBase::siUnits()
{
    return ds434Units();
}

unsigned char CDS434SyringePumpBase::fsaState()
{
    Zub::DS434::CStatusWord status;
    check(profile()->readFSAStatus(status));
    return status.FSAState();
}

bool CDS434SyringePumpBase::isEnabled()
{
    return fsaState() == Zub::DS434::FSA_STATE_DIRECT_EXECUTION;
}

bool CDS434SyringePumpBase::isInFaultState()
{
    return fsaState() == Zub::DS434::FSA_STATE_ERROR;
}

// A state not reached in time shows as a negative wait result and throws, so a sequence of steps
// stops at the first that fails.
void CDS434SyringePumpBase::fsaStep(unsigned char command, unsigned char state)
{
    check(profile()->executeFSACommand(command));
    check(profile()->waitForFSAStatus(state, FSA_TIMEOUT_MS));
}

void CDS434SyringePumpBase::toIdle()
{
    fsaStep(Zub::DS434::FSA_CMD_IDLE, Zub::DS434::FSA_STATE_IDLE);
}

void CDS434SyringePumpBase::toDirectExecution()
{
    fsaStep(Zub::DS434::FSA_CMD_DIRECT_EXECUTION, Zub::DS434::FSA_STATE_DIRECT_EXECUTION);
}

void CDS434SyringePumpBase::writeSyringeParameters(const CSyringe& syringe)
{
    // The maximum is asked for in the device's volume unit and its fraction dropped, whereas the
    // first parameter stays in millilitres per millimetre.
    const double maximum = syringe.maximumDosableVolume(ds434Units()->deviceVolumeUnit());
    check(profile()->writeSyringeParameters(syringe.milliLitersPerMillimeter(),
                                            static_cast<unsigned int>(static_cast<long long>(maximum))));
}

// Comes from the stored syringe, already in the caller's unit, while maximumVolume is a limit the
// device reported.
double CDS434SyringePumpBase::minimumVolume()
{
    return syringe()->minimumVolume(ds434Units()->volumeUnit());
}

double CDS434SyringePumpBase::travelRange_mm()
{
    return pumpPrivate()->travelRange_mm;
}

std::uint32_t CDS434SyringePumpBase::readU32(unsigned short index, unsigned char subIndex)
{
    std::uint32_t value = 0;
    readObjDicEntry(&value, sizeof value, index, subIndex, true);
    return value;
}

void CDS434SyringePumpBase::writeU32(unsigned short index, unsigned char subIndex, std::uint32_t value)
{
    writeObjDicEntry(&value, sizeof value, index, subIndex, true);
}

// Units come first because the maximum volume read below means nothing without them. The syringe
// is then rebuilt from the device's own objects and handed to the derived setSyringe last, once
// the listeners are in place.
void CDS434SyringePumpBase::connectToDevice()
{
    readDeviceUnits();
    readLimitsFromDevice();
    std::uint32_t numerator = 1;
    std::uint32_t denominator = 1;
    readObjDicEntry(&numerator, sizeof numerator, 0x6023, 1, true);
    readObjDicEntry(&denominator, sizeof denominator, 0x6023, 2, true);
    const std::uint32_t maximum = readU32(syringeMaximumVolumeObject(), 0);
    CDS434PumpSiUnits* units = ds434Units();
    const double maximum_ml = CValueWithUnit(maximum, units->deviceVolumeUnit()).convertTo(MILLILITRE);
    // Both parts become double before the division; 125 over 1000 gives 0.125 ml per mm, where
    // integers would give 0.
    const CSyringe fromDevice =
        CSyringe::fromMaximumVolume(static_cast<double>(numerator) / static_cast<double>(denominator), maximum_ml);
    // The volume and flow units just taken from the device are written back in their packed form.
    writeU32(0x6051, 0, units->deviceVolumeUnit().toCANopenUnit(CUnit::BASE_UNIT).value());
    writeU32(0x6053, 0, units->deviceFlowUnit().toCANopenUnit(CUnit::DERIVED_UNIT).value());
    connectProfileListeners();
    setSyringe(fromDevice);
}

// Runs at connect and again from setSyringe on a connected bus, replacing the stored limits. Only
// the travel range is converted on the spot: 60000 micrometres become 60 mm.
void CDS434SyringePumpBase::readLimitsFromDevice()
{
    CDS434SyringePumpPrivate* d = pumpPrivate();
    Zub::DS434Pump::CSyringePumpDeviceBase* device = profile();
    unsigned int value = 0;
    check(device->readMaximumFlow(value));
    d->maximumFlow = value;
    check(device->readMinimumFlow(value));
    d->minimumFlow = value;
    check(device->readMaximumVolume(value));
    d->maximumVolume = value;
    check(device->readMaximumActuatorPosition(value));
    d->travelRange_mm = CValueWithUnit(value, MICROMETRE).convertTo(MILLIMETRE);
}

void CDS434SyringePumpBase::connectProfileListeners()
{
}

void CDS434SyringePumpBase::readOwnProperties(const boost::property_tree::ptree&)
{
}

void CDS434SyringePumpBase::setProperties(const boost::property_tree::ptree& properties)
{
    CDS434PumpSiUnits* units = ds434Units();
    // These are the caller's side of the conversions, with prefix -6, and are in place before any
    // key is read.
    units->setFlowChangeRateUnit(MICRO_UNIT);
    units->setFlowUnit(MICRO_UNIT);
    units->setVolumeUnit(MICRO_UNIT);
    readOwnProperties(properties);
    IDeviceInterface::setProperties(properties);
    ISyringePumpInterface::setProperties(properties);
}

double CDS434SyringePumpBase::deviceProperty(int id) const
{
    if (id == 0)
        return pumpPrivate()->maximumForce;
    return IDeviceInterface::deviceProperty(id);
}

void CDS434SyringePumpBase::setEventListener(Zub::IEventListener* listener)
{
    // Without a profile the listener still reaches the base class.
    if (profile() != nullptr)
        profile()->setEventListener(listener);
    IDeviceInterface::setEventListener(listener);
}

Zub::CLogicalDevice* CDS434SyringePumpBase::getCANopenDevice() const
{
    return profile();
}

} // namespace Orx
