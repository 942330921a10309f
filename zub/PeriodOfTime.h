// A duration in milliseconds: the repeat interval of scheduled dosing entries
// and the step added to a Zub::CDateTime.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "zub/zub_export.h"

namespace Zub {

class ZUB_EXPORT CPeriodOfTime
{
public:
    // ((((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds,
    // computed in 64 bits.
    explicit CPeriodOfTime(int days = 0, int hours = 0, int minutes = 0, int seconds = 0, int milliseconds = 0);
    CPeriodOfTime(const CPeriodOfTime&) = default;
    CPeriodOfTime(CPeriodOfTime&&) = default;
    CPeriodOfTime& operator=(const CPeriodOfTime&) = default;
    CPeriodOfTime& operator=(CPeriodOfTime&&) = default;

    // The argument is taken as an unsigned 32-bit count (-1 is 4294967295 ms).
    static CPeriodOfTime fromMSecs(int milliseconds);
    static CPeriodOfTime fromSeconds(int seconds);

    uint64_t getMsecs() const { return m_msecs; }
    // "D HH:MM:SS:mmm"
    std::string toString() const;

private:
    uint64_t m_msecs = 0;
};

// Writes the plain millisecond count.
ZUB_EXPORT std::ostream& operator<<(std::ostream& os, const CPeriodOfTime& period);

} // namespace Zub
