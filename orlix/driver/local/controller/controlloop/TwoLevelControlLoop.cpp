/*
 * Runs an on/off controller: calculateOutput compares a fresh input reading with two thresholds
 * around the setpoint and writes the other level once the reading has crossed the one that counts.
 * The parameter set, the current level and the setpoint live in one private object, which the
 * methods reach through the twoLevel casts. The constructor fills that object from the
 * configuration, and setParameters later swaps the whole set after checking it. The level last
 * written doubles as the state of the controller, so no separate on/off flag exists.
 */
#include "orlix/driver/local/controller/controlloop/TwoLevelControlLoop.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/IControlLoop_p.h"
#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

#include <cmath>

namespace Orx {

namespace {

class CTwoLevelControlLoopPrivate : public IControlLoopPrivate
{
public:
    CTwoLevelParameters parameters;
    CNonFiniteInputWarning nonFiniteInput;
};

// The unchecked cast holds because the constructor hands the base class a
// CTwoLevelControlLoopPrivate; a class that passed another private type would break both
// overloads.
CTwoLevelControlLoopPrivate* twoLevel(IControlLoopPrivate* d)
{
    return static_cast<CTwoLevelControlLoopPrivate*>(d);
}

const CTwoLevelControlLoopPrivate* twoLevel(const IControlLoopPrivate* d)
{
    return static_cast<const CTwoLevelControlLoopPrivate*>(d);
}

} // namespace

CTwoLevelControlLoop::CTwoLevelControlLoop(const boost::property_tree::ptree& properties)
    : IControlLoop(new CTwoLevelControlLoopPrivate)
{
    setControlType(CONTROL_TYPE_TWO_LEVEL);
    CTwoLevelControlLoopPrivate* d = twoLevel(d_func());
    CTwoLevelParameters& p = d->parameters;
    const int sampleTime = properties.get<int>("Parameters.<xmlattr>.SampleTime_ms");
    // Without a pause between its cycles the loop would take a whole core.
    if (sampleTime <= 0)
        throw CConfigurationException("SampleTime_ms " + std::to_string(sampleTime) + " of Orx::CTwoLevelControlLoop is "
                                      + (sampleTime < 0 ? "negative" : "zero"));
    p.setSampleTime(sampleTime);
    p.setInitialSetpoint(properties.get<double>("Parameters.<xmlattr>.Setpoint"));
    p.setLowerThresholdOffset(properties.get<double>("Parameters.<xmlattr>.LowerThreshold"));
    p.setUpperThresholdOffset(properties.get<double>("Parameters.<xmlattr>.UpperThreshold"));
    // Both levels are read as int although they are stored as double, so a text such as "2.5" does
    // not convert and get throws.
    p.setControlValueUp(properties.get<int>("Parameters.<xmlattr>.U_Up"));
    p.setControlValueDown(properties.get<int>("Parameters.<xmlattr>.U_Down"));
    p.setDisabledU(properties.get<double>("Parameters.<xmlattr>.U_Disabled"));
    // Level and setpoint are copied out of the set here. A later setParameters replaces the set
    // only and leaves these two as they are.
    d->controlValue = p.getDisabledU();
    d->setpoint = p.initialSetpoint();
}

CTwoLevelControlLoop::~CTwoLevelControlLoop() = default;

// With a setpoint of 50, an upper offset of 2 and a lower offset of 3, the up level is left above
// 52 and the down level below 47. A reading of 49, or one exactly on a threshold, changes nothing.
// Without an input the cycle does nothing.
void CTwoLevelControlLoop::calculateOutput()
{
    CTwoLevelControlLoopPrivate* d = twoLevel(d_func());
    if (!d->input)
        return;
    const CTwoLevelParameters& p = d->parameters;
    const double up = p.getControlValueUp();
    const double down = p.getControlValueDown();
    const char* held = "the two-level loop keeps its level";

    // Each switch is stored only once the output has taken it, so that a
    // failed write is tried again next cycle instead of being forgotten.
    const auto switchTo = [d, this](double level) {
        const double before = d->controlValue;
        d->controlValue = level;
        try {
            writeToOutput(level);
        } catch (...) {
            d->controlValue = before;
            throw;
        }
    };

    // Exact comparison of doubles works here because switchTo assigns the level from the same
    // stored value, without arithmetic in between.
    if (d->controlValue == up) {
        const double y = d->input->readInputValue();
        if (d->nonFiniteInput.isUsable(y, held) && y > d->setpoint + p.getUpperThresholdOffset())
            switchTo(down);
    }
    // Not an else branch: after a switch to down the input is read again in the same cycle, and
    // the level goes back up only if that second reading is already below the lower threshold.
    if (d->controlValue == down) {
        const double y = d->input->readInputValue();
        if (d->nonFiniteInput.isUsable(y, held) && y < d->setpoint - p.getLowerThresholdOffset())
            switchTo(up);
    }
}

int CTwoLevelControlLoop::sampleTime_ms() const
{
    return twoLevel(d_func())->parameters.getSampleTime();
}

std::string CTwoLevelControlLoop::getTypeName() const
{
    return "Orx::CTwoLevelControlLoop";
}

// The cast works on a pointer, so a set of another type gives null instead of std::bad_cast. The
// refusal has to throw, since the next step dereferences the pointer.
void CTwoLevelControlLoop::setParameters(const CControlParameters& parameters)
{
    const auto* twoLevelSet = dynamic_cast<const CTwoLevelParameters*>(&parameters);
    if (!twoLevelSet)
        LoopParameterChecks::refuse("Parameters is not of type Orx::CTwoLevelParameters");
    setParameters(*twoLevelSet);
}

void CTwoLevelControlLoop::setParameters(const CTwoLevelParameters& parameters)
{
    // The size check comes first because the sample time is then read by index. All checks run
    // before the guard is taken and the set assigned, so a refused set leaves the old one in
    // force.
    const std::vector<double>& values = parameters.data();
    if (values.size() < CTwoLevelParameters::ValueCount)
        LoopParameterChecks::refuse("Parameters of Orx::CTwoLevelControlLoop need "
                                    + std::to_string(CTwoLevelParameters::ValueCount) + " values, not "
                                    + std::to_string(values.size()));
    LoopParameterChecks::requireFinite(values);
    LoopParameterChecks::requireSampleTime(values[CTwoLevelParameters::SampleTime], false);
    CControlLoopElementGuard guard(this);
    twoLevel(d_func())->parameters = parameters;
}

// Hands out the live set, not a copy: a change made through the reference skips the checks and the
// guard of setParameters.
CControlParameters& CTwoLevelControlLoop::controlParameters()
{
    return twoLevel(d_func())->parameters;
}

double CTwoLevelControlLoop::actualValue() const
{
    CControlLoopElementGuard guard(this);
    return readActualFromInput();
}

CTwoLevelParameters CTwoLevelControlLoop::parameters() const
{
    return twoLevel(d_func())->parameters;
}

} // namespace Orx
