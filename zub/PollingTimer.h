// Millisecond deadline tested by polling, and the system's monotonic
// millisecond clock (getMilliSec). No thread, no callback.
#pragma once

#include "zub/zub_export.h"

#include <cstdint>

namespace Zub {

class ZUB_EXPORT CPollingTimer
{
public:
    // Expires period ms from now.
    explicit CPollingTimer(unsigned int period);
    // Period 0, already expired.
    CPollingTimer();

    // Milliseconds since the first call in the process; monotonic, 64 bits.
    static std::uint64_t getMilliSec();
    // Milliseconds since timeStamp (0 for a time stamp in the future).
    static std::uint64_t getExpiredTime(std::uint64_t timeStamp);

    bool isExpired() const;
    // Milliseconds left until expiry, 0 once expired.
    std::uint64_t msecsToExpiration() const;
    // Milliseconds since the last restart (0 before a restart point in the future).
    std::uint64_t elapsed() const;

    // Expires one period from now.
    void restart();
    // Expires one period after timeStamp.
    void restartFrom(std::uint64_t timeStamp);
    // Changes the period only; the expiration stays.
    void setPeriod(unsigned int period);
    void setTimeStamp(unsigned int period);
    void setTimeStamp(std::uint64_t timeStamp, unsigned int period);

    unsigned int period() const { return m_period; }
    std::uint64_t getExpirationTime() const { return m_expirationTime; }

private:
    std::uint64_t m_expirationTime;
    std::uint32_t m_period;
};

} // namespace Zub
