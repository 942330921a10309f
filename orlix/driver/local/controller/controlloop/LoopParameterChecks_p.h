// Checks the three loops make on a parameter set before they take it, and the
// warning about an input that delivers no finite value.
#pragma once

#include <string>
#include <vector>

namespace Orx {
namespace LoopParameterChecks {

// Logs "Exception std::invalid_argument thrown: <text>" on "ExceptionLogger"
// and throws std::invalid_argument(text): how a loop refuses a set.
[[noreturn]] void refuse(const std::string& text);
// Refuses a set holding a NaN or an infinity.
void requireFinite(const std::vector<double>& values);
// Refuses a sample time that does not fit an int once truncated, and a
// negative one unless negativeAllowed.
void requireSampleTime(double sampleTime_ms, bool negativeAllowed);
// A stored sample time truncated toward zero and kept inside int (NaN is 0).
int truncatedSampleTime(double sampleTime_ms);

} // namespace LoopParameterChecks

// One WARN on "LocalLogger" at the start of each run of cycles whose input
// gives no finite value.
class CNonFiniteInputWarning
{
public:
    // True for a finite value; otherwise warns once per run and returns false.
    bool isUsable(double actualValue, const char* whatIsHeld);

private:
    bool m_inRun = false;
};

} // namespace Orx
