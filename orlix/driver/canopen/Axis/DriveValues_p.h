// Checks of the values a CANopen driver hands to its drive: a converted
// value that is not a number or does not fit the drive's 32-bit object is
// refused with COutOfRangeException (logged first) before anything is sent,
// and a negative stack result becomes CDeviceAccessException.
// Internal to the library.
#pragma once

#include <cstdint>
#include <string>

namespace Orx {

class IDeviceInterface;

namespace DriveValues {

// value is the device value, given the caller's value (for the message).
std::int32_t toInt32(double value, double given, const std::string& what);
std::uint32_t toUInt32(double value, double given, const std::string& what);
// floor(x + 0.5): positions and velocities.
double nearest(double value);

// Throws CDeviceAccessException for a negative stack result.
void check(int result);
// "Exception Orx::CNullPointerException thrown: <text>", then the exception,
// when pointer is null.
void requireMode(const void* pointer, const char* text);

extern const char* const PROFILE_POSITION_MISSING;
extern const char* const PROFILE_VELOCITY_MISSING;
extern const char* const HOMING_MISSING;
extern const char* const OPERATION_MODE_MISSING;

} // namespace DriveValues
} // namespace Orx
