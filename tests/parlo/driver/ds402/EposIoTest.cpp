// The I/O and position marker of an EPOS drive against the twin: the
// cached output word and execution mask, input events from process data,
// analog inputs and the captured positions.
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposIo.h"
#include "parlo/driver/ds402/EposPositionMarker.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <gtest/gtest.h>

using namespace Zub;
using Zub::Epos::CEposDrive;
using Zub::Epos::CEposIo;
using Zub::Epos::CEposPositionMarker;

namespace {

using Journal = std::vector<std::string>;

// An EPOS drive whose node is pre-operational, so that every access is an
// SDO transfer in the twin's journal.
class EposIoTest : public ::testing::Test
{
protected:
    // The journal is cleared last, so that the tests can compare it as a whole without the traffic
    // of the set-up. The two pointers are checked first because the tests use them without
    // looking.
    void SetUp() override
    {
        drive = &bench.bringUp({{0x6041, 0}}, {{0x6040, 0}}, false);
        ASSERT_TRUE(bench.ready());
        io = drive->ioInterface();
        marker = drive->positionMarker();
        ASSERT_NE(io, nullptr);
        ASSERT_NE(marker, nullptr);
        twin.clearJournal();
    }

    ParloTest::CDriveBench<CEposDrive, ParloTest::CEposTestDrive> bench;
    ParloTest::CEposTestDrive& twin = bench.twin();
    CEposDrive* drive = nullptr;
    CEposIo* io = nullptr;
    CEposPositionMarker* marker = nullptr;
};

} // namespace

TEST_F(EposIoTest, AFailedFirstOutputReadStillFillsTheCache)
{
    twin.setValue<unsigned short>(0x2078, 1, 0x00F0);
    // A hook that returns false makes the read fail. The object holds 00F0h, so a result of 0
    // cannot have come from the drive.
    twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x2078; });
    unsigned short outputs = 0xFFFF;
    EXPECT_LT(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0);

    // From here on a read would succeed and give 00F0h. Getting 0 instead shows that the answer
    // came from the cache, and the single journal entry is the failed attempt.
    twin.setReadHook(nullptr);
    outputs = 0xFFFF;
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0) << "the word counts as known";
    EXPECT_EQ(twin.journal(), Journal{"R2078/01"});
}

TEST_F(EposIoTest, OutputBitsChangeTheCachedWord)
{
    twin.setValue<unsigned short>(0x2078, 1, 0x00F0);
    EXPECT_EQ(io->writeDigOutActive(CEposIo::DIGOUT_READY_FAULT, true), 0);
    EXPECT_EQ(twin.journal(), Journal{"W2078/01=0001"}) << "the cache starts at 0, nothing read";

    // The holding brake is bit 2, so 0001h becomes 0005h. Clearing bit 0 afterwards leaves 0004h.
    // Each change sends the whole word, built from the cached one.
    EXPECT_EQ(io->writeDigOutActive(CEposIo::DIGOUT_HOLDING_BRAKE, true), 0);
    EXPECT_EQ(io->writeDigOutActive(CEposIo::DIGOUT_READY_FAULT, false), 0);
    unsigned short outputs = 0;
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0x0004);
    EXPECT_EQ(twin.journal(), (Journal{"W2078/01=0001", "W2078/01=0005", "W2078/01=0004"}));

    // A refused write is reported and leaves the word as it was.
    twin.setWriteRefused(0x2078, 1, true);
    ParloTest::CDiagCapture diag;
    // The cache takes over a new word only once the drive has accepted it. The read below is
    // served from the cache and still gives 0004h.
    EXPECT_LT(io->writeDigOutActive(CEposIo::DIGOUT_POSITION_COMPARE, true), 0);
    EXPECT_EQ(diag.countContaining("Return code "), 1);
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0x0004);
}

TEST_F(EposIoTest, TheExecutionMaskIsReadOnceAndWrittenWhenItChanges)
{
    // Differs from the 0 that mask starts with, so the first read must really fetch it. That read
    // fills the cache, which then serves the second read and the comparison in the write.
    twin.setValue<unsigned short>(0x2071, 4, 0x00FF);
    unsigned short mask = 0;
    EXPECT_EQ(io->readDigInputsExecMask(mask), 0);
    EXPECT_EQ(mask, 0x00FF);
    EXPECT_EQ(io->readDigInputsExecMask(mask), 0);
    EXPECT_EQ(io->writeDigInputsExecMask(0x00FF), 0);
    EXPECT_EQ(twin.journal(), Journal{"R2071/04"}) << "the same mask sends no write";

    // Drive enable is bit 4: 00FFh without 0010h is 00EFh. Of these four calls two change nothing,
    // the repeated false and the quick stop bit that is already set, so two writes remain.
    EXPECT_EQ(io->writeDigInputExecMaskEnabled(CEposIo::DIGIN_DRIVE_ENABLE, false), 0);
    EXPECT_EQ(io->writeDigInputExecMaskEnabled(CEposIo::DIGIN_DRIVE_ENABLE, false), 0);
    EXPECT_EQ(io->writeDigInputExecMaskEnabled(CEposIo::DIGIN_QUICK_STOP, true), 0);
    EXPECT_EQ(io->writeDigInputExecMaskEnabled(CEposIo::DIGIN_DRIVE_ENABLE, true), 0);
    EXPECT_EQ(twin.journal(), (Journal{"R2071/04", "W2071/04=00EF", "W2071/04=00FF"}));
    EXPECT_EQ(twin.value<unsigned short>(0x2071, 4), 0x00FF);
}

TEST_F(EposIoTest, AMaskOfAllBitsIsWrittenBeforeAnyRead)
{
    // A cache that began as FFFFh without noting that nothing had been read yet would take the
    // write below for an unchanged mask and drop it. The object starts at 0 so that the missing
    // write would also show in its value.
    twin.setValue<unsigned short>(0x2071, 4, 0x0000);
    // FFFFh is a mask the drive may be given, not a value known to be there.
    EXPECT_EQ(io->writeDigInputsExecMask(0xFFFF), 0);
    EXPECT_EQ(twin.journal(), Journal{"W2071/04=FFFF"});
    EXPECT_EQ(twin.value<unsigned short>(0x2071, 4), 0xFFFF);
}

TEST_F(EposIoTest, InputsAndAnalogChannels)
{
    // Bits 0 and 4 are set. Bit 4 is drive enable, so that input reads active, while the home
    // switch is on neither bit and reads inactive.
    twin.setValue<unsigned short>(0x2071, 1, 0x0011);
    twin.setValue<short>(0x207C, 2, -300);
    unsigned short inputs = 0;
    EXPECT_EQ(io->readDigInputs(inputs), 0);
    EXPECT_EQ(inputs, 0x0011);
    bool active = false;
    EXPECT_EQ(io->readDigInActive(CEposIo::DIGIN_DRIVE_ENABLE, active), 0);
    EXPECT_TRUE(active);
    // active is still true from the call before, so the false expected next must have been written
    // by this one.
    EXPECT_EQ(io->readDigInActive(CEposIo::DIGIN_HOME_SWITCH, active), 0);
    EXPECT_FALSE(active);
    short value = 0;
    // Channels count from 0 and sub-indexes from 1, so channel 1 is sub 2.
    EXPECT_EQ(io->readAnalogIn(1, value), 0);
    EXPECT_EQ(value, -300);

    twin.clearJournal();
    ParloTest::CDiagCapture diag;
    // Channel 2 is the first one out of range. It is turned down before any access, as the empty
    // journal shows.
    EXPECT_EQ(io->readAnalogIn(2, value), -513);
    EXPECT_EQ(diag.count("Assertion failed: AnalogInChannel < 2"), 1);
    EXPECT_TRUE(twin.journal().empty());
}

TEST_F(EposIoTest, CapturedPositionsAndTheirSettings)
{
    // The history is not consecutive in the object: index 0 is sub 1, index 1 is sub 5 and index 2
    // is sub 6. Sub 4 in between is the counter.
    twin.setValue<int>(0x2074, 1, 100);
    twin.setValue<int>(0x2074, 5, -200);
    twin.setValue<int>(0x2074, 6, 300);
    twin.setValue<unsigned short>(0x2074, 4, 7);
    const int expected[] = {100, -200, 300};
    // The bound comes from the marker and expected holds three values, so a longer history needs
    // more entries there. The journal below also pins the number of reads to three.
    for (unsigned char index = 0; index < marker->getPositionHistorySize(); ++index) {
        int position = 0;
        EXPECT_EQ(marker->readCapturedPosition(index, position), 0);
        EXPECT_EQ(position, expected[index]);
    }
    unsigned short counter = 0;
    EXPECT_EQ(marker->readCounter(counter), 0);
    EXPECT_EQ(counter, 7);
    // Clearing is done by writing 0 to the counter at sub 4, the W2074/04=0000 in the journal.
    EXPECT_EQ(marker->clearCapturedPositions(), 0);
    EXPECT_EQ(marker->writeEdgeType(CEposPositionMarker::EDGE_FALLING), 0);
    EXPECT_EQ(marker->writeCaptureMode(CEposPositionMarker::CAPTURE_MULTIPLE), 0);
    // Both variables start with values other than those just written, so a read that left its
    // argument alone would fail the comparison.
    CEposPositionMarker::eEdgeType edge = CEposPositionMarker::EDGE_RISING;
    CEposPositionMarker::eCaptureMode mode = CEposPositionMarker::CAPTURE_CONTINUOUS;
    EXPECT_EQ(marker->readEdgeType(edge), 0);
    EXPECT_EQ(marker->readCaptureMode(mode), 0);
    EXPECT_EQ(edge, CEposPositionMarker::EDGE_FALLING);
    EXPECT_EQ(mode, CEposPositionMarker::CAPTURE_MULTIPLE);
    EXPECT_EQ(twin.journal(), (Journal{"R2074/01", "R2074/05", "R2074/06", "R2074/04", "W2074/04=0000",
                                       "W2074/02=01", "W2074/03=02", "R2074/02", "R2074/03"}));

    twin.clearJournal();
    ParloTest::CDiagCapture diag;
    int position = 0;
    EXPECT_EQ(marker->readCapturedPosition(3, position), -513);
    EXPECT_EQ(diag.count("Assertion failed: PosHistoryIndex < 3"), 1);
    EXPECT_TRUE(twin.journal().empty());
}

namespace {

// The drive's node operational, its TxPDO 1 with the input word, the
// execution mask and both analog inputs.
class EposIoEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Four objects of 16 bits each fill the 8 bytes of one CAN frame. The mapping has to be in
        // place before bringUp, which takes the node to operational.
        ASSERT_EQ(bench.twin().mapTxPdo(1, {{0x2071, 1}, {0x2071, 4}, {0x207C, 1}, {0x207C, 2}}), 0);
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        // Attached after the bring-up, so value changes from before this point are not recorded.
        drive->ioInterface()->setDigitalInEventListener(&digital);
        drive->ioInterface()->setAnalogInEventListener(&analog);
    }

    // Both recorders are declared before the bench and so are destroyed after it. The drive holds
    // pointers to them, and process data may still arrive while the bench is being taken down.
    ParloTest::CEventRecorder digital;
    ParloTest::CEventRecorder analog;
    ParloTest::CDriveBench<CEposDrive, ParloTest::CEposTestDrive> bench;
    CEposDrive* drive = nullptr;
};

} // namespace

TEST_F(EposIoEventTest, InputChangesReachTheirListeners)
{
    // One frame: the mask (sub 4) is handled before the analog input.
    bench.twin().setValue<unsigned short>(0x2071, 4, 0x1234);
    bench.twin().setValue<short>(0x207C, 2, 17);
    // The event number carries the channel in its second byte: 1 + 1 * 256 = 257 for channel 1,
    // and plain 1 for channel 0. Once this event is in, the mask has been handled too, so the
    // empty digital list below means something.
    ASSERT_TRUE(analog.waitFor(257)) << "event 1 with channel 1";
    EXPECT_EQ(analog.events(), std::vector<int>{257});
    EXPECT_TRUE(digital.events().empty()) << "only sub 1 is the input word";

    bench.twin().setValue<unsigned short>(0x2071, 1, 0x0010);
    ASSERT_TRUE(digital.waitFor(1));
    bench.twin().setValue<short>(0x207C, 1, 5);
    ASSERT_TRUE(analog.waitFor(1));
    EXPECT_EQ(analog.events(), (std::vector<int>{257, 1}));
    EXPECT_TRUE(bench.events.events().empty()) << "not device events of the drive";

    // Without listeners the changes go nowhere.
    drive->ioInterface()->setDigitalInEventListener(nullptr);
    drive->ioInterface()->setAnalogInEventListener(nullptr);
    // With no listener there is no event to wait for. The analog value is changed last and polled
    // until it reads 6, which shows that the new process data has arrived before the recorders are
    // compared.
    bench.twin().setValue<unsigned short>(0x2071, 1, 0x0000);
    bench.twin().setValue<short>(0x207C, 1, 6);
    ASSERT_TRUE(OrxTest::waitFor([&] {
        short value = 0;
        return drive->ioInterface()->readAnalogIn(0, value) == 0 && value == 6;
    }));
    EXPECT_EQ(digital.events(), std::vector<int>{1});
    EXPECT_EQ(analog.events(), (std::vector<int>{257, 1}));
}
