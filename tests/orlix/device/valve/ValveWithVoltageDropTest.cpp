// The valve with voltage drop on a recording fake output device: the high
// voltage on while switching, lowered by the timer or at once for the
// switch-off position, a failed lowering retried, configuration.
#include "orlix/device/valve/ValveWithVoltageDrop.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/device/valve/ValveTestSupport.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace OrxTest;
namespace pt = boost::property_tree;

namespace {

// Upper bound for waits on the timer's writes. It is far above the intervals of the tests that
// wait, so a loaded machine does not make them fail.
constexpr auto kGenerous = std::chrono::seconds(20);

// Each test builds a valve that finds m_outputs through the name DO, switches it, and compares the
// journal of that device. An entry reads "DO writeOutputs mask value" in decimal, and "DO failed
// writeOutputs" when the write was made to fail. The lowering is written by a timer, so tests wait
// for its entry before they compare the whole journal. The valve is a local of the test and
// therefore goes before the output device, which is a member here.
class ValveWithVoltageDropTest : public CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        CEnvironmentTestBase::SetUp();
        m_outputs.setBus(fakeBus(true));
    }

    // Patterns 1, 2 and 4; position 0 is the switch-off position.
    std::unique_ptr<Orx::CValveWithVoltageDrop> valve(const std::string& keys,
                                                      unsigned int lowerageMs = 50)
    {
        // The three patterns take the bits 1, 2 and 4. With the high voltage on output 3, bit
        // value 8, the mask of a write is 1 + 2 + 4 + 8 = 15. The caller's keys are appended last
        // and must at least say which output carries the high voltage, otherwise setProperties
        // throws.
        auto valve = std::make_unique<Orx::CValveWithVoltageDrop>("V1");
        valve->setProperties(deviceEntry("<PositionBitfields A=\"1\" B=\"2\" C=\"4\"/>"
                                         "<NamedPositions In=\"1\"/>"
                                         "<DigitalOutDevice>DO</DigitalOutDevice>"
                                         "<VoltageLowerageTime>" +
                                         std::to_string(lowerageMs) +
                                         "</VoltageLowerageTime>"
                                         "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>" +
                                         keys));
        return valve;
    }

    static int journalCount(const std::string& entry)
    {
        // The entries are copied into a local first, so begin and end belong to one vector while
        // the timer may still be adding to the journal. The comparison takes the whole text, so a
        // failed write is not counted as a successful one.
        const auto entries = journal("DO");
        return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
    }

    static bool waitForEntry(const std::string& entry, int count = 1)
    {
        // At least, not exactly, count entries: a retrying timer can add more between two looks at
        // the journal.
        return waitFor([&] { return journalCount(entry) >= count; }, kGenerous);
    }

    // Long enough for a few intervals of a test timer to pass.
    static void letIntervalsPass(unsigned int lowerageMs)
    {
        // That a write does not come can only be shown by waiting, so this is a plain sleep: 200
        // ms for an interval of 50 ms. An interval of 0 would give no wait at all, so a test with
        // that setting passes another number here.
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * lowerageMs));
    }

    CValveOutputDevice m_outputs{"DO"};
};

// Position 1 has pattern 2. While switching, the high-voltage bit is added, 2 + 8 = 10, and the
// timer then writes the bare pattern 2. Position 0 is the switch-off position, so its pattern 1 is
// written without the bit 8 and no second write follows.
TEST_F(ValveWithVoltageDropTest, HighVoltageOnWhileSwitchingLoweredByTheTimerOffAtTheSwitchOffPosition)
{
    // The capture has to exist before the valve, because the timer's message is logged while the
    // valve is created and configured.
    CLogCapture timers("AlarmTimerLogger");
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>");
    EXPECT_EQ(1, timers.countContaining("to V1_ValveSwitchTmr"));
    v->switchToPosition(1);
    // Without this wait the next switch could overtake the timer, and the lowered value 2 would be
    // missing from the journal.
    ASSERT_TRUE(waitForEntry("DO writeOutputs 15 2"));
    v->switchToPosition(0);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 15 10",
                                                       "DO writeOutputs 15 2",
                                                       "DO writeOutputs 15 1"}));
}

// The key says 35, which is 32 + 3, and the expected writes carry bit value 8, just as for output
// 3. The mask is 1 + 2 + 8 = 11, because there is no third pattern to add the 4.
TEST_F(ValveWithVoltageDropTest, TwoPositionPatternsWithHighVoltageOnOutput3)
{
    // Patterns 1 and 2 only: mask 0x0B.
    auto v = std::make_unique<Orx::CValveWithVoltageDrop>("V1");
    v->setProperties(deviceEntry("<PositionBitfields A=\"1\" B=\"2\"/><NamedPositions In=\"1\"/>"
                                 "<DigitalOutDevice>DO</DigitalOutDevice>"
                                 "<VoltageLowerageTime>30</VoltageLowerageTime>"
                                 "<DigitalOutHighVoltage>35</DigitalOutHighVoltage>"
                                 "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>"));
    v->switchToPosition(1);
    ASSERT_TRUE(waitForEntry("DO writeOutputs 11 2"));
    v->switchToPosition(0);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 11 10",
                                                       "DO writeOutputs 11 2",
                                                       "DO writeOutputs 11 1"}));
}

// Value 0 under mask 8 means that the high voltage is on while the bit is clear. Position 1 is
// therefore switched with 2 and lowered to 2 + 8 = 10. The switch-off position gives 1 + 8 = 9 at
// once, as the idle level of the output is now high.
TEST_F(ValveWithVoltageDropTest, AnOutputActiveWhenLowIsWrittenAsTheConfiguredLevel)
{
    auto v = valve("<HighVoltage Mask=\"8\" Value=\"0\"/>");
    v->switchToPosition(1);
    ASSERT_TRUE(waitForEntry("DO writeOutputs 15 10"));
    v->switchToPosition(0);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 15 2",
                                                       "DO writeOutputs 15 10",
                                                       "DO writeOutputs 15 9"}));
}

TEST_F(ValveWithVoltageDropTest, TheSwitchOffPositionCancelsAPendingLowering)
{
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>", 100);
    // Holding the device across both switches means that even an interval running out between them
    // cannot put its write of 4 into the journal. The switches themselves run on the thread that
    // holds the lock and still get through.
    m_outputs.lockDeviceAccess();
    v->switchToPosition(2);
    v->switchToPosition(0);
    m_outputs.unlockDeviceAccess();
    // A lowering left over from position 2 would show up in this time as a third entry.
    letIntervalsPass(100);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 15 12",
                                                       "DO writeOutputs 15 1"}));
}

// Position 2 is switched with 4 + 8 = 12 and lowered to 4. The value 2, the lowered pattern of
// position 1, must not appear, because the second switch replaces the pending lowering instead of
// adding one to it.
TEST_F(ValveWithVoltageDropTest, ASecondSwitchWithinTheIntervalLowersOnceAfterIt)
{
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>", 150);
    v->switchToPosition(1);
    // Taken before the switch that restarts the timer; a few milliseconds
    // of slack for the timer's own clock and rounding.
    const auto secondSwitch = std::chrono::steady_clock::now();
    v->switchToPosition(2);
    ASSERT_TRUE(waitForEntry("DO writeOutputs 15 4"));
    EXPECT_GE(std::chrono::steady_clock::now() - secondSwitch, std::chrono::milliseconds(145));
    // Gives a second alarm, had the first switch kept its own, the time to write another entry.
    letIntervalsPass(150);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 15 10",
                                                       "DO writeOutputs 15 12",
                                                       "DO writeOutputs 15 4"}));
}

TEST_F(ValveWithVoltageDropTest, WithoutVoltageDropTheHighVoltageStaysOn)
{
    // The interval is still configured, at a short 30 ms, so a timer that ignored the disabled
    // drop would write the value 2 well within the wait.
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>"
                   "<VoltageDropEnabled>false</VoltageDropEnabled>",
                   30);
    EXPECT_FALSE(v->isVoltageDropEnabled());
    v->switchToPosition(1);
    letIntervalsPass(30);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 15 10"}));
}

TEST_F(ValveWithVoltageDropTest, TheCurrentPositionWritesNothingAndLeavesTheTimerAlone)
{
    // An interval of 0 does not turn the lowering off: the value 2 still follows the 10.
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>", 0);
    v->switchToPosition(1);
    ASSERT_TRUE(waitForEntry("DO writeOutputs 15 2"));
    v->switchToPosition(1);
    letIntervalsPass(25);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 15 10",
                                                       "DO writeOutputs 15 2"}));
    // There are three patterns, so 2 is the last valid position. The refused one leaves the
    // journal at its two entries.
    EXPECT_THROW(v->switchToPosition(3), Orx::COutOfRangeException);
    EXPECT_EQ(2u, journal("DO").size());
}

// The first switch has to succeed, as a failed one arms no lowering. Writes fail from then on, and
// the timer comes back every 30 ms until one goes through.
TEST_F(ValveWithVoltageDropTest, AFailedLoweringIsLoggedAndRetriedUntilItSucceeds)
{
    CLogCapture device("OrxDeviceLogger");
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>", 30);
    // Holding the device keeps the alarm from writing before the failure is set.
    m_outputs.lockDeviceAccess();
    v->switchToPosition(1);
    m_outputs.setFailWrites(true);
    m_outputs.unlockDeviceAccess();
    // The second failed entry is the proof of a retry; the first is just the original attempt.
    ASSERT_TRUE(waitForEntry("DO failed writeOutputs 15 2", 2));
    EXPECT_GE(device.countContaining("Lowering the voltage of valve V1 failed, retrying in 30 ms"), 1);
    m_outputs.setFailWrites(false);
    ASSERT_TRUE(waitForEntry("DO writeOutputs 15 2"));
    // The number of failed attempts depends on timing, so the test compares the size with itself
    // after a few intervals instead of with a fixed journal.
    const auto afterSuccess = journal("DO").size();
    letIntervalsPass(30);
    EXPECT_EQ(afterSuccess, journal("DO").size());
}

TEST_F(ValveWithVoltageDropTest, AFailedSwitchArmsNoLowering)
{
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>", 30);
    m_outputs.setFailWrites(true);
    EXPECT_THROW(v->switchToPosition(1), Orx::CDeviceAccessException);
    // Writes work again before the wait, so a lowering that had been armed after all would appear
    // as a successful write of 2.
    m_outputs.setFailWrites(false);
    letIntervalsPass(30);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO failed writeOutputs 15 10"}));
}

TEST_F(ValveWithVoltageDropTest, NoLoweringReachesTheDeviceAfterTheValveIsDestroyed)
{
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>", 20);
    v->switchToPosition(1);
    v.reset();
    // The snapshot is taken after the destructor has returned. Whether the lowering had already
    // run by then is left open; what counts is that nothing is added later.
    const auto atDestruction = journal("DO");
    letIntervalsPass(20);
    EXPECT_EQ(atDestruction, journal("DO"));
}

TEST_F(ValveWithVoltageDropTest, DisconnectingLowersAHighVoltageAtOnce)
{
    // With a minute until the alarm, the timer cannot be the source of the lowered value 4. It has
    // to come from disconnectFromDevice.
    auto v = valve("<DigitalOutHighVoltage>3</DigitalOutHighVoltage>", 60000);
    v->switchToPosition(2);
    v->disconnectFromDevice();
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 15 12",
                                                       "DO writeOutputs 15 4"}));
    // Nothing pending: a second disconnect writes nothing.
    v->disconnectFromDevice();
    EXPECT_EQ(2u, journal("DO").size());
}

// Two patterns give the mask 3. An output that is not driven stays out of the mask, yet the timer
// still writes after the switch, so position 0 yields "3 1" twice. Once output 4, bit value 16, is
// driven, the mask becomes 3 + 16 = 19 and the switch writes 1 + 16 = 17. The switch-off position
// is index 1 here and is written once, as "3 2".
TEST_F(ValveWithVoltageDropTest, SettersDriveTheSameWayAsTheKeys)
{
    Orx::CValveWithVoltageDrop v("V1");
    v.setDigitalOutputDevice(&m_outputs);
    v.addValvePosition(1);
    v.addValvePosition(2);
    v.setVoltageLowerageMsecs(20);
    v.setSwitchOffPositionIndex(1);
    // Not driven: the high-voltage output is never written.
    v.setHighVoltageDigOutChannelNumber(4, false);
    v.switchToPosition(0);
    // The switch and its lowering write the same text, so only the second occurrence shows that
    // the timer has run.
    ASSERT_TRUE(waitForEntry("DO writeOutputs 3 1", 2));
    v.switchToPosition(1);
    v.setHighVoltageDigOutChannelNumber(4, true);
    v.switchToPosition(0);
    ASSERT_TRUE(waitForEntry("DO writeOutputs 19 1"));
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 3 1", "DO writeOutputs 3 1",
                                                       "DO writeOutputs 3 2", "DO writeOutputs 19 17",
                                                       "DO writeOutputs 19 1"}));
}

TEST_F(ValveWithVoltageDropTest, MissingOrMalformedKeysFail)
{
    struct Case
    {
        const char* keys;
        // Tells the two kinds of failure apart: true for a key or attribute that is absent, false
        // for one that is present with a value that cannot be used.
        bool badPath;
    };
    const std::string common = "<PositionBitfields A=\"1\"/><NamedPositions In=\"1\"/>"
                               "<DigitalOutDevice>DO</DigitalOutDevice>";
    const Case cases[] = {
        {"<DigitalOutHighVoltage>3</DigitalOutHighVoltage>"
         "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>",
         true},
        {"<VoltageLowerageTime>5</VoltageLowerageTime><HighVoltage Mask=\"8\"/>"
         "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>",
         true},
        {"<VoltageLowerageTime>5</VoltageLowerageTime>"
         "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>",
         true},
        {"<VoltageLowerageTime>5</VoltageLowerageTime>"
         "<DigitalOutHighVoltage>3</DigitalOutHighVoltage>",
         true},
        {"<VoltageLowerageTime>-5</VoltageLowerageTime>"
         "<DigitalOutHighVoltage>3</DigitalOutHighVoltage>"
         "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>",
         false},
        {"<VoltageLowerageTime>5</VoltageLowerageTime>"
         "<DigitalOutHighVoltage>256</DigitalOutHighVoltage>"
         "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>",
         false},
        {"<VoltageLowerageTime>5</VoltageLowerageTime>"
         "<DigitalOutHighVoltage>3</DigitalOutHighVoltage>"
         "<SwitchOffPositionIndex>0</SwitchOffPositionIndex>"
         "<VoltageDropEnabled>maybe</VoltageDropEnabled>",
         false},
    };
    for (const Case& c : cases) {
        // A fresh valve for each case, so nothing set by an earlier, partly read entry can stand
        // in for a missing key.
        Orx::CValveWithVoltageDrop v("V1");
        if (c.badPath)
            EXPECT_THROW(v.setProperties(deviceEntry(common + c.keys)), pt::ptree_bad_path) << c.keys;
        else
            EXPECT_THROW(v.setProperties(deviceEntry(common + c.keys)), pt::ptree_bad_data) << c.keys;
    }
}

TEST_F(ValveWithVoltageDropTest, FactoryBuildsTheValve)
{
    Orx::CValveWithVoltageDropFactory factory;
    EXPECT_EQ("Orx::CValveWithVoltageDrop", factory.getTypeName());
    // The entry lacks the keys that setProperties insists on, so createObject just builds and
    // names the valve; configuring it is a separate step. The caller owns the returned object.
    std::unique_ptr<Orx::IDeviceInterface> built(factory.createObject(deviceEntry("", "VD")));
    EXPECT_NE(nullptr, dynamic_cast<Orx::CValveWithVoltageDrop*>(built.get()));
    EXPECT_EQ("VD", built->getName());
}

} // namespace
