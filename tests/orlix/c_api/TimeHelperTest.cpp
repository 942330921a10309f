// The time helpers of the bus C API, in a fixed time zone one hour east of
// UTC without daylight saving.
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnv.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

// Each test runs under its own TZ value. POSIX counts the offset westwards, so "UTC-1" means local
// time is UTC plus one hour. The C library may keep the zone it has read, so tzset has to follow
// every change of the variable.
class TimeHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_zone = std::make_unique<CScopedEnv>("TZ", "UTC-1");
        tzset();
    }

    void TearDown() override
    {
        // The override has to end first, because tzset reads whatever TZ holds at that moment.
        m_zone.reset();
        tzset();
    }

    // Seconds since the epoch of a UTC date-time.
    static std::int64_t utc(int year, int month, int day, int hour, int minute, int second)
    {
        // timegm takes the fields as UTC whatever TZ says, so the expected values do not depend on
        // the zone. It counts years from 1900 and months from 0: August 2022 is year 122, month 7.
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        return static_cast<std::int64_t>(timegm(&fields));
    }

    // The member types are those OXB_SplitTime writes through its pointers; the day has 16 bits,
    // unlike month and hour.
    struct CFields
    {
        uint16_t year = 0;
        uint8_t month = 0;
        uint16_t day = 0;
        uint8_t hour = 0;
        uint8_t minute = 0;
        uint8_t second = 0;

        std::string text() const
        {
            // Numbers are not padded, so the expected texts read "2022-1-1 0:0:0".
            return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day)
                   + " " + std::to_string(hour) + ":" + std::to_string(minute) + ":"
                   + std::to_string(second);
        }
    };

    static CFields split(uint32_t time)
    {
        CFields f;
        EXPECT_EQ(OXB_SplitTime(time, &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second), 0);
        return f;
    }

private:
    std::unique_ptr<CScopedEnv> m_zone;
};

TEST_F(TimeHelperTest, MakeTimeAndSplitTimeAreInverse)
{
    uint32_t time = 0;
    EXPECT_EQ(OXB_MakeTime(2022, 8, 31, 8, 37, 17, &time), 0);
    // The fields are local time: 8:37:17 in this zone is 7:37:17 UTC.
    EXPECT_EQ(time, static_cast<uint32_t>(utc(2022, 8, 31, 7, 37, 17)));
    EXPECT_EQ(split(time).text(), "2022-8-31 8:37:17");
}

TEST_F(TimeHelperTest, FieldsOutOfRangeAreNormalised)
{
    uint32_t time = 0;
    // Month 13 of 2021 carries over into January 2022.
    EXPECT_EQ(OXB_MakeTime(2021, 13, 1, 0, 0, 0, &time), 0);
    EXPECT_EQ(split(time).text(), "2022-1-1 0:0:0");
}

TEST_F(TimeHelperTest, TimeValuesAreTheLow32BitsWidenedWithoutSign)
{
    uint32_t time = 0;
    EXPECT_EQ(OXB_MakeTime(2107, 1, 1, 1, 0, 0, &time), 0);
    // The seconds up to 2107 are 4323283200, more than 32 bits hold. Both sides lose 2^32 and
    // become 28315904.
    EXPECT_EQ(time, static_cast<uint32_t>(utc(2107, 1, 1, 0, 0, 0)));

    EXPECT_EQ(split(0).text(), "1970-1-1 1:0:0");
    // 0xFFFFFFFF is in 2106, not one second before 1970.
    EXPECT_EQ(split(0xFFFFFFFFu).text(), "2106-2-7 7:28:15");
}

TEST_F(TimeHelperTest, CurrentTimeIsNow)
{
    // The fine wall clock, which the SDK reads: time() reads a coarse copy
    // that may still show the previous second just after it has passed.
    const auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = seconds();
    uint32_t now = 0;
    EXPECT_EQ(OXB_GetCurrentTime(&now), 0);
    const auto after = seconds();
    // Limits on both sides keep the test valid when a second ends between the readings.
    EXPECT_GE(now, static_cast<uint32_t>(before));
    EXPECT_LE(now, static_cast<uint32_t>(after));
}

TEST_F(TimeHelperTest, TimeTextByTheCopyRule)
{
    const uint32_t time = static_cast<uint32_t>(utc(2022, 8, 31, 7, 37, 17));
    std::vector<char> buffer(24, 'x');
    // The text has 19 characters, so a size of 19 takes all of them and leaves no room for a
    // terminator; the x behind them is untouched.
    EXPECT_EQ(OXB_TimeToStr(time, buffer.data(), 19), 0);
    EXPECT_EQ(std::string(buffer.data(), 20), "2022-08-31 08:37:17x");

    buffer.assign(24, 'x');
    EXPECT_EQ(OXB_TimeToStr(time, buffer.data(), 20), 0);
    // The length is given because the literal contains a zero character, at which it would
    // otherwise end.
    EXPECT_EQ(std::string(buffer.data(), 21), std::string("2022-08-31 08:37:17\0x", 21));

    buffer.assign(24, 'x');
    EXPECT_EQ(OXB_TimeToStr(time, buffer.data(), 4), 0);
    EXPECT_EQ(std::string(buffer.data(), 5), "2022x");
    EXPECT_EQ(OXB_TimeToStr(time, buffer.data(), 0), 0);
    // With size 0 nothing is written, so a null buffer is accepted.
    EXPECT_EQ(OXB_TimeToStr(time, nullptr, 0), 0);
}

TEST_F(TimeHelperTest, TraceTexts)
{
    CLogCapture log("CApiLogger");
    uint32_t time = 0;
    EXPECT_EQ(OXB_MakeTime(2022, 8, 31, 8, 37, 17, &time), 0);
    split(0);
    const std::vector<CLogRecord> records = log.records();
    // Two calls with two records each, in the order of the calls.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message, "OXB_MakeTime Y 2022 M 8D 31 H 8 m 37 s 17");
    EXPECT_EQ(records[1].message, "CDateTime 2022-08-31 08:37:17");
    EXPECT_EQ(records[2].message, "OXB_SplitTime Y 1970-01-01 01:00:00");
    EXPECT_EQ(records[3].message, "Results Y 1970 M 1D 1 H 1 m 0 s 0");
    for (const CLogRecord& record : records) {
        EXPECT_EQ(record.level, log4cplus::TRACE_LOG_LEVEL);
        EXPECT_EQ(record.file, "orlix/c_api/Orlix_Bus_API.cpp");
    }
    EXPECT_NE(records[0].function.find("OXB_MakeTime"), std::string::npos);
    EXPECT_NE(records[2].function.find("OXB_SplitTime"), std::string::npos);
}

} // namespace
} // namespace OrxTest
