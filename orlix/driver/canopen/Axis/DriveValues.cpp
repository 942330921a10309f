/*
 * Guards the step from computed doubles and stack results to what a drive driver may use. The
 * conversions cut the fraction first, then test the range and throw through refuse(), so no cast
 * sees a number its target type can't hold.
 */
#include "orlix/driver/canopen/Axis/DriveValues_p.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"

#include <cmath>
#include <limits>

namespace Orx {
namespace DriveValues {

const char* const PROFILE_POSITION_MISSING = "Profile position mode not available yet or not initialized.";
const char* const PROFILE_VELOCITY_MISSING = "Profile velocity mode not available yet or not initialized.";
const char* const HOMING_MISSING = "Homing mode not available yet or not initialized.";
const char* const OPERATION_MODE_MISSING = "Operation mode not available yet or not initialized.";

namespace {

// Reports the caller's own number beside the limits, not the converted one, so the message matches
// what was passed in.
[[noreturn]] void refuse(double minimum, double given, double maximum, const std::string& what)
{
    throwLoggedRange<COutOfRangeException>("COutOfRangeException", minimum, given, maximum,
                                           what + " does not fit the drive's 32-bit value.");
}

} // namespace

std::int32_t toInt32(double value, double given, const std::string& what)
{
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    const double cut = std::trunc(value);
    // Written as a negated test because comparisons with NaN are false, so NaN is refused along
    // with infinities. 2147483647.9 is cut to the maximum and passes.
    if (!(cut >= low && cut <= high))
        refuse(low, given, high, what);
    return static_cast<std::int32_t>(cut);
}

std::uint32_t toUInt32(double value, double given, const std::string& what)
{
    constexpr double high = std::numeric_limits<std::uint32_t>::max();
    const double cut = std::trunc(value);
    // -0.5 is cut to zero and passes; -1.0 is refused.
    if (!(cut >= 0.0 && cut <= high))
        refuse(0.0, given, high, what);
    return static_cast<std::uint32_t>(cut);
}

double nearest(double value)
{
    // Halves go upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2, unlike std::round.
    return std::floor(value + 0.5);
}

void check(int result)
{
    // Zero and positive results count as success.
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}

void requireMode(const void* pointer, const char* text)
{
    if (pointer == nullptr)
        throwLogged<CNullPointerException>("Orx::CNullPointerException", text);
}

} // namespace DriveValues
} // namespace Orx
