// A point in time (seconds since the epoch plus milliseconds), shown and
// entered as local time. Used for time stamps of the C APIs, scheduled
// dosing and elapsed-time measurement of the simulated axes.
#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

#include "zub/Mutex.h"
#include "zub/zub_export.h"

namespace Zub {

class CPeriodOfTime;

class ZUB_EXPORT CDateTime
{
public:
    CDateTime() = default;
    // Local date and time; month 1 to 12, year with century. Out-of-range
    // fields are normalised (month 13 is January of the next year, 1500 ms
    // are one second and 500 ms); whether daylight saving applies is decided
    // for the date given.
    CDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
    explicit CDateTime(int64_t secondsSinceEpoch);
    CDateTime(const CDateTime&) = default;
    CDateTime& operator=(const CDateTime&) = default;

    // Now, in whole seconds.
    static CDateTime currentDateTime();

    CDateTime addDays(int days) const;
    CDateTime addSecs(int seconds) const;
    CDateTime addMSecs(int64_t milliseconds) const;
    CDateTime addPeriodOfTime(const CPeriodOfTime& period) const;

    // <0, 0, >0 as this is earlier than, equal to or later than other.
    int compare(const CDateTime& other) const;
    // other - this; saturates at the 32-bit limits. Arithmetic on the
    // 64-bit second count saturates as well.
    int getSecsTo(const CDateTime& other) const;
    int64_t getMsecsTo(const CDateTime& other) const;
    // Whole days, truncated toward zero.
    int getDaysTo(const CDateTime& other) const;

    int getYear() const;
    int getMonth() const;
    int getDay() const;
    int getHour() const;
    int getMinute() const;
    int getSecond() const;
    int getMsec() const { return m_msecs; }

    int64_t c_time() const { return m_seconds; }
    std::tm c_timeinfo() const;
    // "%Y-%m-%d %H:%M:%S" in local time; milliseconds are not shown.
    std::string toString() const;

private:
    static std::tm ts_current_localtime();
    static std::tm ts_localtime(int64_t seconds);

    // The C library's time-zone state is process-wide; every local-time
    // conversion runs under this lock.
    static CMutex st_csTimeLibLock;

    int64_t m_seconds = 0;
    int m_msecs = 0;
};

ZUB_EXPORT bool operator==(const CDateTime& a, const CDateTime& b);
ZUB_EXPORT bool operator!=(const CDateTime& a, const CDateTime& b);
ZUB_EXPORT bool operator<(const CDateTime& a, const CDateTime& b);
ZUB_EXPORT bool operator<=(const CDateTime& a, const CDateTime& b);
ZUB_EXPORT bool operator>(const CDateTime& a, const CDateTime& b);
ZUB_EXPORT bool operator>=(const CDateTime& a, const CDateTime& b);
// Writes toString().
ZUB_EXPORT std::ostream& operator<<(std::ostream& os, const CDateTime& value);

} // namespace Zub
