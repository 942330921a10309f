// Throw sites of the LED array plug-in: each refusal is first written to
// "ExceptionLogger" at ERROR, in the forms the plug-in's log readers know.
#pragma once

#include "orlix/common/LoggedThrow.h"

#include <string>

namespace Orx {
namespace LedArray {

// "Exception COutOfRangeExceptionthrown - value <value> out of range
// [<minimum> - <maximum>] - <text>" (no blank before "thrown"), then
// COutOfRangeException(minimum, value, maximum, text).
[[noreturn]] void throwOutOfRange(double minimum, double value, double maximum, const std::string& text);

// "Exception <className> thrown: <what>", then the exception itself.
template <class Exception> [[noreturn]] void throwLogged(const char* className, const Exception& exception)
{
    logThrow(className, exception.what());
    throw exception;
}

} // namespace LedArray
} // namespace Orx
