/*
 * Checks the numbers of a parameter set, converts stored sample times to int, and thins out
 * warnings about unusable readings. The require functions leave through refuse, which throws, so a
 * normal return means the check passed. truncatedSampleTime clamps instead of throwing, which lets
 * it serve values that were set without these checks.
 */
#include "orlix/driver/local/controller/controlloop/LoopParameterChecks_p.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Orx {
namespace LoopParameterChecks {

namespace {

constexpr double kIntMin = static_cast<double>(std::numeric_limits<int>::min());
// INT_MAX + 1, exact in a double.
constexpr double kIntEnd = static_cast<double>(std::numeric_limits<int>::max()) + 1.0;

std::string text(double value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

} // namespace

void refuse(const std::string& text)
{
    throwLogged<std::invalid_argument>("std::invalid_argument", text);
}

void requireFinite(const std::vector<double>& values)
{
    for (std::size_t position = 0; position < values.size(); ++position) {
        if (!std::isfinite(values[position]))
            refuse("Parameter " + text(values[position]) + " at position " + std::to_string(position)
                   + " is not a finite number");
    }
}

void requireSampleTime(double sampleTime_ms, bool negativeAllowed)
{
    const double truncated = std::trunc(sampleTime_ms);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(truncated >= kIntMin && truncated < kIntEnd))
        refuse("SampleTime_ms " + text(sampleTime_ms) + " is outside the range of int");
    // Tests the truncated value: -0.5 becomes -0.0, which is not below zero, and passes.
    if (!negativeAllowed && truncated < 0)
        refuse("SampleTime_ms " + text(sampleTime_ms) + " is negative");
}

int truncatedSampleTime(double sampleTime_ms)
{
    // NaN would slip past both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(sampleTime_ms))
        return 0;
    const double truncated = std::trunc(sampleTime_ms);
    if (truncated < kIntMin)
        return std::numeric_limits<int>::min();
    if (truncated >= kIntEnd)
        return std::numeric_limits<int>::max();
    return static_cast<int>(truncated);
}

} // namespace LoopParameterChecks

bool CNonFiniteInputWarning::isUsable(double actualValue, const char* whatIsHeld)
{
    // A finite value ends the run, so NaN, NaN, 3.0, NaN logs two warnings, not three.
    if (std::isfinite(actualValue)) {
        m_inRun = false;
        return true;
    }
    if (!m_inRun) {
        m_inRun = true;
        LOG4CPLUS_WARN(localLogger(), "Actual value " << actualValue << " is not a finite number: "
                                                      << whatIsHeld);
    }
    return false;
}

} // namespace Orx
