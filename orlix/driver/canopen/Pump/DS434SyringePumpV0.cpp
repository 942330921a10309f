/*
 * Drives the older firmware generation, whose automaton needs more steps and whose flow ramp is
 * computed here instead of read as a limit. readOwnProperties takes the axis accelerations from
 * the configuration; axisFlowAcceleration combines the maximum with the current syringe, and both
 * the reported ramp limits and the quick stop build on it. enable, disable and setSyringe walk the
 * automaton state by state, throwing if a state is not reached. The position counter methods only
 * log a warning.
 */
#include "orlix/driver/canopen/Pump/DS434SyringePumpV0.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/IBus.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump_p.h"
#include "parlo/profiles/ds434/ControlWord.h"
#include "parlo/profiles/ds434/FSAState.h"
#include "parlo/profiles/ds434/SyringePumpDeviceV0.h"

#include <boost/optional.hpp>
#include <log4cplus/loggingmacros.h>

#include <cmath>

namespace Orx {

using SiUnits::CUnit;

namespace {
constexpr short PUMPING_BIT = 0;
const CUnit MILLILITRE_PER_SECOND(-3, 68, 1);

// The configured unsigned integer, else the current value cut to an integer.
double axisAcceleration(const boost::property_tree::ptree& properties, const char* key, double current)
{
    if (boost::optional<std::string> text = properties.get_optional<std::string>(key)) {
        // Digits only: reading "-5" into an unsigned could wrap to a huge number instead of
        // failing. Empty text, signs, blanks and "12.5" therefore fall back to the current value.
        if (!text->empty() && text->find_first_not_of("0123456789") == std::string::npos) {
            // Digits too large for an unsigned int yield no value here and fall back too.
            if (boost::optional<unsigned int> value = properties.get_optional<unsigned int>(key))
                return *value;
        }
    }
    return std::trunc(current);
}
} // namespace

CDS434SyringePumpV0::CDS434SyringePumpV0(Zub::DS434Pump::CSyringePumpDeviceV0* device,
                                         const boost::property_tree::ptree& properties)
    : CDS434SyringePumpBase(IDeviceFactory::deviceNameFromProperties(properties),
                            new CDS434SyringePumpPrivate(this, device))
{
}

CDS434SyringePumpV0::~CDS434SyringePumpV0() = default;

Zub::DS434Pump::CSyringePumpDeviceV0* CDS434SyringePumpV0::pumpProfile() const
{
    return static_cast<Zub::DS434Pump::CSyringePumpDeviceV0*>(profile());
}

int CDS434SyringePumpV0::profileDose(bool absolute, int volume, int flow)
{
    return absolute ? pumpProfile()->doseAbsolute(volume, flow, PUMPING_BIT)
                    : pumpProfile()->doseRelative(volume, flow, PUMPING_BIT);
}

void CDS434SyringePumpV0::readDeviceUnits()
{
    CDS434PumpSiUnits* units = ds434Units();
    // The ramp unit is fixed by a constant; only flow and volume units are read from the device.
    units->setDeviceFlowChangeRateUnit(MILLILITRE_PER_SECOND);
    units->setDeviceFlowUnit(CUnit(Zub::CCANopenSiUnit(readU32(0x6041, 0)), CUnit::DERIVED_UNIT));
    units->setDeviceVolumeUnit(CUnit(Zub::CCANopenSiUnit(readU32(0x6043, 0)), CUnit::BASE_UNIT));
}

unsigned short CDS434SyringePumpV0::syringeMaximumVolumeObject() const
{
    return 0x602A;
}

void CDS434SyringePumpV0::readOwnProperties(const boost::property_tree::ptree& properties)
{
    CDS434SyringePumpPrivate* d = pumpPrivate();
    // The value already stored serves as the default, so a missing key changes nothing but a
    // possible fraction: 100.9 becomes 100.
    d->minimumAxisAcceleration =
        axisAcceleration(properties, "MinAxisAcceleration_mmPerMinS", d->minimumAxisAcceleration);
    d->maximumAxisAcceleration =
        axisAcceleration(properties, "MaxAxisAcceleration_mmPerMinS", d->maximumAxisAcceleration);
}

double CDS434SyringePumpV0::minimumAxisAcceleration() const
{
    return pumpPrivate()->minimumAxisAcceleration;
}

double CDS434SyringePumpV0::maximumAxisAcceleration() const
{
    return pumpPrivate()->maximumAxisAcceleration;
}

double CDS434SyringePumpV0::axisFlowAcceleration()
{
    // Taken as the firmware's makers state it: millilitres per position unit
    // times the axis acceleration, per thousand, over the SI unit's prefix.
    const double prefix = ds434Units()->flowAccelerationUnit().prefix();
    // With 0.001 ml per position unit, a maximum of 2000 and prefix -6: 0.001 * 2000 / 1000 is
    // 0.002, and over 10^-6 that gives about 2000. The result follows the stored syringe, so it
    // changes with setSyringe.
    return syringe()->milliLitersPerPositionUnit() * pumpPrivate()->maximumAxisAcceleration / 1000.0 /
           std::pow(10.0, prefix);
}

unsigned int CDS434SyringePumpV0::steepestFlowAcceleration()
{
    return static_cast<unsigned int>(static_cast<long long>(axisFlowAcceleration()));
}

void CDS434SyringePumpV0::setFlowProfile(double acceleration, double deceleration)
{
    LOG4CPLUS_WARN(deviceLogger(), "Setting flow profile does not take any effect for CDS434SyringePumpV0");
    // The values are still written to the device after the warning.
    CDS434SyringePumpBase::setFlowProfile(acceleration, deceleration);
}

bool CDS434SyringePumpV0::isPumping()
{
    bool pumping = false;
    check(pumpProfile()->readPumpingState(pumping));
    return pumping;
}

double CDS434SyringePumpV0::maximumFlowAcceleration()
{
    return ds434Units()->deviceToFlowAccelerationUnit(axisFlowAcceleration());
}

// Equal to the maximum, as a single ramp is derived, from the maximum axis acceleration.
double CDS434SyringePumpV0::minimumFlowAcceleration()
{
    return maximumFlowAcceleration();
}

// Ends in Direct execution, so no separate enable is needed after a fault; outside Error nothing
// is sent.
void CDS434SyringePumpV0::clearFault()
{
    if (!isInFaultState())
        return;
    toIdle();
    enable();
}

// Direct execution is reached by way of Non-operating, so the pump must be in a state that accepts
// that command first, such as the Idle that clearFault and setSyringe establish.
void CDS434SyringePumpV0::enable()
{
    fsaStep(Zub::DS434::FSA_CMD_NON_OPERATING, Zub::DS434::FSA_STATE_NON_OPERATING);
    toDirectExecution();
}

void CDS434SyringePumpV0::disable()
{
    using namespace Zub::DS434;
    // Read once, so the whole decision rests on one state. From Direct execution the way is
    // Interrupted, then Idle; a pump already in Idle gets no command.
    const unsigned char state = fsaState();
    if (state == FSA_STATE_IDLE)
        return;
    // A running command processor (Non-operating, Direct execution) and an
    // Error are interrupted first; a pump that has just booted (Invalid), or
    // stands in Config or Interrupted, takes the way to Idle directly, the
    // only one its automaton offers there.
    const bool running =
        state == FSA_STATE_NON_OPERATING || state == FSA_STATE_DIRECT_EXECUTION || state == FSA_STATE_ERROR;
    if (running)
        fsaStep(FSA_CMD_INTERRUPT, FSA_STATE_INTERRUPTED);
    toIdle();
}

void CDS434SyringePumpV0::calibrate(double)
{
    check(pumpProfile()->initPump());
}

// Calibration and reference share one answer, the profile's initialised state.
bool CDS434SyringePumpV0::isCalibrationFinished()
{
    return pumpProfile()->isPumpInitialized();
}

bool CDS434SyringePumpV0::isReferencedToHome()
{
    return pumpProfile()->isPumpInitialized();
}

// On a connected bus the pump goes through Idle, Config, Idle, Non-operating and Direct execution,
// ending enabled even if it was disabled before.
void CDS434SyringePumpV0::setSyringe(const CSyringe& syringe)
{
    std::shared_ptr<IBus> bus = getBus();
    if (bus && bus->isConnected()) {
        disable();
        // The older automaton takes parameters in Config only: each step is
        // awaited, so the parameters never race the state change.
        fsaStep(Zub::DS434::FSA_CMD_CONFIGURATION, Zub::DS434::FSA_STATE_CONFIG);
        writeSyringeParameters(syringe);
        toIdle();
        enable();
        // Replaces the limits stored under the previous syringe.
        readLimitsFromDevice();
    }
    // Reached only if no device step threw, so the stored syringe, which the ramp is computed
    // from, matches what the pump was given.
    ISyringePumpInterface::setSyringe(syringe);
}

// Neither throws nor sends anything, so the caller cannot tell from the call that the counter was
// ignored.
void CDS434SyringePumpV0::restorePositionCounter(int)
{
    LOG4CPLUS_WARN(deviceLogger(), "Restoring position counter not possible for CDS434SyringePumpV0 instance");
}

long long CDS434SyringePumpV0::readPositionCounter()
{
    LOG4CPLUS_WARN(deviceLogger(), "Reading position counter not possible for CDS434SyringePumpV0 instance");
    // A fixed value, not a reading from the pump.
    return 0;
}

} // namespace Orx
