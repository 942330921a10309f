/*
 * Works as a two-state switch with hysteresis, driven once per cycle by calculateOutput: one
 * reading is compared with the limits, and either the setpoint or DisabledU goes to the output.
 * The only state the cycles share is outOfRange, which keeps a trip alive until
 * valueReenteredRange releases it. The constructor fills the parameter set from configuration;
 * setParameters later replaces the whole set under the element guard, after its checks have
 * passed.
 */
#include "orlix/driver/local/controller/controlloop/ConditionalControlLoop.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/IControlLoop_p.h"
#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

#include <cmath>

namespace Orx {

namespace {

// Limits are matched against this by exact equality, which works because 2^32 - 1 is exact in a
// double; 4294967294.0 would already count as a real limit.
constexpr double kNoLimit = CConditionalParameters::NoLimit;

class CConditionalControlLoopPrivate : public IControlLoopPrivate
{
public:
    // Latched by calculateOutput alone; a new parameter set does not reset it.
    bool outOfRange = false;
    CConditionalParameters parameters;
    CNonFiniteInputWarning nonFiniteInput;
};

// The unchecked cast holds because the loop's only constructor hands a
// CConditionalControlLoopPrivate to the base class.
CConditionalControlLoopPrivate* conditional(IControlLoopPrivate* d)
{
    return static_cast<CConditionalControlLoopPrivate*>(d);
}

const CConditionalControlLoopPrivate* conditional(const IControlLoopPrivate* d)
{
    return static_cast<const CConditionalControlLoopPrivate*>(d);
}

} // namespace

CConditionalControlLoop::CConditionalControlLoop(const boost::property_tree::ptree& properties)
    : IControlLoop(new CConditionalControlLoopPrivate)
{
    setControlType(CONTROL_TYPE_CONDITIONAL);
    CConditionalControlLoopPrivate* d = conditional(d_func());
    CConditionalParameters& p = d->parameters;
    const int sampleTime = properties.get<int>("Parameters.<xmlattr>.SampleTime_ms");
    // Without a pause between its cycles the loop would take a whole core.
    if (sampleTime <= 0)
        throw CConfigurationException("SampleTime_ms " + std::to_string(sampleTime) + " of Orx::CConditionalControlLoop is "
                                      + (sampleTime < 0 ? "negative" : "zero"));
    p.setSampleTime(sampleTime);
    p.setInitialSetpoint(properties.get<double>("Parameters.<xmlattr>.Setpoint"));
    p.setLowerLimit(properties.get_optional<double>("Parameters.<xmlattr>.LowerLimit").value_or(kNoLimit));
    p.setUpperLimit(properties.get_optional<double>("Parameters.<xmlattr>.UpperLimit").value_or(kNoLimit));
    p.setThreshold(properties.get_optional<double>("Parameters.<xmlattr>.Threshold").value_or(0.0));
    p.setDisabledU(properties.get<int>("Parameters.<xmlattr>.U_Disabled"));
    // The set's setpoint is copied here only; a set taken later through setParameters leaves the
    // running setpoint alone.
    d->setpoint = p.initialSetpoint();
}

CConditionalControlLoop::~CConditionalControlLoop() = default;

// Both limits belong to the range: with 10 and 50, a reading of 50.0 is inside and 50.1 is
// outside. A side without a limit cannot trip.
bool CConditionalControlLoop::valueOutOfRange(double actualValue) const
{
    const CConditionalParameters& p = conditional(d_func())->parameters;
    const double upper = p.getUpperLimit();
    const double lower = p.getLowerLimit();
    if (!std::isfinite(actualValue)) {
        // A dead sensor must not let the setpoint through a cut-off.
        return upper != kNoLimit || lower != kNoLimit;
    }
    return (actualValue > upper && upper != kNoLimit) || (actualValue < lower && lower != kNoLimit);
}

// Both comparisons are strict, so even with threshold 0 a reading exactly on a limit does not
// release the trip. Limits 10 and 50 with threshold 2 need a reading above 12 and below 48. The
// threshold has to stay below half the band, or no reading can satisfy both sides.
bool CConditionalControlLoop::valueReenteredRange(double actualValue) const
{
    const CConditionalParameters& p = conditional(d_func())->parameters;
    const double upper = p.getUpperLimit();
    const double lower = p.getLowerLimit();
    const double threshold = p.getThreshold();
    return (lower == kNoLimit || actualValue > lower + threshold)
        && (upper == kNoLimit || actualValue < upper - threshold);
}

void CConditionalControlLoop::calculateOutput()
{
    CConditionalControlLoopPrivate* d = conditional(d_func());
    if (!d->input)
        return;
    const double y = d->input->readInputValue();
    // Called for its warning only. The result is dropped because valueOutOfRange decides what a
    // non-finite reading means here.
    d->nonFiniteInput.isUsable(y, "the conditional loop counts it out of range where a limit is set");
    const double disabledU = d->parameters.getDisabledU();
    double u = 0.0;
    // With limits 10 and 50 and threshold 2, the readings 51, 49, 47 give DisabledU, DisabledU,
    // setpoint: 49 is inside the limits but not yet below 48.
    if (valueOutOfRange(y)) {
        d->outOfRange = true;
        u = disabledU;
    } else if (!d->outOfRange) {
        u = d->setpoint;
    } else if (valueReenteredRange(y)) {
        d->outOfRange = false;
        u = d->setpoint;
    } else {
        u = disabledU;
    }
    d->controlValue = u;
    writeToOutput(u);
}

int CConditionalControlLoop::sampleTime_ms() const
{
    return conditional(d_func())->parameters.getSampleTime();
}

std::string CConditionalControlLoop::getTypeName() const
{
    return "Orx::CConditionalControlLoop";
}

void CConditionalControlLoop::setParameters(const CControlParameters& parameters)
{
    // The pointer form of dynamic_cast yields null for another type, so the mismatch ends in
    // refuse and not in std::bad_cast.
    const auto* conditionalSet = dynamic_cast<const CConditionalParameters*>(&parameters);
    if (!conditionalSet)
        LoopParameterChecks::refuse("Parameters is not of type Orx::CConditionalParameters");
    setParameters(*conditionalSet);
}

void CConditionalControlLoop::setParameters(const CConditionalParameters& parameters)
{
    // The size is checked first, since the sample time is then read by its position.
    const std::vector<double>& values = parameters.data();
    if (values.size() < CConditionalParameters::ValueCount)
        LoopParameterChecks::refuse("Parameters of Orx::CConditionalControlLoop need "
                                    + std::to_string(CConditionalParameters::ValueCount) + " values, not "
                                    + std::to_string(values.size()));
    LoopParameterChecks::requireFinite(values);
    LoopParameterChecks::requireSampleTime(values[CConditionalParameters::SampleTime], false);
    // Taken only after the checks, so a refused set leaves the current one in force.
    CControlLoopElementGuard guard(this);
    conditional(d_func())->parameters = parameters;
}

CControlParameters& CConditionalControlLoop::controlParameters()
{
    return conditional(d_func())->parameters;
}

double CConditionalControlLoop::actualValue() const
{
    CControlLoopElementGuard guard(this);
    return readActualFromInput();
}

CConditionalParameters CConditionalControlLoop::parameters() const
{
    CControlLoopElementGuard guard(this);
    return conditional(d_func())->parameters;
}

} // namespace Orx
