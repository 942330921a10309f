/*
 * Stores the PID numbers in the base class's vector, one named position each, and derives some
 * results on reading. Stored values stay raw: the default tracking time is applied in getTt and
 * the minimum period in sampleTime_ms, so data() can differ from what the getters report. Ranges
 * of Ti and MaxU are checked only when reading configuration; the plain setters accept any number.
 */
#include "orlix/driver/local/controller/controlloop/PIDParameters.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orx {

CPIDParameters::CPIDParameters()
    : CControlParameters(std::string(), std::vector<double>(ValueCount, 0.0))
{
}

CPIDParameters::CPIDParameters(const std::string& name)
    : CControlParameters(name, std::vector<double>(ValueCount, 0.0))
{
    // The default constructor leaves 0 here. Both report the same period, yet their data differs,
    // so CPIDAlgorithm treats them as different sets.
    setValueAt(SampleTime_ms, MinimumSampleTime);
}

// Does not check the length itself; the loop and CPIDAlgorithm compare it with ValueCount before
// they use a set.
CPIDParameters::CPIDParameters(const std::vector<double>& values, const std::string& name)
    : CControlParameters(name, values)
{
}

CPIDParameters::CPIDParameters(const boost::property_tree::ptree& properties)
    : CControlParameters(properties)
{
    // Creates the slots first, as the setters below write by position.
    setData(std::vector<double>(ValueCount, 0.0));
    setK(properties.get<double>("<xmlattr>.K"));
    setTd(properties.get<double>("<xmlattr>.Td"));
    // A negative integral time, or MaxU below MinU, would hold the output at
    // its limit for ever.
    setTi(ConfigurationKey::readNumber(properties, "<xmlattr>.Ti", 0.0, std::numeric_limits<double>::max()));
    // A missing Tt is stored as 0, which getTt() reads as "derive it from Ti".
    setTt(properties.get_optional<double>("<xmlattr>.Tt").value_or(0.0));
    setDerivativeGainLimit(properties.get<double>("<xmlattr>.DerivativeGainLimit"));
    // Must come before MaxU, whose lower bound is read back through getMinU().
    setMinU(properties.get<double>("<xmlattr>.MinU"));
    setMaxU(ConfigurationKey::readNumber(properties, "<xmlattr>.MaxU", getMinU(), std::numeric_limits<double>::max()));
    setDisabledU(properties.get<double>("<xmlattr>.DisabledU"));
    setValueAt(SampleTime_ms, std::trunc(properties.get<double>("<xmlattr>.SampleTime_ms")));
    setInitialSetpoint(properties.get<double>("<xmlattr>.Setpoint"));
}

CPIDParameters::CPIDParameters(const CPIDParameters& other) = default;
CPIDParameters& CPIDParameters::operator=(const CPIDParameters& other) = default;
CPIDParameters::~CPIDParameters() = default;

double CPIDParameters::getDisabledU() const { return valueAt(DisabledU); }
void CPIDParameters::setDisabledU(double value) { setValueAt(DisabledU, value); }
double CPIDParameters::getK() const { return valueAt(K); }
void CPIDParameters::setK(double value) { setValueAt(K, value); }
double CPIDParameters::getTi() const { return valueAt(Ti); }
void CPIDParameters::setTi(double value) { setValueAt(Ti, value); }
double CPIDParameters::getTd() const { return valueAt(Td); }
void CPIDParameters::setTd(double value) { setValueAt(Td, value); }
double CPIDParameters::getDerivativeGainLimit() const { return valueAt(DerivativeGainLimit); }
void CPIDParameters::setDerivativeGainLimit(double value) { setValueAt(DerivativeGainLimit, value); }
void CPIDParameters::setTt(double value) { setValueAt(Tt, value); }
double CPIDParameters::getMaxU() const { return valueAt(MaxU); }
void CPIDParameters::setMaxU(double value) { setValueAt(MaxU, value); }
double CPIDParameters::getMinU() const { return valueAt(MinU); }
void CPIDParameters::setMinU(double value) { setValueAt(MinU, value); }
double CPIDParameters::initialSetpoint() const { return valueAt(Setpoint); }
void CPIDParameters::setInitialSetpoint(double value) { setValueAt(Setpoint, value); }

// Ti 10 with Tt 0 gives 8. When Ti is 0 the stored value comes back unchanged, possibly 0, so
// callers that divide by it test Ti first.
double CPIDParameters::getTt() const
{
    const double ti = getTi();
    const double tt = valueAt(Tt);
    if (ti != 0.0 && tt == 0.0)
        return 0.8 * ti;
    return tt;
}

int CPIDParameters::sampleTime_ms() const
{
    // The floor is applied after the conversion, so a negative or NaN entry also ends at the
    // minimum.
    return std::max(MinimumSampleTime, LoopParameterChecks::truncatedSampleTime(valueAt(SampleTime_ms)));
}

// Dividing by 1000.0 keeps the fraction: 20 ms is 0.02 s, where integer division would give 0.
double CPIDParameters::sampleTime_s() const
{
    return sampleTime_ms() / 1000.0;
}

void CPIDParameters::setSampleTime(int ms)
{
    setValueAt(SampleTime_ms, ms);
}

void CPIDParameters::setSampleTimeInSeconds(double seconds)
{
    // Whole milliseconds only: 0.0255 s is stored as 25.
    setValueAt(SampleTime_ms, std::trunc(seconds * 1000.0));
}

// The band is the gain as a percentage reciprocal: K 4 is a band of 25. K must not be 0 for a
// finite result.
double CPIDParameters::getProportionalBand() const
{
    return 100.0 / getK();
}

void CPIDParameters::setProportionalBand(double band)
{
    // A band of 0 makes K infinite, which CPIDControlLoop::setParameters refuses.
    setK(100.0 / band);
}

} // namespace Orx
