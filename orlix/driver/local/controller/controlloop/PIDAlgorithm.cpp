/*
 * Computes one PID step per call and keeps all state between steps in members. The output is
 * formed with the integral left by the previous step, and the integral is updated last, from the
 * limited output. The coefficients a0, a1 and integral() are worked out afresh from the parameter
 * set and the sample time, so a change made through parameters() acts on the next step.
 */
#include "orlix/driver/local/controller/controlloop/PIDAlgorithm.h"

#include "orlix/common/Loggers.h"
#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>

namespace Orx {

CPIDAlgorithm::CPIDAlgorithm() = default;
CPIDAlgorithm::CPIDAlgorithm(const CPIDAlgorithm& other) = default;
CPIDAlgorithm& CPIDAlgorithm::operator=(const CPIDAlgorithm& other) = default;
CPIDAlgorithm::~CPIDAlgorithm() = default;

double CPIDAlgorithm::calculate(double actualValue, double setpoint)
{
    // A NaN would stay in the integral for good.
    if (!std::isfinite(actualValue) || !std::isfinite(setpoint)) {
        if (!m_nonFiniteRun) {
            m_nonFiniteRun = true;
            LOG4CPLUS_WARN(localLogger(), "PID step with actual value " << actualValue << " and setpoint "
                                                                        << setpoint
                                                                        << ": the control value is held");
        }
        return m_controlValue;
    }
    m_nonFiniteRun = false;

    const CPIDParameters& p = m_parameters;
    m_previousActual = m_actual;
    m_actual = actualValue;
    m_error = setpoint - actualValue;
    m_proportional = p.getK() * m_error;
    // a1() carries the minus sign: K 2, Td 0.1 and 0.02 s give -10, so a rise of 0.5 in the actual
    // value contributes -5.
    m_derivative = a1() * (m_actual - m_previousActual);
    const double limit = p.getDerivativeGainLimit();
    if (limit < std::fabs(m_derivative))
        m_derivative = m_derivative >= 0.0 ? limit : -limit;
    m_unlimited = m_derivative + m_proportional + m_integral;
    m_controlValue = m_unlimited;
    if (p.getMinU() > m_unlimited)
        m_controlValue = p.getMinU();
    if (m_unlimited > p.getMaxU())
        m_controlValue = p.getMaxU();
    // While the output is limited, the second term counters the first: error 4, integral() 0.1,
    // a0() 0.05 and an output cut from 12 to 10 add 0.4 - 0.1 = 0.3.
    if (p.getTi() != 0.0)
        m_integral = integral() * m_error + a0() * (m_controlValue - m_unlimited) + m_integral;
    return m_controlValue;
}

double CPIDAlgorithm::calculate(double actualValue, double setpoint, int sampleTime_ms)
{
    // Stored before the step, so it stays in force even if that step is held.
    m_sampleTimeOverride_ms = sampleTime_ms;
    return calculate(actualValue, setpoint);
}

void CPIDAlgorithm::setParameters(const CPIDParameters& parameters)
{
    if (parameters.data().size() != CPIDParameters::ValueCount)
        LoopParameterChecks::refuse("Parameters is not of type Orx::CPIDParameters");
    const std::vector<double>& current = m_parameters.data();
    const std::vector<double>& next = parameters.data();
    // Only the values are compared; a set that differs in name alone is not taken over.
    bool equal = current.size() == next.size();
    for (std::size_t i = 0; equal && i < next.size(); ++i)
        equal = current[i] == next[i];
    if (equal)
        return;
    m_parameters = parameters;
    m_integral = 0.0;
}

CPIDParameters& CPIDAlgorithm::parameters()
{
    return m_parameters;
}

const CPIDParameters& CPIDAlgorithm::parameters() const
{
    return m_parameters;
}

double CPIDAlgorithm::deltaT_s() const
{
    const int ms = m_sampleTimeOverride_ms != 0 ? m_sampleTimeOverride_ms : m_parameters.sampleTime_ms();
    return ms / 1000.0;
}

double CPIDAlgorithm::a0() const
{
    // Ti is tested first because getTt() can be 0 when Ti is 0. With Ti 5, Tt 0 and 0.02 s the
    // result is 0.02 / 4 = 0.005.
    return m_parameters.getTi() == 0.0 ? 0.0 : deltaT_s() / m_parameters.getTt();
}

double CPIDAlgorithm::a1() const
{
    const double td = m_parameters.getTd();
    return td == 0.0 ? 0.0 : -(m_parameters.getK() * td / deltaT_s());
}

double CPIDAlgorithm::integral() const
{
    const double ti = m_parameters.getTi();
    return ti == 0.0 ? 0.0 : m_parameters.getK() * deltaT_s() / ti;
}

} // namespace Orx
