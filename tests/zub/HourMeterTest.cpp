/*
 * Checks a file-backed byte store and a counter of operating seconds that saves its total through
 * such a store. The store tests work on files in a temporary folder and compare return codes and
 * the bytes on disk. Most counter tests use a fixture that opens a 12-byte file, shares the store
 * with the meter at a fixed offset and replaces the clock with a tick variable. A test moves that
 * variable, calls the meter, then compares the total or the stored bytes, so no real time has to
 * pass.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/filesystem.hpp>

#include "tests/support/TempDir.h"
#include "zub/FileStorage.h"
#include "zub/HourMeter.h"

namespace {

constexpr int64_t kSecond = 10000000;  // 100-ns ticks

// A missing path gives -2, distinct from the -5 of a folder, and the failed open must not leave a
// new file behind.
TEST(FileStorage, OpenOfAMissingPathCreatesNothing)
{
    OrxTest::CTempDir dir;
    Zub::CFileStorage store(16);
    EXPECT_EQ(store.open(dir.file("absent.bin")), -2);
    EXPECT_FALSE(boost::filesystem::exists(dir.file("absent.bin")));
    EXPECT_FALSE(store.isOpen());
}

TEST(FileStorage, AccessWithoutAnOpenFileFails)
{
    OrxTest::CTempDir dir;
    Zub::CFileStorage store(16);
    char buffer[4] = {};
    EXPECT_EQ(store.read(buffer, 4, 0), -5);
    EXPECT_EQ(store.write(buffer, 4, 0), -5);
    EXPECT_EQ(store.format(), -5);

    ASSERT_EQ(store.open(dir.write("s.bin", "abcd")), 0);
    store.close();
    EXPECT_EQ(store.read(buffer, 4, 0), -5);
    EXPECT_EQ(OrxTest::CTempDir::read(dir.file("s.bin")), "abcd");
}

// The constructor's size limits what format clears: 16 of the 20 bytes become NUL and the last
// four x stay.
TEST(FileStorage, FormatClearsItsSizeAndKeepsTheRest)
{
    OrxTest::CTempDir dir;
    const std::string path = dir.write("s.bin", std::string(20, 'x'));
    {
        Zub::CFileStorage store(16);
        ASSERT_EQ(store.open(path), 0);
        EXPECT_EQ(store.format(), 0);
    }
    EXPECT_EQ(OrxTest::CTempDir::read(path), std::string(16, '\0') + "xxxx");
}

TEST(FileStorage, RecordsRoundTripUnchanged)
{
    OrxTest::CTempDir dir;
    const std::string path = dir.write("s.bin", std::string(8, '-'));
    Zub::CFileStorage store(32);
    ASSERT_EQ(store.open(path), 0);
    // A text-mode stream may translate some of these bytes or take one as an end mark, and the NUL
    // would cut a C string. That is why the comparisons pass the length 5.
    const char record[] = {'\n', '\r', 0x1A, 0x00, '\xFF'};
    ASSERT_EQ(store.write(record, 5, 2), 0);
    ASSERT_EQ(store.write("Z", 1, 20), 0);  // beyond the end grows the file
    char back[5] = {};
    ASSERT_EQ(store.read(back, 5, 2), 0);
    EXPECT_EQ(std::string(back, 5), std::string(record, 5));
    store.close();
    const std::string content = OrxTest::CTempDir::read(path);
    ASSERT_EQ(content.size(), 21u);
    EXPECT_EQ(content.substr(0, 7), std::string("--") + std::string(record, 5));
    EXPECT_EQ(content[20], 'Z');
}

TEST(FileStorage, ShortReadIsReportedAndTheStoreStaysUsable)
{
    OrxTest::CTempDir dir;
    const std::string path = dir.write("s.bin", "abcdef");
    Zub::CFileStorage store(6);
    ASSERT_EQ(store.open(path), 0);
    char buffer[8] = {};
    // Only two bytes follow offset 4, so a request for four fails as a whole. The valid calls
    // below show that a failed read leaves no lasting error state.
    EXPECT_EQ(store.read(buffer, 4, 4), -5);
    EXPECT_EQ(store.read(buffer, 4, 100), -5);
    EXPECT_EQ(store.read(buffer, 4, 2), 0);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    EXPECT_EQ(store.write("XY", 2, 0), 0);
    // The file is read while the store is still open, so write must pass its bytes on without
    // waiting for close.
    EXPECT_EQ(OrxTest::CTempDir::read(path), "XYcdef");
}

TEST(FileStorage, SecondOpenIsRefusedAndTheFirstFileStaysUsable)
{
    OrxTest::CTempDir dir;
    const std::string first = dir.write("a.bin", "aaaa");
    const std::string second = dir.write("b.bin", "bbbb");
    Zub::CFileStorage store(4);
    ASSERT_EQ(store.open(first), 0);
    EXPECT_EQ(store.open(second), -5);
    char buffer[4] = {};
    ASSERT_EQ(store.read(buffer, 4, 0), 0);
    EXPECT_EQ(std::string(buffer, 4), "aaaa");
}

// The store is open here, so -22 comes from the argument checks and is not confused with the -5 of
// a closed store.
TEST(FileStorage, BadArgumentsAreRefused)
{
    OrxTest::CTempDir dir;
    Zub::CFileStorage store(4);
    ASSERT_EQ(store.open(dir.write("s.bin", "abcd")), 0);
    char buffer[4] = {};
    EXPECT_EQ(store.read(nullptr, 4, 0), -22);
    EXPECT_EQ(store.read(buffer, -1, 0), -22);
    EXPECT_EQ(store.read(buffer, 1, -1), -22);
    EXPECT_EQ(store.write(nullptr, 4, 0), -22);
    EXPECT_EQ(store.write(buffer, 4, -3), -22);
    EXPECT_EQ(OrxTest::CTempDir::read(dir.file("s.bin")), "abcd");
}

TEST(FileStorage, OpenOfAFolderFails)
{
    OrxTest::CTempDir dir;
    Zub::CFileStorage store(4);
    EXPECT_EQ(store.open(dir.path()), -5);
}

// Meters made here read m_now through a captured this pointer, so they must not outlive the
// fixture. m_dir is declared before m_store and is therefore destroyed after it.
class HourMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 0x55 filler makes a counter that was never written read as 0x55555555 instead of a
        // believable 0.
        m_path = m_dir.write("hours.bin", std::string(12, '\x55'));
        m_store = std::make_shared<Zub::CFileStorage>(12);
        ASSERT_EQ(m_store->open(m_path), 0);
    }

    std::unique_ptr<Zub::CHourMeter> makeMeter(int saveInterval)
    {
        // Counting starts from the value of m_now at construction, so a test must move the clock
        // after this call.
        auto meter = std::make_unique<Zub::CHourMeter>(saveInterval, [this] { return m_now; });
        meter->setStorage(m_store, kOffset);
        return meter;
    }

    // The four bytes at the counter's offset, least significant first.
    uint32_t stored() const
    {
        uint8_t b[4] = {};
        EXPECT_EQ(m_store->read(b, 4, kOffset), 0);
        // Each byte is widened before its shift; otherwise b[3] << 24 would be computed in signed
        // int and could overflow.
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }

    void store(uint32_t value)
    {
        const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        ASSERT_EQ(m_store->write(b, 4, kOffset), 0);
    }

    static constexpr int kOffset = 4;
    OrxTest::CTempDir m_dir;
    std::string m_path;
    std::shared_ptr<Zub::CFileStorage> m_store;
    int64_t m_now = 1000 * kSecond;
};

TEST_F(HourMeterTest, CountsWholeSecondsAndKeepsTheFraction)
{
    auto meter = makeMeter(3600);
    m_now += 6 * kSecond / 10;  // 0.6 s
    EXPECT_EQ(meter->operatingSeconds(), 0u);
    m_now += 6 * kSecond / 10;  // 1.2 s
    EXPECT_EQ(meter->operatingSeconds(), 1u);
    m_now += 9 * kSecond / 10;  // 2.1 s: the 0.2 s left over is not lost
    EXPECT_EQ(meter->operatingSeconds(), 2u);

    // Updates every 1.9 s for 190 s count 190 s, not one second per update.
    auto steady = makeMeter(3600);
    for (int i = 0; i < 100; ++i) {
        m_now += 19 * kSecond / 10;
        steady->update();
    }
    EXPECT_EQ(steady->operatingSeconds(), 190u);
}

TEST_F(HourMeterTest, SaveIntervalMinusOneSavesEveryCountedSecond)
{
    auto meter = makeMeter(-1);
    for (uint32_t s = 1; s <= 5; ++s) {
        m_now += kSecond;
        meter->update();
        EXPECT_EQ(stored(), s);
    }
    // Nothing counted, nothing written.
    store(0xABCDu);
    // The marker 0xABCD differs from the total of 5, so a write by the meter would show. Half a
    // second completes no new second.
    m_now += kSecond / 2;
    meter->update();
    EXPECT_EQ(stored(), 0xABCDu);
}

// Saves fall at 60, 120 and 180 s. The total in memory runs on to 185, so the store may lag behind
// it between saves.
TEST_F(HourMeterTest, SaveIntervalSixtyWritesAboutOnceAMinute)
{
    auto meter = makeMeter(60);
    store(0);
    int writes = 0;
    uint32_t last = stored();
    for (int s = 1; s <= 185; ++s) {
        m_now += kSecond;
        meter->update();
        const uint32_t now = stored();
        if (now != last) {
            ++writes;
            EXPECT_EQ(now, uint32_t(s)) << "written at second " << s;
            EXPECT_EQ(s % 60, 0);
            last = now;
        }
    }
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(meter->operatingSeconds(), 185u);
}

// The last update is at 1010 s with a total of 10. Going back to 910 s and forward to 1009 s stays
// behind that mark and adds nothing; 1011 s is one second past it and gives 11. If the mark
// followed the clock back, the way forward would be counted twice.
TEST_F(HourMeterTest, ClockSetBackCountsNothingUntilItPassesTheLastUpdate)
{
    auto meter = makeMeter(-1);
    m_now += 10 * kSecond;
    EXPECT_EQ(meter->operatingSeconds(), 10u);
    m_now -= 100 * kSecond;
    EXPECT_EQ(meter->operatingSeconds(), 10u);
    m_now += 99 * kSecond;
    EXPECT_EQ(meter->operatingSeconds(), 10u);
    m_now += 2 * kSecond;
    EXPECT_EQ(meter->operatingSeconds(), 11u);
}

TEST_F(HourMeterTest, LoadTakesTheStoredTotal)
{
    store(0x01020304u);
    auto meter = makeMeter(-1);
    EXPECT_EQ(meter->load(), 0);
    EXPECT_EQ(meter->operatingSeconds(), 0x01020304u);
    m_now += 3 * kSecond;
    EXPECT_EQ(meter->operatingSeconds(), 0x01020307u);
    // No update() was called: asking for the total counts the elapsed time and also saves it when
    // due.
    EXPECT_EQ(stored(), 0x01020307u);
    const std::string bytes = OrxTest::CTempDir::read(m_path).substr(kOffset, 4);
    EXPECT_EQ(bytes, std::string("\x07\x03\x02\x01", 4));
}

TEST_F(HourMeterTest, TotalWrapsAtThirtyTwoBits)
{
    store(0xFFFFFFFFu);
    auto meter = makeMeter(-1);
    ASSERT_EQ(meter->load(), 0);
    m_now += 2 * kSecond;
    EXPECT_EQ(meter->operatingSeconds(), 1u);
}

TEST_F(HourMeterTest, FailedLoadKeepsTheTotal)
{
    auto meter = makeMeter(-1);
    m_now += 7 * kSecond;
    meter->update();
    // A store too short to hold the counter.
    auto shortStore = std::make_shared<Zub::CFileStorage>(2);
    ASSERT_EQ(shortStore->open(m_dir.write("short.bin", "\x01\x02")), 0);
    meter->setStorage(shortStore, 0);
    EXPECT_EQ(meter->load(), -5);
    EXPECT_EQ(meter->operatingSeconds(), 7u);

    Zub::CHourMeter noStore(-1, [this] { return m_now; });
    EXPECT_EQ(noStore.load(), -5);
    EXPECT_EQ(noStore.reset(), -5);
}

// Reset writes its zero at once, without waiting for the interval. The save at 60 s after
// construction then stores 30, the 29 + 1 seconds counted since the reset.
TEST_F(HourMeterTest, ResetClearsObjectAndStore)
{
    auto meter = makeMeter(60);
    m_now += 30 * kSecond;
    EXPECT_EQ(meter->operatingSeconds(), 30u);
    EXPECT_EQ(meter->reset(), 0);
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(meter->operatingSeconds(), 0u);
    // The save time stays: the next save is 60 s after construction.
    m_now += 29 * kSecond;
    meter->update();
    EXPECT_EQ(stored(), 0u);
    m_now += kSecond;
    meter->update();
    EXPECT_EQ(stored(), 30u);
}

TEST_F(HourMeterTest, StoreIsSharedAndOutlivesTheMeter)
{
    {
        auto meter = makeMeter(-1);
        m_now += 5 * kSecond;
        meter->update();
    }
    EXPECT_EQ(m_store.use_count(), 1);
    EXPECT_EQ(stored(), 5u);
}

TEST(HourMeter, SystemClockStartsAtZero)
{
    const int64_t before = Zub::CHourMeter::systemTicks();
    Zub::CHourMeter meter(-1);
    EXPECT_EQ(meter.operatingSeconds(), 0u);
    EXPECT_GE(Zub::CHourMeter::systemTicks(), before);
    // 100-ns ticks since 1970: more than 2020 worth of seconds.
    EXPECT_GT(before / kSecond, int64_t{1577836800});
}

} // namespace
