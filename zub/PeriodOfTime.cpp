/*
 * Packs a duration into one unsigned 64-bit millisecond count, which toString() splits into days
 * and clock fields while the stream operator writes it bare.
 */
#include "zub/PeriodOfTime.h"

#include <cinttypes>
#include <cstdio>
#include <ostream>

namespace Zub {

CPeriodOfTime::CPeriodOfTime(int days, int hours, int minutes, int seconds, int milliseconds)
{
    // Widening days first keeps the chain in 64 bits: 25 days is 2160000000 ms, too much for an
    // int. A negative total wraps modulo 2^64 when stored.
    const int64_t total =
        (((int64_t{days} * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
    m_msecs = static_cast<uint64_t>(total);
}

CPeriodOfTime CPeriodOfTime::fromMSecs(int milliseconds)
{
    CPeriodOfTime period;
    period.m_msecs = static_cast<uint32_t>(milliseconds);
    return period;
}

CPeriodOfTime CPeriodOfTime::fromSeconds(int seconds)
{
    CPeriodOfTime period;
    period.m_msecs = static_cast<uint64_t>(int64_t{seconds} * 1000);
    return period;
}

std::string CPeriodOfTime::toString() const
{
    // Each remainder feeds the next smaller unit: 90061001 ms gives "1 01:01:01:001". Days are not
    // capped.
    uint64_t rest = m_msecs;
    const uint64_t days = rest / 86400000u;
    rest %= 86400000u;
    const unsigned hours = static_cast<unsigned>(rest / 3600000u);
    rest %= 3600000u;
    const unsigned minutes = static_cast<unsigned>(rest / 60000u);
    rest %= 60000u;
    const unsigned seconds = static_cast<unsigned>(rest / 1000u);
    const unsigned msecs = static_cast<unsigned>(rest % 1000u);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%" PRIu64 " %02u:%02u:%02u:%03u", days, hours, minutes, seconds, msecs);
    return buffer;
}

std::ostream& operator<<(std::ostream& os, const CPeriodOfTime& period)
{
    return os << period.getMsecs();
}

} // namespace Zub
