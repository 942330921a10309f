// The digital-output-channels valve on recording fake devices: one channel,
// several channels on one device or on several, inversion on both paths,
// reading back, the positioning feedback and the device calls.
#include "orlix/device/valve/DigOutChannelsValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "tests/orlix/device/valve/ValveTestSupport.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace OrxTest;

namespace {

// Drives a valve whose positions are bit patterns spread over digital output channels, and checks
// the exact device calls through a shared journal. Channels and patterns are added first;
// switching then turns a pattern into writes, and reading turns output levels back into a position
// index. Results below zero are states: -2 for unknown, -1 for on the way. A feedback input, where
// attached, delays the new position until its event arrives. The fixture's fake devices share one
// bus, whose connection decides whether outputs are read.
class DigOutChannelsValveTest : public CEnvironmentTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before the devices are given their bus.
        CEnvironmentTestBase::SetUp();
        m_outputs.setBus(m_bus);
        m_others.setBus(m_bus);
        m_inputs.setBus(m_bus);
    }

    // The test keeps ownership of the channel and hands the valve a reference, so the returned
    // pointer has to stay in scope while the valve is used.
    std::unique_ptr<Orx::CDigitalOutChannel> channel(const std::string& name,
                                                     Orx::IDigitalOutInterface* device,
                                                     unsigned short number, bool inverted = false)
    {
        return std::make_unique<Orx::CDigitalOutChannel>(name, device, number, inverted);
    }

    // Starts connected, so positions can be read back until a test disconnects it.
    std::shared_ptr<CFakeBus> m_bus = fakeBus(true);
    CFakeDigitalOutDevice m_outputs{"DO"};
    CFakeDigitalOutDevice m_others{"DO2"};
    CFakeDigitalInDevice m_inputs{"DI"};
    // Declared after the devices and therefore destroyed before them.
    Orx::CDigOutChannelsValve m_valve{"V1"};
};

TEST_F(DigOutChannelsValveTest, OneChannelIsOnForEveryPatternWithABitInTheMask)
{
    auto c = channel("C2", &m_outputs, 2);
    m_valve.addDigOutChannel(*c);
    m_valve.addValvePosition(0);
    // Pattern bits follow the order in which channels were added, not the output numbers: bit 0
    // here stands for output 2.
    m_valve.addValvePosition(1);
    m_valve.switchToPosition(1);
    m_valve.switchToPosition(0);
    EXPECT_EQ(journal("DO"),
              (std::vector<std::string>{"DO writeOutput 2 on", "DO writeOutput 2 off"}));
    EXPECT_EQ(0, m_valve.actualValvePosition());
}

TEST_F(DigOutChannelsValveTest, ABitOtherThanBit0SwitchesOneChannelButDoesNotReadBack)
{
    auto c = channel("C2", &m_outputs, 2);
    m_outputs.writeOutput(2, true);
    m_valve.addDigOutChannel(*c);
    m_valve.addValvePosition(0);
    // With one channel, reading yields only bit 0. Output 2 is on, so the value is 1, which equals
    // neither pattern 0 nor pattern 2, and the position is unknown.
    m_valve.addValvePosition(2);
    EXPECT_EQ(-2, m_valve.actualValvePosition());
    // Drops the preparatory write above, so that the journal holds only what the valve does.
    CCallJournal::instance().clear();
    m_valve.switchToPosition(1);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutput 2 on"}));
    // The switch itself made the position known; reading the output back would still match no
    // pattern.
    EXPECT_EQ(1, m_valve.actualValvePosition());
}

TEST_F(DigOutChannelsValveTest, ChannelsOnOneDeviceAreWrittenInOneCallAtTheirNumbers)
{
    auto c4 = channel("C4", &m_outputs, 4);
    auto c5 = channel("C5", &m_outputs, 5);
    auto c7 = channel("C7", &m_outputs, 7);
    // The order of adding assigns the pattern bits: output 4 gets bit 0, output 5 bit 1 and output
    // 7 bit 2.
    for (auto* c : {c4.get(), c5.get(), c7.get()})
        m_valve.addDigOutChannel(*c);
    m_valve.addValvePosition(0);
    // 5 is binary 101, so outputs 4 and 7 go on and 5 goes off: 16 + 128 = 144 under the mask 16 +
    // 32 + 128 = 176.
    m_valve.addValvePosition(5);
    m_valve.switchToPosition(1);
    // Mask bits 4, 5 and 7; values 1, 0 and 1 on them.
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 176 144"}));
    EXPECT_EQ(1, m_valve.actualValvePosition());
}

TEST_F(DigOutChannelsValveTest, AnInvertedChannelDrivesTheSameLevelOnEitherWiring)
{
    // On one device: channel 5 inverted, so its logical 0 is a high output.
    auto c4 = channel("C4", &m_outputs, 4);
    auto c5 = channel("C5", &m_outputs, 5, true);
    m_valve.addDigOutChannel(*c4);
    m_valve.addDigOutChannel(*c5);
    m_valve.addValvePosition(1);
    m_valve.addValvePosition(2);
    // Pattern 1 asks for channel 4 on and channel 5 off. Inversion makes both outputs high, 16 +
    // 32 = 48, so the combined write has to take each channel's inversion into account.
    m_valve.switchToPosition(0);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 48 48"}));
    EXPECT_TRUE(c4->isOn());
    // The channel reports its logical state, off, although output 5 is high.
    EXPECT_FALSE(c5->isOn());
    EXPECT_EQ(0, m_valve.actualValvePosition());

    // The same valve wired to two devices drives the same levels.
    Orx::CDigOutChannelsValve split("V2");
    auto d4 = channel("D4", &m_outputs, 4);
    auto d5 = channel("D5", &m_others, 5, true);
    split.addDigOutChannel(*d4);
    split.addDigOutChannel(*d5);
    split.addValvePosition(1);
    split.addValvePosition(2);
    CCallJournal::instance().clear();
    split.switchToPosition(0);
    // The "DO" filter also returns the lines of "DO2", which lets one comparison cover both
    // devices and the order of their writes.
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutput 4 on", "DO2 writeOutput 5 on"}));
    EXPECT_TRUE(d4->isOn());
    EXPECT_FALSE(d5->isOn());
}

TEST_F(DigOutChannelsValveTest, ChannelsOnSeveralDevicesAreWrittenOneByOneWithinTheMask)
{
    auto a = channel("A0", &m_outputs, 0);
    auto b = channel("B3", &m_others, 3);
    // The third channel belongs to bit 2, while the patterns 1 and 2 give the mask 3. It lies
    // outside the mask, so output 6 is not written.
    auto c = channel("C6", &m_outputs, 6);
    for (auto* ch : {a.get(), b.get(), c.get()})
        m_valve.addDigOutChannel(*ch);
    m_valve.addValvePosition(1);
    m_valve.addValvePosition(2);
    m_valve.switchToPosition(1);
    // Although two of the channels share a device, a second device among the channels is enough to
    // make the valve write them singly.
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutput 0 off", "DO2 writeOutput 3 on"}));
}

TEST_F(DigOutChannelsValveTest, ReadingComparesAllChannelBitsWithThePatterns)
{
    auto a = channel("A0", &m_outputs, 0);
    auto b = channel("B1", &m_outputs, 1);
    m_valve.addDigOutChannel(*a);
    m_valve.addDigOutChannel(*b);
    m_valve.addValvePosition(1);
    m_valve.addValvePosition(2);
    // Both outputs on read as 3. The whole value has to equal a pattern, so sharing a bit with 1
    // or 2 is not a match.
    m_outputs.writeOutputs(3, 3);
    EXPECT_EQ(-2, m_valve.actualValvePosition());
    m_outputs.writeOutputs(3, 2);
    // The unknown result was not kept: the outputs are read again and 2 matches the pattern at
    // index 1.
    EXPECT_EQ(1, m_valve.actualValvePosition());
}

TEST_F(DigOutChannelsValveTest, NothingIsReadWhileTheBusIsDown)
{
    auto a = channel("A0", &m_outputs, 0);
    m_valve.addDigOutChannel(*a);
    m_valve.addValvePosition(0);
    m_valve.addValvePosition(1);
    m_outputs.writeOutput(0, true);
    m_bus->setConnected(false);
    // Output 0 is already on and would match position 1, but without a connection the valve stays
    // at unknown.
    EXPECT_EQ(-2, m_valve.actualValvePosition());
    m_bus->setConnected(true);
    EXPECT_EQ(1, m_valve.actualValvePosition());
}

TEST_F(DigOutChannelsValveTest, PositionsOutsideThePatternsAreRefused)
{
    auto a = channel("A0", &m_outputs, 0);
    m_valve.addDigOutChannel(*a);
    m_valve.addValvePosition(0);
    m_valve.addValvePosition(1);
    CLogCapture exceptions("ExceptionLogger");
    // Indexes start at 0, so with two patterns the index 2 is the first one too high.
    EXPECT_THROW(m_valve.switchToPosition(2), Orx::COutOfRangeException);
    EXPECT_THROW(m_valve.switchToPosition(-1), Orx::COutOfRangeException);
    EXPECT_EQ(2, exceptions.countContaining("Valve position index out of range."));
    // The index is checked before anything is written.
    EXPECT_TRUE(journal("DO").empty());
}

TEST_F(DigOutChannelsValveTest, ToggleWrapsAndRemovedChannelsMoveTheOthersDown)
{
    auto a = channel("A0", &m_outputs, 0);
    auto b = channel("B1", &m_outputs, 1);
    m_valve.addDigOutChannel(*a);
    m_valve.addDigOutChannel(*b);
    m_valve.addValvePosition(1);
    m_valve.addValvePosition(2);
    // With the bus down the starting position is unknown, and toggling from there goes to 0. The
    // three calls thus lead to 0, 1 and back to 0, and the writes still reach the fake device.
    m_bus->setConnected(false);
    m_valve.toggle();
    m_valve.toggle();
    m_valve.toggle();
    EXPECT_EQ(0, m_valve.actualValvePosition());
    // Output 1 moves from bit 1 down to bit 0 and is now the only channel. Pattern 2 still turns
    // it on, because a single channel goes on for a pattern with some bit set in the mask.
    m_valve.removeDigOutChannel(*a);
    m_valve.switchToPosition(1);
    EXPECT_EQ(journal("DO"), (std::vector<std::string>{"DO writeOutputs 3 1", "DO writeOutputs 3 2",
                                                       "DO writeOutputs 3 1", "DO writeOutput 1 on"}));
}

TEST_F(DigOutChannelsValveTest, WithFeedbackTheValveIsOnTheWayUntilTheInputReportsArrival)
{
    auto a = channel("A0", &m_outputs, 0);
    auto b = channel("B1", &m_outputs, 1);
    m_valve.addDigOutChannel(*a);
    m_valve.addDigOutChannel(*b);
    for (unsigned char bits : {0, 1, 2})
        m_valve.addValvePosition(bits);
    Orx::CDigitalInChannel arrived("Arrived", &m_inputs, 3, false);
    m_valve.setPositioningFeedBackChannel(arrived);
    EXPECT_TRUE(m_valve.valveFlags().hasPositionFeedback());
    int reached = 0;
    // Counts the signal, to show that it comes with the arrival and not with the switch command.
    m_valve.switchingPositionReached().connect([&] { ++reached; });

    m_valve.switchToPosition(2);
    // -1 says that a move is under way, unlike -2, which says that the position is not known.
    EXPECT_EQ(-1, m_valve.actualValvePosition());
    EXPECT_FALSE(m_valve.isSwitchingPositionReached());
    // An event while the input is still off changes nothing.
    m_inputs.emitChannelEvent(3, 1);
    EXPECT_EQ(-1, m_valve.actualValvePosition());
    EXPECT_EQ(0, reached);

    m_inputs.setInput(3, true);
    // This query follows the input's level directly, even before an event has been delivered.
    EXPECT_TRUE(m_valve.isSwitchingPositionReached());
    m_inputs.emitChannelEvent(3, 1);
    EXPECT_EQ(2, m_valve.actualValvePosition());
    // One arrival gives one signal; the earlier event with the input off did not count.
    EXPECT_EQ(1, reached);
}

TEST_F(DigOutChannelsValveTest, TheFeedbackEventWaitsForTheValvesLock)
{
    auto a = channel("A0", &m_outputs, 0);
    m_valve.addDigOutChannel(*a);
    m_valve.addValvePosition(0);
    m_valve.addValvePosition(1);
    Orx::CDigitalInChannel arrived("Arrived", &m_inputs, 3, false);
    m_valve.setPositioningFeedBackChannel(arrived);
    m_valve.switchToPosition(1);
    m_inputs.setInput(3, true);

    // Atomic because the event thread writes it while the test thread reads it.
    std::atomic<bool> delivered{false};
    // Taken before the thread starts, so the event meets a valve that is already locked.
    m_valve.lockDeviceAccess();
    std::thread events([&] {
        m_inputs.emitChannelEvent(3, 1);
        delivered = true;
    });
    // Held off while the valve is locked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(delivered);
    // The input is on by now, yet the position stays -1: it changes when the event is handled, not
    // when the level changes. The thread holding the lock can still ask for it.
    EXPECT_EQ(-1, m_valve.actualValvePosition());
    // Has to come before join(): the event thread is waiting for this lock and could not finish
    // otherwise.
    m_valve.unlockDeviceAccess();
    events.join();
    EXPECT_EQ(1, m_valve.actualValvePosition());
}

TEST_F(DigOutChannelsValveTest, AFeedbackChannelOfASimulatedDeviceIsNotAttached)
{
    CFakeDigitalInDevice simulated("SimDI");
    simulated.setProperties(deviceEntry("<Simulated>true</Simulated>", "SimDI"));
    Orx::CDigitalInChannel arrived("Arrived", &simulated, 0, false);
    auto a = channel("A0", &m_outputs, 0);
    m_valve.addDigOutChannel(*a);
    m_valve.addValvePosition(0);
    m_valve.addValvePosition(1);
    m_valve.setPositioningFeedBackChannel(arrived);
    EXPECT_FALSE(m_valve.valveFlags().hasPositionFeedback());
    // Without attached feedback there is nothing to wait for, so the position counts as reached,
    // and the switch below gives 1 at once instead of -1.
    EXPECT_TRUE(m_valve.isSwitchingPositionReached());
    m_valve.switchToPosition(1);
    EXPECT_EQ(1, m_valve.actualValvePosition());
}

TEST_F(DigOutChannelsValveTest, DestroyingTheFeedbackChannelDetachesIt)
{
    auto a = channel("A0", &m_outputs, 0);
    m_valve.addDigOutChannel(*a);
    m_valve.addValvePosition(0);
    m_valve.addValvePosition(1);
    auto arrived = std::make_unique<Orx::CDigitalInChannel>("Arrived", &m_inputs, 3, false);
    m_valve.setPositioningFeedBackChannel(*arrived);
    // The valve was given only a reference, so it must let go of the channel when that is
    // destroyed.
    arrived.reset();
    EXPECT_FALSE(m_valve.valveFlags().hasPositionFeedback());
    EXPECT_TRUE(m_valve.isSwitchingPositionReached());
    // Had the feedback stayed attached, the position would be -1 after this call.
    m_valve.switchToPosition(1);
    EXPECT_EQ(1, m_valve.actualValvePosition());

    // Removing by hand detaches as well; a second removal does nothing.
    Orx::CDigitalInChannel other("Other", &m_inputs, 4, false);
    m_valve.setPositioningFeedBackChannel(other);
    EXPECT_TRUE(m_valve.valveFlags().hasPositionFeedback());
    m_valve.removePositioningFeedBackChannel();
    m_valve.removePositioningFeedBackChannel();
    EXPECT_FALSE(m_valve.valveFlags().hasPositionFeedback());
}

TEST_F(DigOutChannelsValveTest, DeviceCallsUseTheValvesOwnLockAndTheFirstChannelsBus)
{
    // The valve has no bus of its own; with no channel added there is none to report.
    EXPECT_EQ(nullptr, m_valve.getBus());
    EXPECT_EQ(0u, m_valve.readLastDevErr());
    EXPECT_EQ("unknown error", m_valve.getDevErrMsg(12));
    EXPECT_EQ(nullptr, m_valve.getObjectDictionaryInterface());
    auto a = channel("A0", &m_outputs, 0);
    m_valve.addDigOutChannel(*a);
    EXPECT_EQ(m_bus, m_valve.getBus());
    m_valve.lockDeviceAccess();
    // Locking the valve leaves the output device unlocked, so holding the valve does not by itself
    // keep others from the device.
    EXPECT_FALSE(m_outputs.isLockedByThisThread());
    m_valve.unlockDeviceAccess();
}

TEST_F(DigOutChannelsValveTest, NamedPositionsStartAsTheValveDefaultsAndRefuseUnknownRoles)
{
    EXPECT_EQ(1, m_valve.namedPositionIndex(Orx::VALVE_IN));
    EXPECT_EQ(0, m_valve.namedPositionIndex(Orx::VALVE_APP));
    // -1 means that no position is assigned to the role.
    EXPECT_EQ(-1, m_valve.namedPositionIndex(Orx::VALVE_OPEN));
    m_valve.setNamedPositionIndex(Orx::VALVE_OPEN, 2);
    EXPECT_EQ(2, m_valve.namedPositionIndex(Orx::VALVE_OPEN));
    // The roles run from 0 to 5, so 6 is the first outside the table. The setter throws for it,
    // while the getter below answers -1.
    EXPECT_THROW(m_valve.setNamedPositionIndex(static_cast<Orx::eNamedValvePosition>(6), 1),
                 std::out_of_range);
    EXPECT_EQ(-1, m_valve.namedPositionIndex(static_cast<Orx::eNamedValvePosition>(6)));
}

} // namespace
