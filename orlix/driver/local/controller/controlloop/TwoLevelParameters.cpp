/*
 * Gives names to the positions of the value vector held by the base class, so that the loop can
 * work with named values while generic code handles the same set as a plain list of doubles.
 * Nothing is checked here; CTwoLevelControlLoop::setParameters does that when a set is handed to a
 * loop.
 */
#include "orlix/driver/local/controller/controlloop/TwoLevelParameters.h"

#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

namespace Orx {

// Every position gets its zero at once, so the vector has its full length before a setter
// addresses a position.
CTwoLevelParameters::CTwoLevelParameters()
    : CControlParameters(std::string(), std::vector<double>(ValueCount, 0.0))
{
}

CTwoLevelParameters::CTwoLevelParameters(const CTwoLevelParameters& other) = default;
CTwoLevelParameters& CTwoLevelParameters::operator=(const CTwoLevelParameters& other) = default;
CTwoLevelParameters::~CTwoLevelParameters() = default;

double CTwoLevelParameters::getDisabledU() const { return valueAt(DisabledU); }
void CTwoLevelParameters::setDisabledU(double value) { setValueAt(DisabledU, value); }
// Both offsets are distances from the setpoint, not absolute thresholds: the loop adds this one
// and subtracts the lower one.
double CTwoLevelParameters::getUpperThresholdOffset() const { return valueAt(UpperThresholdOffset); }
void CTwoLevelParameters::setUpperThresholdOffset(double value) { setValueAt(UpperThresholdOffset, value); }
double CTwoLevelParameters::getLowerThresholdOffset() const { return valueAt(LowerThresholdOffset); }
void CTwoLevelParameters::setLowerThresholdOffset(double value) { setValueAt(LowerThresholdOffset, value); }
double CTwoLevelParameters::getControlValueUp() const { return valueAt(ControlValueUp); }
void CTwoLevelParameters::setControlValueUp(double value) { setValueAt(ControlValueUp, value); }
double CTwoLevelParameters::getControlValueDown() const { return valueAt(ControlValueDown); }
void CTwoLevelParameters::setControlValueDown(double value) { setValueAt(ControlValueDown, value); }
double CTwoLevelParameters::initialSetpoint() const { return valueAt(Setpoint); }
void CTwoLevelParameters::setInitialSetpoint(double value) { setValueAt(Setpoint, value); }

// The value is kept as a double like the others, so 20.9 written by position reads back as 20.
int CTwoLevelParameters::getSampleTime() const
{
    return LoopParameterChecks::truncatedSampleTime(valueAt(SampleTime));
}

void CTwoLevelParameters::setSampleTime(int ms)
{
    setValueAt(SampleTime, ms);
}

} // namespace Orx
