// The laboratory-automation slave and its two FSA machines, driven through
// local writes of 6001h and 6010h that take the path of a received SDO
// download (write hooks and change callbacks under the dictionary lock).
#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/slave/LedIndicator.h"
#include "tests/parlo/profiles/ds434/TestLabSlaves.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace Zub;
using ParloTest::Transition;

namespace {

// The CiA 301 abort code for data that cannot be stored because of the present device state. The
// slave answers a write of 6010h with it outside direct execution.
constexpr std::uint32_t ABORT_DEVICE_STATE = 0x08000022u;

// Control words with an alternating toggle bit, as a master writes them.
class CCommander
{
public:
    // Flips bit 7 before each write, whether or not the slave acts on the command: a first command
    // 1 goes out as 81h, a following command 6 as 06h. The result is that of the write, so 0 means
    // accepted, not that the state changed.
    template <class Slave>
    std::uint32_t send(Slave& slave, unsigned char command)
    {
        m_toggle ^= 0x80;
        return slave.write(0x6001, 0, m_toggle | command, 1);
    }

private:
    // Starts with bit 7 clear, as the slave's 6001h does, so that the first command already counts
    // as toggled. A test that mixes send() with direct writes of 6001h has to keep the two in step
    // itself.
    unsigned char m_toggle = 0;
};

class LabAutomationSlaveTest : public ::testing::Test
{
protected:
    ParloTest::CTestLabSlave slave{9};
    CCommander master;
};

using V = std::vector<Transition>;

} // namespace

TEST_F(LabAutomationSlaveTest, ConstructionStartsBothMachinesInInitial)
{
    EXPECT_EQ(slave.FSAStatus(), 15);
    EXPECT_EQ(static_cast<unsigned char>(slave.statusWord()), 15);
    EXPECT_EQ(slave.stateName(), "Initial");
    EXPECT_EQ(slave.FSAVersion(), DS434::CLabAutomationFSAAdapter::FSA_VERSION_1);
    // FSA_V0 publishes 15 first, then FSA_V1 again.
    EXPECT_EQ(slave.transitions(), (V{{0, 15}, {15, 15}}));
    EXPECT_EQ(slave.read(0x601A, 0), 1u);
    EXPECT_EQ(slave.read(0x601A, 1), 0x80u);
    EXPECT_EQ(slave.read(0x5FFF, 0), 0u);
    EXPECT_EQ(slave.read(0x1000, 0), 0x012Du);
    // The pattern is looked at after process(); the same pair of calls gives 0 once the machine is
    // in Error.
    slave.LEDIndicator()->process();
    EXPECT_NE(slave.LEDIndicator()->pattern(CLedIndicator::PROFILE_LED), 0u);
}

TEST_F(LabAutomationSlaveTest, CurrentMachineGoesToDirectExecutionAndBack)
{
    // Drops the two notifications of construction, so that the lists below hold the test's own
    // transitions.
    slave.clearRecords();
    ASSERT_EQ(master.send(slave, 6), 0u);
    EXPECT_EQ(slave.FSAStatus(), 15) << "command 6 in Initial changes nothing";
    EXPECT_TRUE(slave.transitions().empty());

    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 1);
    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.transitions(), (V{{15, 1}})) << "command 1 in Idle produces no notification";

    // The slave accepts these with 0, but this machine has no transition for them from Idle. 31 is
    // the largest value that bits 0-4 can hold.
    for (unsigned char absent : {2, 3, 4, 5, 31}) {
        ASSERT_EQ(master.send(slave, absent), 0u);
        EXPECT_EQ(slave.stateName(), "Idle") << int(absent);
    }
    ASSERT_EQ(master.send(slave, 6), 0u);
    EXPECT_EQ(slave.FSAStatus(), 8);
    ASSERT_EQ(master.send(slave, 4), 0u);
    EXPECT_EQ(slave.stateName(), "DirectExecution");
    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 1);
    // Eleven commands, three entries: a command without a transition leaves no notification.
    EXPECT_EQ(slave.transitions(), (V{{15, 1}, {1, 8}, {8, 1}}));
    EXPECT_EQ(slave.read(0x6002, 0), 1u);
}

TEST_F(LabAutomationSlaveTest, CommandsCountOnlyWithAToggledBitUnlessTheOptionSaysSo)
{
    // Bit 7 goes from 0 to 1 here, so command 1 is taken. It stays set in the writes that follow,
    // which separates the effect of the option from that of the toggle.
    ASSERT_EQ(slave.write(0x6001, 0, 0x81, 1), 0u);
    ASSERT_EQ(slave.FSAStatus(), 1);
    // Bits 0-4 changed, bit 7 did not.
    ASSERT_EQ(slave.write(0x6001, 0, 0x86, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 1);
    EXPECT_EQ(slave.read(0x6001, 0), 0x86u) << "the control word is stored all the same";

    // With 1 in 5FFFh a changed control word is enough, and bit 7 no longer has to flip.
    ASSERT_EQ(slave.write(0x5FFF, 0, 1, 4), 0u);
    slave.clearRecords();
    // 86h is already stored from the ignored write above, so even with the option on there is no
    // change to act on.
    ASSERT_EQ(slave.write(0x6001, 0, 0x86, 1), 0u);
    EXPECT_TRUE(slave.transitions().empty()) << "an unchanged value is no write to act on";
    // Command 1 does nothing in Idle, but it changes the stored word, so that the next 86h is a
    // change again and leads to direct execution.
    ASSERT_EQ(slave.write(0x6001, 0, 0x81, 1), 0u);
    ASSERT_EQ(slave.write(0x6001, 0, 0x86, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 8);
}

TEST_F(LabAutomationSlaveTest, ErrorIsLeftOnlyByAReset)
{
    ASSERT_EQ(master.send(slave, 1), 0u);
    slave.clearRecords();
    slave.raiseFSAError();
    EXPECT_EQ(slave.FSAStatus(), 7);
    EXPECT_EQ(slave.transitions(), (V{{1, 7}}));
    slave.LEDIndicator()->process();
    EXPECT_EQ(slave.LEDIndicator()->pattern(CLedIndicator::PROFILE_LED), 0u);

    EXPECT_FALSE(slave.isErrorResetRequested());
    // In Error, command 1 changes no state. It leaves a request that the application can query and
    // clear.
    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 7);
    EXPECT_TRUE(slave.isErrorResetRequested());
    slave.clearErrorResetRequest();
    EXPECT_FALSE(slave.isErrorResetRequested());
    ASSERT_EQ(master.send(slave, 6), 0u);
    EXPECT_EQ(slave.FSAStatus(), 7);

    slave.clearRecords();
    // The reset goes from 7 to 15 in one step, with a single notification and no stop in Idle.
    slave.resetApplication();
    EXPECT_EQ(slave.FSAStatus(), 15);
    EXPECT_EQ(slave.stateName(), "Initial");
    EXPECT_EQ(slave.transitions(), (V{{7, 15}}));
}

TEST_F(LabAutomationSlaveTest, ResetClearsBothTogglesAndRestartsTheFSA)
{
    // The twin has to know command 41h, the low byte of 4041h, or it would raise an emergency
    // instead of executing it.
    slave.recording().supported.insert(0x41);
    ASSERT_EQ(slave.write(0x6001, 0, 0x81, 1), 0u);
    ASSERT_EQ(slave.write(0x6001, 0, 0x06, 1), 0u);
    ASSERT_EQ(slave.write(0x6010, 0, 0x4041, 2), 0u);
    // Command 1 leads back from direct execution to Idle and leaves bit 7 of 6001h set, so that
    // the reset has a toggle bit to clear in both words.
    ASSERT_EQ(slave.write(0x6001, 0, 0x81, 1), 0u);
    ASSERT_EQ(slave.FSAStatus(), 1);
    slave.clearRecords();

    slave.resetApplication();
    EXPECT_EQ(slave.transitions(), (V{{1, 15}}));
    // The toggle bit alone is cleared and the command bits stay: 81h becomes 01h, and 4041h loses
    // bit 14 and becomes 0041h.
    EXPECT_EQ(slave.read(0x6001, 0), 0x01u);
    EXPECT_EQ(slave.read(0x6010, 0), 0x0041u);
    // The master's next command with toggle bit 1 is taken.
    ASSERT_EQ(slave.write(0x6001, 0, 0x81, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 1);
}

TEST_F(LabAutomationSlaveTest, ResetsOnAnotherThreadNeverOverlapCommands)
{
    // Resets come from the process cycle, commands from the dispatch thread:
    // the machine and the status word must agree whatever the interleaving.
    std::thread resetter([&] {
        for (int i = 0; i < 200; ++i)
            slave.resetApplication();
    });
    for (int i = 0; i < 200; ++i) {
        // The results are not checked: a reset may clear the slave's toggle bit between two sends,
        // and the next command then may not count as toggled. Any of the three states is a valid
        // end.
        master.send(slave, 1);
        master.send(slave, 6);
    }
    resetter.join();
    const std::string state = slave.stateName();
    // An unknown name maps to -1, which no status matches, so that it fails the comparison below.
    const int expected = state == "Initial" ? 15 : state == "Idle" ? 1 : state == "DirectExecution" ? 8 : -1;
    EXPECT_EQ(slave.FSAStatus(), expected) << state;
    for (const Transition& t : slave.transitions())
        EXPECT_TRUE(t.second == 1 || t.second == 8 || t.second == 15) << t.first << " -> " << t.second;
}

TEST_F(LabAutomationSlaveTest, DirectCommandsOnlyInDirectExecution)
{
    slave.recording().supported.insert(0x41);
    ASSERT_EQ(slave.write(0x6010, 0, 0x4041, 2), ABORT_DEVICE_STATE);
    ASSERT_EQ(master.send(slave, 1), 0u);
    ASSERT_EQ(slave.write(0x6010, 0, 0x4041, 2), ABORT_DEVICE_STATE);
    // As the refused word is not stored, 6010h still has bit 14 clear, and the same 4041h counts
    // as toggled once direct execution is reached.
    EXPECT_EQ(slave.read(0x6010, 0), 0u) << "a refused command is not stored";
    EXPECT_TRUE(slave.executed().empty());

    ASSERT_EQ(master.send(slave, 6), 0u);
    // Against the stored 0, bit 14 flips and the command runs; 0041h flips it back and runs too.
    // 0141h then differs in bit 8 alone.
    ASSERT_EQ(slave.write(0x6010, 0, 0x4041, 2), 0u);
    ASSERT_EQ(slave.write(0x6010, 0, 0x0041, 2), 0u);
    // Same toggle bit: stored, not executed.
    ASSERT_EQ(slave.write(0x6010, 0, 0x0141, 2), 0u);
    EXPECT_EQ(slave.read(0x6010, 0), 0x0141u);
    EXPECT_EQ(slave.executed(), (std::vector<unsigned short>{0x4041, 0x0041}));
}

TEST_F(LabAutomationSlaveTest, UnsupportedDirectCommandRaisesF011AndStaysStored)
{
    // Direct execution comes first, because elsewhere the write would end with the abort code
    // before the command itself matters.
    ASSERT_EQ(master.send(slave, 1), 0u);
    ASSERT_EQ(master.send(slave, 6), 0u);
    // Refused without an abort code: the emergency says why.
    ASSERT_EQ(slave.write(0x6010, 0, 0x4041, 2), 0u);
    EXPECT_EQ(slave.read(0x6010, 0), 0x4041u);
    EXPECT_TRUE(slave.executed().empty());
    ASSERT_GE(slave.errorHandler()->recordedErrorCount(), 1);
    // Recorded errors are counted from 1 here, and the emergency code is in the low 16 bits of the
    // entry.
    EXPECT_EQ(slave.errorHandler()->recordedError(1) & 0xFFFFu, 0xF011u);
    EXPECT_FALSE(slave.errorHandler()->isErrorActive(0xF011)) << "no error-register bit, nothing stays active";

    // Supported now, but the same value changes nothing, so nothing runs.
    {
        // The write hooks run under the dictionary lock, so the test takes it too when it changes
        // the twin's data.
        CObjDicAccessGuard guard(slave.objectDictionary());
        slave.recording().supported.insert(0x41);
    }
    ASSERT_EQ(slave.write(0x6010, 0, 0x4041, 2), 0u);
    EXPECT_TRUE(slave.executed().empty());
    // Bit 14 flips against the stored 4041h. The refused command had used up its toggle value, so
    // a master has to toggle again to repeat it.
    ASSERT_EQ(slave.write(0x6010, 0, 0x0041, 2), 0u);
    EXPECT_EQ(slave.executed(), (std::vector<unsigned short>{0x0041}));
}

TEST_F(LabAutomationSlaveTest, VersionIsChosenOnlyBeforeProcessing)
{
    // Leaves Initial first, so that the 15 checked below can come only from the newly selected
    // machine.
    ASSERT_EQ(master.send(slave, 1), 0u);
    ASSERT_EQ(slave.selectFSAVersion(DS434::CLabAutomationFSAAdapter::FSA_VERSION_0), 0);
    EXPECT_EQ(slave.FSAVersion(), DS434::CLabAutomationFSAAdapter::FSA_VERSION_0);
    EXPECT_EQ(slave.FSAStatus(), 15) << "the selected machine starts afresh";
    EXPECT_EQ(slave.stateName(), "Initial");

    slave.setProcessCycleTime(5);
    slave.startProcessing(CSlaveDevice::DEVICE_THREAD);
    // While the slave is processing, the selection is refused with -517 and the version chosen
    // before stays.
    EXPECT_EQ(slave.selectFSAVersion(DS434::CLabAutomationFSAAdapter::FSA_VERSION_1), -517);
    slave.stopProcessing();
    EXPECT_EQ(slave.FSAVersion(), DS434::CLabAutomationFSAAdapter::FSA_VERSION_0);
}

// The older machine, selected by the pump application before it runs.
class OlderFSATest : public ::testing::Test
{
protected:
    // The second argument makes the twin select the older machine, as the first check of the next
    // test confirms.
    ParloTest::CTestPumpSlave slave{9, true};
    CCommander master;
};

TEST_F(OlderFSATest, EnableDisableAndConfigurationPaths)
{
    EXPECT_EQ(slave.FSAVersion(), DS434::CLabAutomationFSAAdapter::FSA_VERSION_0);
    ASSERT_EQ(master.send(slave, 1), 0u);
    // Unlike the current machine, this one reaches direct execution only by way of NonOperating:
    // command 3, then command 6.
    ASSERT_EQ(master.send(slave, 6), 0u);
    EXPECT_EQ(slave.FSAStatus(), 1) << "command 6 in Idle changes nothing";

    ASSERT_EQ(master.send(slave, 3), 0u);
    EXPECT_EQ(slave.FSAStatus(), 3);
    EXPECT_EQ(slave.stateName(), "NonOperating");
    ASSERT_EQ(master.send(slave, 6), 0u);
    EXPECT_EQ(slave.FSAStatus(), 8);
    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 8) << "command 1 in direct execution changes nothing";

    slave.clearRecords();
    ASSERT_EQ(master.send(slave, 3), 0u);
    // Going back from direct execution gives two notifications, the second from 3 to 3, so a
    // listener must accept an entry without a change of state.
    EXPECT_EQ(slave.transitions(), (V{{8, 3}, {3, 3}}));
    EXPECT_EQ(slave.stateName(), "NonOperating");

    // Command and state numbers differ here: command 4 leads to state 6. Command 1 is the way back
    // to Idle.
    ASSERT_EQ(master.send(slave, 4), 0u);
    EXPECT_EQ(slave.FSAStatus(), 6);
    EXPECT_EQ(slave.stateName(), "Interrupted");
    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 1);

    ASSERT_EQ(master.send(slave, 2), 0u);
    EXPECT_EQ(slave.FSAStatus(), 2);
    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 1);

    // Interrupt from direct execution too.
    ASSERT_EQ(master.send(slave, 3), 0u);
    ASSERT_EQ(master.send(slave, 6), 0u);
    ASSERT_EQ(master.send(slave, 4), 0u);
    EXPECT_EQ(slave.FSAStatus(), 6);
}

TEST_F(OlderFSATest, ErrorAndResetInTheOlderMachine)
{
    ASSERT_EQ(master.send(slave, 1), 0u);
    ASSERT_EQ(master.send(slave, 3), 0u);
    slave.raiseFSAError();
    EXPECT_EQ(slave.FSAStatus(), 7);
    // As in the current machine, command 1 in Error leaves a request and no transition;
    // resetApplication() then restarts in Initial.
    ASSERT_EQ(master.send(slave, 1), 0u);
    EXPECT_EQ(slave.FSAStatus(), 7);
    EXPECT_TRUE(slave.isErrorResetRequested());
    slave.clearRecords();
    slave.resetApplication();
    EXPECT_EQ(slave.transitions(), (V{{7, 15}}));
    EXPECT_EQ(slave.stateName(), "Initial");
}
