// The PID law of CPIDControlLoop as a free-standing value that its caller
// feeds with actual value and setpoint, one step per call. It has no lock and
// no bumpless gain change: a new parameter set clears the integral.
#pragma once

#include "orlix/driver/local/controller/controlloop/PIDParameters.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CPIDAlgorithm
{
public:
    CPIDAlgorithm();
    CPIDAlgorithm(const CPIDAlgorithm& other);
    CPIDAlgorithm& operator=(const CPIDAlgorithm& other);
    virtual ~CPIDAlgorithm();

    // One step; returns the limited control value u. A value that is not
    // finite changes nothing and returns the last u (one WARN per run).
    double calculate(double actualValue, double setpoint);
    // Keeps sampleTime_ms (no floor) for this and later steps; 0 goes back
    // to the set's sample time.
    double calculate(double actualValue, double setpoint, int sampleTime_ms);

    // std::invalid_argument (logged) for a set without ten values. An equal
    // set keeps the state; another clears the integral.
    void setParameters(const CPIDParameters& parameters);
    CPIDParameters& parameters();
    const CPIDParameters& parameters() const;

private:
    double deltaT_s() const;
    double a0() const;
    double a1() const;
    double integral() const;

    double m_error = 0.0;
    double m_actual = 0.0;
    double m_previousActual = 0.0;
    double m_proportional = 0.0;
    double m_integral = 0.0;
    double m_derivative = 0.0;
    double m_controlValue = 0.0;
    double m_unlimited = 0.0;
    int m_sampleTimeOverride_ms = 0;
    CPIDParameters m_parameters;
    bool m_nonFiniteRun = false;
};

} // namespace Orx
