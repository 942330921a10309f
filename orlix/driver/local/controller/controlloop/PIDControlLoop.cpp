/*
 * Runs one PID step per cycle: the reading yields the P and D terms, these join the integral of
 * the cycle before, and the sum is limited and written. The coefficients a0, bIntegral and
 * derivativeCoefficient are cached in the private object, and setParameters is what brings them in
 * line with a new set. Disabling the loop or writing a fixed value clears the three terms, so that
 * control does not resume with an old integral.
 */
#include "orlix/driver/local/controller/controlloop/PIDControlLoop.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/IControlLoop_p.h"
#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>

namespace Orx {

namespace {

class CPIDControlLoopPrivate : public IControlLoopPrivate
{
public:
    void recalculateIntegralActionParameters()
    {
        const double ti = parameters.getTi();
        // Without integral action getTt() may be 0 as well, so both divisions below have to be
        // skipped.
        if (ti == 0.0) {
            a0 = 0.0;
            bIntegral = 0.0;
            return;
        }
        // K 2, Ti 4, Tt 0 and 20 ms give a tracking time of 3.2 s, a0 = 0.00625 and bIntegral =
        // 0.01.
        const double dt = parameters.sampleTime_s();
        a0 = dt / parameters.getTt();
        bIntegral = parameters.getK() * dt / ti;
        LOG4CPLUS_TRACE(localLogger(), "m_a0 = [" << a0 << "] m_bIntegral = [" << bIntegral << "]");
    }

    void recalculateDifferentialActionParameters()
    {
        const double td = parameters.getTd();
        // Negative because it multiplies the change of the actual value, not of the error.
        // sampleTime_s() is never 0, thanks to its floor.
        derivativeCoefficient = td == 0.0 ? 0.0 : -(parameters.getK() * td / parameters.sampleTime_s());
    }

    void onParameterChange()
    {
        if (bumpless)
            integral = (previousGain - parameters.getK()) * error + integral;
        recalculateIntegralActionParameters();
        recalculateDifferentialActionParameters();
    }

    void clearTerms()
    {
        proportional = 0.0;
        integral = 0.0;
        derivative = 0.0;
    }

    CPIDParameters parameters;
    // The gain in force before the latest setParameters, needed only for the bumpless correction.
    double previousGain = 0.0;
    double error = 0.0;
    double actual = 0.0;
    double previousActual = 0.0;
    double proportional = 0.0;
    double integral = 0.0;
    double derivative = 0.0;
    double unlimited = 0.0;
    double derivativeCoefficient = 0.0;
    double a0 = 0.0;
    double bIntegral = 0.0;
    bool bumpless = true;
    CNonFiniteInputWarning nonFiniteInput;
};

CPIDControlLoopPrivate* pid(IControlLoopPrivate* d)
{
    return static_cast<CPIDControlLoopPrivate*>(d);
}

const CPIDControlLoopPrivate* pid(const IControlLoopPrivate* d)
{
    return static_cast<const CPIDControlLoopPrivate*>(d);
}

} // namespace

// The zero coefficients already match the all-zero set, so nothing has to be recalculated here.
CPIDControlLoop::CPIDControlLoop()
    : IControlLoop(new CPIDControlLoopPrivate)
{
    setControlType(CONTROL_TYPE_PID);
}

CPIDControlLoop::CPIDControlLoop(const boost::property_tree::ptree& properties)
    : CPIDControlLoop()
{
    CPIDControlLoopPrivate* d = pid(d_func());
    d->bumpless = properties.get_optional<bool>("BumplessParameterChange").value_or(true);
    d->enabled = properties.get<bool>("Enabled");
    const CPIDParameters configured(properties.get_child("PIDParam"));
    d->setpoint = configured.initialSetpoint();
    // Runs the checks and fills the cached coefficients. The error is still 0, so the bumpless
    // correction adds nothing.
    setParameters(configured);
}

CPIDControlLoop::~CPIDControlLoop() = default;

void CPIDControlLoop::setEnabled(bool enabled)
{
    // Covers both the switch and the clearing, so a guarded getter cannot see old terms on a loop
    // just disabled.
    CControlLoopElementGuard guard(this);
    IControlLoop::setEnabled(enabled);
    if (!enabled)
        pid(d_func())->clearTerms();
}

void CPIDControlLoop::calculateOutput()
{
    CPIDControlLoopPrivate* d = pid(d_func());
    if (!d->input)
        return;
    // Checked before any state moves, so after a dropout the derivative is taken against the last
    // finite reading.
    const double reading = d->input->readInputValue();
    // A NaN would stay in the integral for good.
    if (!d->nonFiniteInput.isUsable(reading, "the PID loop holds its control value"))
        return;
    const CPIDParameters& p = d->parameters;

    d->previousActual = d->actual;
    d->actual = reading;
    d->error = d->setpoint - d->actual;

    d->proportional = p.getK() * d->error;

    if (p.getTd() == 0.0) {
        d->derivative = 0.0;
    } else {
        d->derivative = (d->actual - d->previousActual) * d->derivativeCoefficient;
        const double limit = p.getDerivativeGainLimit();
        if (limit < std::fabs(d->derivative))
            d->derivative = d->derivative >= 0.0 ? limit : -limit;
    }

    // P 8, D -1 and I 6 give 13. With MaxU 10 the output is 10, and an a0 of 0.05 then takes 0.15
    // off the integral.
    d->unlimited = d->derivative + d->proportional + d->integral;
    double u = d->unlimited;
    if (p.getMinU() > d->unlimited)
        u = p.getMinU();
    if (d->unlimited > p.getMaxU())
        u = p.getMaxU();
    d->controlValue = u;

    // From the integral of the previous cycle; the back-calculation pulls it
    // back while the output is limited.
    if (p.getTi() != 0.0)
        d->integral = (u - d->unlimited) * d->a0 + d->bIntegral * d->error + d->integral;

    writeToOutput(u);
}

void CPIDControlLoop::writeFixedControlValue(double value)
{
    checkFinite(value, "Fixed control value");
    CControlLoopElementGuard guard(this);
    pid(d_func())->clearTerms();
    IControlLoop::writeFixedControlValue(value);
}

int CPIDControlLoop::sampleTime_ms() const
{
    return pid(d_func())->parameters.sampleTime_ms();
}

std::string CPIDControlLoop::getTypeName() const
{
    return "Orx::CPIDControlLoop";
}

void CPIDControlLoop::setParameters(const CControlParameters& parameters)
{
    const std::vector<double>& values = parameters.data();
    if (values.size() != CPIDParameters::ValueCount)
        LoopParameterChecks::refuse("Parameters is not of type Orx::CPIDParameters");
    LoopParameterChecks::requireFinite(values);
    // Negative times may pass, since sampleTime_ms() lifts them to the minimum anyway.
    LoopParameterChecks::requireSampleTime(values[CPIDParameters::SampleTime_ms], true);

    CControlLoopElementGuard guard(this);
    CPIDControlLoopPrivate* d = pid(d_func());
    // Has to be read before the set is replaced; onParameterChange needs the old gain beside the
    // new one.
    d->previousGain = d->parameters.getK();
    // Rebuilt from values and name, so any set of the right size will do, whatever its class.
    d->parameters = CPIDParameters(values, parameters.name());
    d->onParameterChange();
}

// Output limits changed through this reference act on the next cycle, but the cached coefficients
// follow only a setParameters call.
CControlParameters& CPIDControlLoop::controlParameters()
{
    return pid(d_func())->parameters;
}

double CPIDControlLoop::actualValue() const
{
    CControlLoopElementGuard guard(this);
    return readActualFromInput();
}

CPIDParameters CPIDControlLoop::parameters() const
{
    return pid(d_func())->parameters;
}

double CPIDControlLoop::proportionalControlValue() const
{
    CControlLoopElementGuard guard(this);
    return pid(d_func())->proportional;
}

// Already holds the last cycle's update, so this is the share the next cycle will add, not the one
// inside the current control value.
double CPIDControlLoop::integralControlValue() const
{
    CControlLoopElementGuard guard(this);
    return pid(d_func())->integral;
}

double CPIDControlLoop::derivativeControlValue() const
{
    CControlLoopElementGuard guard(this);
    return pid(d_func())->derivative;
}

} // namespace Orx
