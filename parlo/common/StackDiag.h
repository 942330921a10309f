// Diagnostics of the CANopen stack: the fixed trace mask, soft checks that
// log and go on, formatted log lines with the caller's source location, and
// the one way a failing call is reported.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace StackDiag {

// Bits of the optional trace lines; the mask is fixed.
enum eTraceBit : unsigned int {
    TRACE_FRAMES = 0x2,
    TRACE_SDO = 0x4,
    TRACE_NMT = 0x8,
    TRACE_SCAN = 0x40,
    TRACE_VCI2_OPEN = 0x200,
    TRACE_HW_ERRORS = 0x800,
    TRACE_THREADS = 0x2000,
    TRACE_LSS = 0x4000,
};
constexpr unsigned int TRACE_MASK = 0xA829;

constexpr bool isTraceBitSet(unsigned int bit) { return (TRACE_MASK & bit) != 0; }

// log4cplus levels the stack writes with.
enum eLevel : int { LEVEL_TRACE = 0, LEVEL_DEBUG = 10000, LEVEL_INFO = 20000, LEVEL_ERROR = 40000 };

// True when the diagnostics logger keeps lines of this level, so callers skip
// formatting what would be dropped.
PARLO_EXPORT bool isEnabled(int level);

// printf-style line at level, with the source location.
PARLO_EXPORT void log(int level, const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// "Assertion failed: <expression>" at TRACE with the source location.
PARLO_EXPORT void checkFailed(const char* expression, const char* file, int line, const char* function);

// "<what> <code> 0x<magnitude> - <text>" at ERROR, then the code on standard
// error. Returns code unchanged.
PARLO_EXPORT int reportError(const char* what, int code, const char* file, int line, const char* function);

} // namespace StackDiag
} // namespace Zub

// Soft check: logs the expression text when cond is false and evaluates to
// cond, so the caller decides how to stay within its data.
#define PARLO_CHECK(cond, text)                                                                     \
    ((cond) ? true : (::Zub::StackDiag::checkFailed((text), __FILE__, __LINE__, __func__), false))

#define PARLO_LOG(level, ...)                                                                       \
    do {                                                                                            \
        if (::Zub::StackDiag::isEnabled(level))                                                     \
            ::Zub::StackDiag::log((level), __FILE__, __LINE__, __func__, __VA_ARGS__);              \
    } while (0)

// Optional trace line, written only when its bit of the fixed mask is set.
#define PARLO_TRACE_IF(bit, ...)                                                                    \
    do {                                                                                            \
        if (::Zub::StackDiag::isTraceBitSet(bit))                                                   \
            PARLO_LOG(::Zub::StackDiag::LEVEL_TRACE, __VA_ARGS__);                                  \
    } while (0)

#define PARLO_REPORT_ERROR(what, code) ::Zub::StackDiag::reportError((what), (code), __FILE__, __LINE__, __func__)
