/*
 * Checks the date-time value type and the millisecond period type against results worked out by
 * hand. The date tests share a fixture that pins the TZ variable to UTC before each test, and a
 * test that needs another zone switches it part-way: the field getters and toString give local
 * time, while c_time counts seconds from 1970 in UTC. Several tests run a table of inputs and
 * expected values that covers carries, negative amounts, counts beyond 32 bits and saturation. The
 * period tests need no fixture, since a length of time has no zone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "zub/DateTime.h"
#include "zub/PeriodOfTime.h"

namespace {

// Central European time with its daylight-saving rule, written as a POSIX
// rule so that no time-zone database is needed.
const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class DateTimeTest : public ::testing::Test
{
protected:
    // Swaps the TZ setting and makes the C library read it again. The old guard is dropped first
    // because a plain assignment would build the new guard before destroying the old one; the old
    // destructor would then run last and could put the earlier value back over the new one.
    void useZone(const char* zone)
    {
        m_tz.reset();
        m_tz = std::make_unique<OrxTest::CScopedEnv>("TZ", std::string(zone));
        tzset();
    }
    void SetUp() override { useZone("UTC0"); }
    void TearDown() override
    {
        // The guard goes before tzset, so that the C library picks up the environment as it stands
        // without this test's zone.
        m_tz.reset();
        tzset();
    }

    std::unique_ptr<OrxTest::CScopedEnv> m_tz;
};

// The milliseconds go through addMSecs, so a count outside 0 to 999 would carry into the seconds;
// the callers here pass counts already in that range.
Zub::CDateTime at(int64_t seconds, int msecs)
{
    return Zub::CDateTime(seconds).addMSecs(msecs);
}

TEST_F(DateTimeTest, SevenPartConstructorInUtc)
{
    const Zub::CDateTime t(2022, 8, 31, 8, 28, 35, 250);
    EXPECT_EQ(t.c_time(), 1661934515);
    EXPECT_EQ(t.toString(), "2022-08-31 08:28:35");
    EXPECT_EQ(t.getMsec(), 250);
    EXPECT_EQ(t.getYear(), 2022);
    EXPECT_EQ(t.getMonth(), 8);
    EXPECT_EQ(t.getDay(), 31);
    EXPECT_EQ(t.getHour(), 8);
    EXPECT_EQ(t.getMinute(), 28);
    EXPECT_EQ(t.getSecond(), 35);
    const std::tm info = t.c_timeinfo();
    EXPECT_EQ(info.tm_wday, 3);  // a Wednesday
    EXPECT_EQ(info.tm_yday, 242);
}

TEST_F(DateTimeTest, DatesOfBothSeasonsShowAsGivenWhateverTheSeasonToday)
{
    useZone(kCentralEurope);
    const struct { int month; int day; int64_t utcSeconds; int offsetHours; } cases[] = {
        {8, 31, 1661934515, 2},  // summer time
        {1, 15, 1642235315, 1},  // standard time
        {12, 24, 1671870515, 1},
        {6, 1, 1654072115, 2},
    };
    for (const auto& c : cases) {
        const Zub::CDateTime t(2022, c.month, c.day, 8, 28, 35, 0);
        // utcSeconds is the same clock reading taken as UTC. A zone ahead of UTC reaches that
        // reading earlier, so the offset is subtracted: for 31 August, 1661934515 - 2 * 3600 =
        // 1661927315.
        EXPECT_EQ(t.c_time(), c.utcSeconds - c.offsetHours * 3600) << c.month << "/" << c.day;
        EXPECT_EQ(t.getHour(), 8) << c.month << "/" << c.day;
        EXPECT_EQ(t.getDay(), c.day);
        EXPECT_EQ(t.getMonth(), c.month);
    }
    EXPECT_EQ(Zub::CDateTime(2022, 1, 15, 8, 28, 35, 0).toString(), "2022-01-15 08:28:35");
    EXPECT_EQ(Zub::CDateTime(2022, 8, 31, 8, 28, 35, 0).toString(), "2022-08-31 08:28:35");
}

TEST_F(DateTimeTest, ConversionsFollowAChangedTimeZone)
{
    // One object is read before and after the zone change. It holds an instant, and its local
    // fields must be worked out at each call: 08:28 in UTC becomes 10:28 in summer time, two hours
    // ahead.
    const Zub::CDateTime t(int64_t{1661934515});
    EXPECT_EQ(t.getHour(), 8);
    useZone(kCentralEurope);
    EXPECT_EQ(t.getHour(), 10);
    EXPECT_EQ(t.toString(), "2022-08-31 10:28:35");
}

TEST_F(DateTimeTest, OutOfRangeFieldsAreNormalised)
{
    // Excess carries upwards and a shortage borrows: month 13 of 2021 is January 2022, 29 February
    // 2022 is 1 March, and -1 ms steps back across the year to 23:59:59 with 999 ms left.
    const struct { int y, mo, d, h, mi, s, ms; const char* text; int msec; } cases[] = {
        {2021, 13, 1, 0, 0, 0, 0, "2022-01-01 00:00:00", 0},
        {2022, 2, 29, 12, 0, 0, 0, "2022-03-01 12:00:00", 0},
        {2022, 1, 1, 24, 0, 0, 0, "2022-01-02 00:00:00", 0},
        {2022, 1, 1, 0, 0, 60, 0, "2022-01-01 00:01:00", 0},
        {2022, 1, 1, 0, 0, 0, 1500, "2022-01-01 00:00:01", 500},
        {2022, 1, 1, 0, 0, 0, -1, "2021-12-31 23:59:59", 999},
    };
    for (const auto& c : cases) {
        const Zub::CDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        EXPECT_EQ(t.toString(), c.text);
        EXPECT_EQ(t.getMsec(), c.msec) << c.text;
    }
}

TEST_F(DateTimeTest, CurrentDateTimeHasWholeSeconds)
{
    // The fine wall clock, which currentDateTime reads: time() reads a
    // coarse copy that may still show the previous second just after it.
    const auto seconds = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    // Reading the clock on both sides brackets the call, so the test holds even when a second ends
    // in between.
    const int64_t before = seconds();
    const Zub::CDateTime now = Zub::CDateTime::currentDateTime();
    const int64_t after = seconds();
    EXPECT_EQ(now.getMsec(), 0);
    EXPECT_GE(now.c_time(), before);
    EXPECT_LE(now.c_time(), after);
}

TEST_F(DateTimeTest, AddMSecsCarriesIntoSeconds)
{
    // The millisecond part must stay within 0 to 999 for negative sums too, so the seconds round
    // down: 0 s - 1001 ms is -2 s + 999 ms, and 10.200 s - 500 ms is 9 s + 700 ms.
    const struct { int64_t sec; int ms; int64_t add; int64_t sec2; int ms2; } cases[] = {
        {10, 600, 1500, 12, 100},
        {10, 200, -500, 9, 700},
        {10, 0, -2000, 8, 0},
        {10, 999, 1, 11, 0},
        {10, 0, -1, 9, 999},
        {10, 500, 0, 10, 500},
        {0, 0, 5000000000123LL, 5000000000, 123},  // beyond 32 bits
        {0, 0, -1001, -2, 999},
    };
    for (const auto& c : cases) {
        const Zub::CDateTime r = at(c.sec, c.ms).addMSecs(c.add);
        EXPECT_EQ(r.c_time(), c.sec2) << c.sec << "s " << c.ms << "ms + " << c.add;
        EXPECT_EQ(r.getMsec(), c.ms2) << c.sec << "s " << c.ms << "ms + " << c.add;
    }
}

TEST_F(DateTimeTest, AddDaysSecsAndPeriods)
{
    const Zub::CDateTime base(int64_t{1000});
    EXPECT_EQ(base.addSecs(-1000).c_time(), 0);
    EXPECT_EQ(base.addDays(1).c_time(), 1000 + 86400);
    EXPECT_EQ(base.addDays(-1).c_time(), 1000 - 86400);
    // 30000 days overflow a 32-bit second count.
    EXPECT_EQ(base.addDays(30000).c_time(), 1000 + int64_t{30000} * 86400);
    // The period is 1 day, 1 second and 500 ms. 600 + 500 ms gives 1100 ms, so one more second is
    // carried and 100 ms remain, hence the 2 below.
    const Zub::CDateTime p = at(10, 600).addPeriodOfTime(Zub::CPeriodOfTime(1, 0, 0, 1, 500));
    EXPECT_EQ(p.c_time(), 10 + 86400 + 2);
    EXPECT_EQ(p.getMsec(), 100);
    // The original value is unchanged.
    EXPECT_EQ(base.c_time(), 1000);
}

TEST_F(DateTimeTest, CompareAndOperatorsAgree)
{
    const struct { Zub::CDateTime a; Zub::CDateTime b; int sign; } cases[] = {
        {at(10, 100), at(10, 200), -1},
        {at(10, 200), at(10, 100), 1},
        {at(10, 100), at(10, 100), 0},
        {at(9, 999), at(10, 0), -1},
        {at(0, 0), at(3000000000LL, 0), -1},  // more than 2^31 apart
        {at(3000000000LL, 0), at(0, 0), 1},
        {at(-3000000000LL, 0), at(0, 0), -1},
    };
    for (const auto& c : cases) {
        const int cmp = c.a.compare(c.b);
        // Only the sign of compare is relied on, so it is reduced to -1, 0 or 1. The pairs
        // 3000000000 s apart would expose a difference cut to 32 bits, which would come out with
        // the wrong sign.
        const int sign = (cmp > 0) - (cmp < 0);
        EXPECT_EQ(sign, c.sign) << c.a.c_time() << " vs " << c.b.c_time();
        EXPECT_EQ(c.a == c.b, c.sign == 0);
        EXPECT_EQ(c.a != c.b, c.sign != 0);
        EXPECT_EQ(c.a < c.b, c.sign < 0);
        EXPECT_EQ(c.a <= c.b, c.sign <= 0);
        EXPECT_EQ(c.a > c.b, c.sign > 0);
        EXPECT_EQ(c.a >= c.b, c.sign >= 0);
    }
}

TEST_F(DateTimeTest, Differences)
{
    EXPECT_EQ(at(10, 900).getMsecsTo(at(12, 100)), 1200);
    EXPECT_EQ(at(12, 100).getMsecsTo(at(10, 900)), -1200);
    // Only the whole seconds are subtracted, 12 - 10 = 2, although the two times lie just 1.2 s
    // apart.
    EXPECT_EQ(at(10, 900).getSecsTo(at(12, 100)), 2);
    const Zub::CDateTime start(int64_t{200000});
    // Part days are cut towards zero: -1.5 days counts as -1, not -2, and one second short of a
    // day counts as 0.
    EXPECT_EQ(start.getDaysTo(start.addSecs(-(86400 + 43200))), -1);
    EXPECT_EQ(start.getDaysTo(start.addSecs(86400 + 43200)), 1);
    EXPECT_EQ(start.getDaysTo(start.addSecs(86399)), 0);
    // Beyond 32 bits of seconds: milliseconds stay exact, seconds saturate.
    EXPECT_EQ(at(0, 0).getMsecsTo(at(3000000000LL, 5)), 3000000000005LL);
    EXPECT_EQ(at(0, 0).getSecsTo(at(3000000000LL, 0)), INT_MAX);
    EXPECT_EQ(at(3000000000LL, 0).getSecsTo(at(0, 0)), INT_MIN);
    EXPECT_EQ(at(0, 0).getDaysTo(at(3000000000LL, 0)), 34722);
}

TEST_F(DateTimeTest, ExtremeValuesSaturateInsteadOfOverflowing)
{
    // Garbage from a caller must give some value, never undefined arithmetic
    // (the sanitizers stop the test on an overflow).
    const Zub::CDateTime low(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN);
    const Zub::CDateTime high(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    EXPECT_GE(low.getMsec(), 0);
    EXPECT_LE(high.getMsec(), 999);
    EXPECT_FALSE(high.toString().empty());

    // From here the second count itself sits at the ends of the 64-bit range, so a step outwards
    // must stay at the limit. The distance between the two ends does not fit 64 bits either, and
    // the differences clamp to the limits of their result types.
    const Zub::CDateTime top(INT64_MAX);
    const Zub::CDateTime bottom(INT64_MIN);
    EXPECT_EQ(top.addSecs(1).c_time(), INT64_MAX);
    EXPECT_EQ(top.addDays(INT_MAX).c_time(), INT64_MAX);
    EXPECT_EQ(top.addMSecs(INT64_MAX).c_time(), INT64_MAX);
    EXPECT_EQ(bottom.addSecs(-1).c_time(), INT64_MIN);
    EXPECT_EQ(bottom.addMSecs(INT64_MIN).c_time(), INT64_MIN);
    EXPECT_EQ(bottom.getSecsTo(top), INT_MAX);
    EXPECT_EQ(top.getDaysTo(bottom), INT_MIN);
    EXPECT_EQ(bottom.getMsecsTo(top), INT64_MAX);
    EXPECT_EQ(top.getMsecsTo(bottom), INT64_MIN);
    EXPECT_LT(bottom, top);
    // The local-time getters of a time beyond the C library's range do not fail.
    EXPECT_NO_THROW((void)top.getYear());
    EXPECT_FALSE(top.toString().empty());
}

TEST_F(DateTimeTest, StreamsItsText)
{
    std::ostringstream os;
    os << Zub::CDateTime(2022, 8, 31, 8, 28, 35, 250);
    EXPECT_EQ(os.str(), "2022-08-31 08:28:35");
}

TEST_F(DateTimeTest, ConcurrentConversionsGiveEachThreadItsOwnResult)
{
    // Each thread converts its own distinct times; a shared, unguarded result
    // buffer would hand threads each other's fields.
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock; they are read after
    // the joins.
    std::vector<int> mismatches(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i, &mismatches] {
            for (int n = 0; n < 2000; ++n) {
                // The hour changes on every pass and the year, month and day differ per thread, so
                // fields from another thread's conversion show up as a mismatch. Thread 2 starts
                // at hour 10 on 3 March 2022.
                const int hour = (i * 5 + n) % 24;
                const Zub::CDateTime t(2020 + i, 1 + i, 1 + i, hour, i, i, 0);
                if (t.getHour() != hour || t.getYear() != 2020 + i || t.getDay() != 1 + i)
                    ++mismatches[i];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mismatches[i], 0) << "thread " << i;
}

TEST(PeriodOfTime, ConstructionAndText)
{
    const Zub::CPeriodOfTime p(1, 2, 3, 4, 5);
    // 86400000 + 7200000 + 180000 + 4000 + 5 = 93784005 ms.
    EXPECT_EQ(p.getMsecs(), 93784005u);
    EXPECT_EQ(p.toString(), "1 02:03:04:005");
    EXPECT_EQ(Zub::CPeriodOfTime(60, 0, 0, 0, 0).getMsecs(), 5184000000ull);
    EXPECT_EQ(Zub::CPeriodOfTime(60, 0, 0, 0, 0).toString(), "60 00:00:00:000");
    EXPECT_EQ(Zub::CPeriodOfTime().toString(), "0 00:00:00:000");
    EXPECT_EQ(Zub::CPeriodOfTime(0, 23, 59, 59, 999).toString(), "0 23:59:59:999");
    // Each part may exceed its usual range, as the text is made from the total: 25 h, 61 min, 61 s
    // and 1001 ms add up to 1 day 02:02:02:001.
    EXPECT_EQ(Zub::CPeriodOfTime(0, 25, 61, 61, 1001).toString(), "1 02:02:02:001");
    EXPECT_EQ(Zub::CPeriodOfTime(3000000, 0, 0, 0, 0).toString(), "3000000 00:00:00:000");
}

TEST(PeriodOfTime, FromSecondsAndMSecs)
{
    // 3000000 s is 3000000000 ms, more than a signed 32-bit product can hold.
    EXPECT_EQ(Zub::CPeriodOfTime::fromSeconds(3000000).getMsecs(), 3000000000ull);
    // A negative count wraps as an unsigned 32-bit number, to 2^32 - 1, and not to the 64-bit
    // maximum.
    EXPECT_EQ(Zub::CPeriodOfTime::fromMSecs(-1).getMsecs(), 4294967295ull);
    EXPECT_EQ(Zub::CPeriodOfTime::fromMSecs(1500).getMsecs(), 1500u);
}

TEST(PeriodOfTime, CopyAndStream)
{
    Zub::CPeriodOfTime a = Zub::CPeriodOfTime::fromMSecs(1500);
    Zub::CPeriodOfTime b;
    b = a;
    Zub::CPeriodOfTime c;
    c = std::move(a);
    std::ostringstream os;
    // The stream operator writes the plain millisecond count, unlike toString with its days and
    // clock fields.
    os << b << ' ' << c;
    EXPECT_EQ(os.str(), "1500 1500");
}

} // namespace
