/*
 * Names the positions of the value vector held by the base class; each accessor touches one fixed
 * slot and the class adds no data of its own. The setters check nothing: CConditionalControlLoop
 * does that when it takes a set.
 */
#include "orlix/driver/local/controller/controlloop/ConditionalParameters.h"

#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

namespace Orx {

// Allocates the unused slots too, so that position 7, the sample time, exists.
CConditionalParameters::CConditionalParameters()
    : CControlParameters(std::string(), std::vector<double>(ValueCount, 0.0))
{
}

CConditionalParameters::CConditionalParameters(const CConditionalParameters& other) = default;
CConditionalParameters& CConditionalParameters::operator=(const CConditionalParameters& other) = default;
CConditionalParameters::~CConditionalParameters() = default;

double CConditionalParameters::getDisabledU() const { return valueAt(DisabledU); }
void CConditionalParameters::setDisabledU(double value) { setValueAt(DisabledU, value); }
double CConditionalParameters::getUpperLimit() const { return valueAt(UpperLimit); }
void CConditionalParameters::setUpperLimit(double value) { setValueAt(UpperLimit, value); }
double CConditionalParameters::getLowerLimit() const { return valueAt(LowerLimit); }
void CConditionalParameters::setLowerLimit(double value) { setValueAt(LowerLimit, value); }
double CConditionalParameters::getThreshold() const { return valueAt(Threshold); }
void CConditionalParameters::setThreshold(double value) { setValueAt(Threshold, value); }
double CConditionalParameters::initialSetpoint() const { return valueAt(Setpoint); }
void CConditionalParameters::setInitialSetpoint(double value) { setValueAt(Setpoint, value); }

// Goes through the helper because casting a double outside the int range is undefined; 12.9 gives
// 12.
int CConditionalParameters::getSampleTime() const
{
    return LoopParameterChecks::truncatedSampleTime(valueAt(SampleTime));
}

void CConditionalParameters::setSampleTime(int ms)
{
    setValueAt(SampleTime, ms);
}

} // namespace Orx
