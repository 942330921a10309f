#include "zub/DateTime.h"

#include <chrono>
#include <climits>
#include <ostream>

#include "zub/Guard.h"
#include "zub/PeriodOfTime.h"

namespace Zub {

CMutex CDateTime::st_csTimeLibLock;

namespace {

int saturate(int64_t value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Second counts come from callers (C API time stamps) and may be anything;
// arithmetic on them saturates instead of overflowing.
int64_t add64(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

int64_t sub64(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? INT64_MAX : INT64_MIN;
    return r;
}

int64_t mul64(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

} // namespace

CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // Keep milliseconds in 0..999 so that ordering by (seconds, milliseconds)
    // stays right; whole seconds move into the seconds field.
    int64_t carry = millisecond / 1000;
    m_msecs = millisecond % 1000;
    if (m_msecs < 0) {
        m_msecs += 1000;
        --carry;
    }

    CGuard guard(st_csTimeLibLock);
    std::tm t = ts_current_localtime();
    // Saturated: year INT_MIN must not overflow; mktime then reports failure.
    t.tm_year = saturate(int64_t{year} - 1900);
    t.tm_mon = saturate(int64_t{month} - 1);
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Let the C library decide whether daylight saving applies on that date;
    // the flag of today would put a date of the other season an hour off.
    t.tm_isdst = -1;
    m_seconds = static_cast<int64_t>(std::mktime(&t)) + carry;
}

CDateTime::CDateTime(int64_t secondsSinceEpoch)
    : m_seconds(secondsSinceEpoch)
{
}

CDateTime CDateTime::currentDateTime()
{
    // The fine wall clock, as the schedulers use it: time() reads a coarse
    // copy that can still show the previous second for a moment after it.
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return CDateTime(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
}

CDateTime CDateTime::addDays(int days) const
{
    CDateTime result(*this);
    result.m_seconds = add64(m_seconds, int64_t{days} * 86400);
    return result;
}

CDateTime CDateTime::addSecs(int seconds) const
{
    CDateTime result(*this);
    result.m_seconds = add64(m_seconds, seconds);
    return result;
}

CDateTime CDateTime::addMSecs(int64_t milliseconds) const
{
    const int64_t wholeSeconds = milliseconds / 1000;
    const int rest = static_cast<int>(milliseconds - wholeSeconds * 1000);
    int t = m_msecs + rest;
    int64_t carry = 0;
    if (t > 999) {
        carry = 1;
        t -= 1000;
    } else if (t < 0) {
        carry = -1;
        t += 1000;
    }
    CDateTime result(*this);
    result.m_seconds = add64(add64(m_seconds, wholeSeconds), carry);
    result.m_msecs = t;
    return result;
}

CDateTime CDateTime::addPeriodOfTime(const CPeriodOfTime& period) const
{
    return addMSecs(static_cast<int64_t>(period.getMsecs()));
}

int CDateTime::compare(const CDateTime& other) const
{
    if (m_seconds != other.m_seconds)
        return m_seconds < other.m_seconds ? -1 : 1;
    if (m_msecs != other.m_msecs)
        return m_msecs < other.m_msecs ? -1 : 1;
    return 0;
}

int CDateTime::getSecsTo(const CDateTime& other) const
{
    return saturate(sub64(other.m_seconds, m_seconds));
}

int64_t CDateTime::getMsecsTo(const CDateTime& other) const
{
    return add64(mul64(sub64(other.m_seconds, m_seconds), 1000), other.m_msecs - m_msecs);
}

int CDateTime::getDaysTo(const CDateTime& other) const
{
    return saturate(sub64(other.m_seconds, m_seconds) / 86400);
}

int CDateTime::getYear() const
{
    return ts_localtime(m_seconds).tm_year + 1900;
}

int CDateTime::getMonth() const
{
    return ts_localtime(m_seconds).tm_mon + 1;
}

int CDateTime::getDay() const
{
    return ts_localtime(m_seconds).tm_mday;
}

int CDateTime::getHour() const
{
    return ts_localtime(m_seconds).tm_hour;
}

int CDateTime::getMinute() const
{
    return ts_localtime(m_seconds).tm_min;
}

int CDateTime::getSecond() const
{
    return ts_localtime(m_seconds).tm_sec;
}

std::tm CDateTime::c_timeinfo() const
{
    return ts_localtime(m_seconds);
}

std::string CDateTime::toString() const
{
    const std::tm t = ts_localtime(m_seconds);
    char buffer[64];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &t);
    return std::string(buffer, n);
}

std::tm CDateTime::ts_current_localtime()
{
    return ts_localtime(static_cast<int64_t>(std::time(nullptr)));
}

std::tm CDateTime::ts_localtime(int64_t seconds)
{
    std::tm result{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    CGuard guard(st_csTimeLibLock);
    // localtime_r, unlike localtime, need not look at TZ again; keep the
    // behaviour of following a changed time zone.
    tzset();
    if (localtime_r(&t, &result) == nullptr)
        result = std::tm{};
    return result;
}

bool operator==(const CDateTime& a, const CDateTime& b) { return a.compare(b) == 0; }
bool operator!=(const CDateTime& a, const CDateTime& b) { return a.compare(b) != 0; }
bool operator<(const CDateTime& a, const CDateTime& b) { return a.compare(b) < 0; }
bool operator<=(const CDateTime& a, const CDateTime& b) { return a.compare(b) <= 0; }
bool operator>(const CDateTime& a, const CDateTime& b) { return a.compare(b) > 0; }
bool operator>=(const CDateTime& a, const CDateTime& b) { return a.compare(b) >= 0; }

std::ostream& operator<<(std::ostream& os, const CDateTime& value)
{
    return os << value.toString();
}

} // namespace Zub
