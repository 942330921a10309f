// The EPOS and EPOS4 drives against their twins: the velocity source chosen
// from the node's TxPDOs, simplified set-point handshakes, quick stops,
// restoring the position through the home-position object, the vendor
// values, node id and bit rate, and the emergency texts of both generations.
#include "parlo/driver/ds402/Epos4Drive.h"
#include "parlo/driver/ds402/Epos4EmcyErrCode.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposEmcyErrCode.h"
#include "parlo/driver/ds402/EposHomingMode.h"
#include "parlo/driver/ds402/EposProfilePositionMode.h"
#include "parlo/emcy/EmcyErrCode.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/parlo/profiles/ds402/QuickStopCheck.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace Zub;
using Zub::Epos::CEposDrive;
using Zub::Epos::CEposDriveBase;
using Zub::Epos::CEposHomingMode;
using Zub::Epos4::CEpos4Drive;
using ParloTest::CDs402TestDrive;
using ParloTest::CEpos4TestDrive;
using ParloTest::CEposTestDrive;

namespace {

using Journal = std::vector<std::string>;

Journal writesOnly(const Journal& journal)
{
    // Entries start with R or W. Reads the master makes by itself may fall anywhere between, so
    // comparing writes alone keeps the expected order stable.
    Journal writes;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(writes),
                 [](const std::string& access) { return access[0] == 'W'; });
    return writes;
}

// Values the velocity objects hold, each its own.
constexpr int DEMAND_VELOCITY = 111;
constexpr int ACTUAL_VELOCITY = 222;
constexpr int EPOS_AVERAGED_VELOCITY = 333;
constexpr int EPOS4_AVERAGED_VELOCITY = 444;
// What the journal shows of them: the master's own reads after a status
// change it sees (the mode display) may come at any time.
const std::vector<unsigned short> VELOCITY_OBJECTS{0x606B, 0x606C, 0x2028, 0x30D3};

// A drive in profile position mode, its node operational, whose TxPDO 1
// carries the velocity objects given.
template <class Drive, class Twin>
struct CVelocityBench
{
    // Values, mode and mapping are put on the twin before bringUp(), because the drive picks its
    // velocity source from the TxPDOs it finds there. 30D3h is not set here; the EPOS4 test does
    // that itself.
    explicit CVelocityBench(const std::vector<CObjDicIndex>& velocityObjects)
    {
        Twin& twin = bench.twin();
        twin.template setValue<int>(0x606B, 0, DEMAND_VELOCITY);
        twin.template setValue<int>(0x606C, 0, ACTUAL_VELOCITY);
        twin.template setValue<int>(0x2028, 0, EPOS_AVERAGED_VELOCITY);
        twin.template setValue<signed char>(0x6060, 0, 1);
        twin.template setValue<signed char>(0x6061, 0, 1);
        // A failed mapping is noted and reported through ready(), as an ASSERT cannot be used in a
        // constructor. Without objects to map the flag stays true.
        if (!velocityObjects.empty())
            mapped = twin.mapTxPdo(1, velocityObjects) == 0;
        drive = &bench.bringUp();
    }
    bool ready() const { return mapped && bench.ready() && bench.operationalReached; }

    ParloTest::CDriveBench<Drive, Twin> bench;
    Drive* drive = nullptr;
    bool mapped = true;
};

} // namespace

TEST(EposVelocitySource, TheAveragedObjectWinsOverTheDemandValue)
{
    // 606Bh is mapped first and 2028h still wins: rank decides, not the order in the PDO.
    CVelocityBench<CEposDrive, CEposTestDrive> velocity({{0x606B, 0}, {0x2028, 0}});
    ASSERT_TRUE(velocity.ready());
    EXPECT_EQ(velocity.drive->actualVelocitySource(), CEposDriveBase::VELOCITY_SOURCE_AVERAGED);
    velocity.bench.twin().clearJournal();
    int value = 0;
    EXPECT_EQ(velocity.drive->readActualVelocity(value), 0);
    EXPECT_EQ(value, EPOS_AVERAGED_VELOCITY);
    EXPECT_TRUE(velocity.bench.twin().journal(VELOCITY_OBJECTS).empty()) << "from the image";
}

TEST(EposVelocitySource, TheDemandValueWinsOverTheActualValue)
{
    // The losing object again comes first in the mapping, so a search that stops at the first hit
    // would fail here.
    CVelocityBench<CEposDrive, CEposTestDrive> velocity({{0x606C, 0}, {0x606B, 0}});
    ASSERT_TRUE(velocity.ready());
    EXPECT_EQ(velocity.drive->actualVelocitySource(), CEposDriveBase::VELOCITY_SOURCE_DEMAND);
    int value = 0;
    EXPECT_EQ(velocity.drive->readActualVelocity(value), 0);
    EXPECT_EQ(value, DEMAND_VELOCITY);
}

TEST(EposVelocitySource, TheActualValueAloneMakesTheStandardSource)
{
    CVelocityBench<CEposDrive, CEposTestDrive> velocity({{0x606C, 0}});
    ASSERT_TRUE(velocity.ready());
    EXPECT_EQ(velocity.drive->actualVelocitySource(), CEposDriveBase::VELOCITY_SOURCE_STANDARD);
    int value = 0;
    EXPECT_EQ(velocity.drive->readActualVelocity(value), 0);
    EXPECT_EQ(value, ACTUAL_VELOCITY) << "606Ch of the profile position mode";
}

TEST(EposVelocitySource, WithoutMappedVelocityTheDemandValueIsReadBySdo)
{
    CVelocityBench<CEposDrive, CEposTestDrive> velocity({});
    ASSERT_TRUE(velocity.ready());
    EXPECT_EQ(velocity.drive->actualVelocitySource(), CEposDriveBase::VELOCITY_SOURCE_DEMAND);
    velocity.bench.twin().clearJournal();
    int value = 0;
    EXPECT_EQ(velocity.drive->readActualVelocity(value), 0);
    EXPECT_EQ(value, DEMAND_VELOCITY);
    // One read and no other: the value is not in the image, and neither 606Ch nor the averaged
    // object is tried.
    EXPECT_EQ(velocity.bench.twin().journal(VELOCITY_OBJECTS), Journal{"R606B/00"});
}

TEST(EposVelocitySource, TheEpos4AveragesIn30D3)
{
    CVelocityBench<CEpos4Drive, CEpos4TestDrive> velocity({{0x606B, 0}, {0x30D3, 1}});
    // The value changes after bring-up, so the image may still hold the old one; the wait below
    // lets a TxPDO bring it in before the exact checks.
    velocity.bench.twin().setValue<int>(0x30D3, 1, EPOS4_AVERAGED_VELOCITY);
    ASSERT_TRUE(velocity.ready());
    EXPECT_EQ(velocity.drive->actualVelocitySource(), CEposDriveBase::VELOCITY_SOURCE_AVERAGED);
    ASSERT_TRUE(OrxTest::waitFor([&] {
        int value = 0;
        return velocity.drive->readActualVelocityAveraged(value) == 0 && value == EPOS4_AVERAGED_VELOCITY;
    }));
    int value = 0;
    EXPECT_EQ(velocity.drive->readActualVelocity(value), 0);
    EXPECT_EQ(value, EPOS4_AVERAGED_VELOCITY);

    // 2028h means nothing to an EPOS4.
    CVelocityBench<CEpos4Drive, CEpos4TestDrive> other({{0x2028, 0}});
    // A mapped 2028h counts as no velocity at all here, which leaves the same demand source as an
    // empty mapping.
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(other.drive->actualVelocitySource(), CEposDriveBase::VELOCITY_SOURCE_DEMAND);
}

namespace {

// An EPOS drive in profile position mode and operation enabled, its node
// operational with the status word and the control word mapped.
template <class Drive = CEposDrive, class Twin = CEposTestDrive>
class EposBenchTest : public ::testing::Test
{
protected:
    // Called by each test and not from SetUp(), so a test can first give the twin the values that
    // start-up is to find. The journal is cleared last, which leaves start-up accesses out of the
    // expectations.
    void bringUp(bool operational)
    {
        twin.template setValue<signed char>(0x6060, 0, 1);
        twin.template setValue<signed char>(0x6061, 0, 1);
        twin.setState(CDs402TestDrive::OPERATION_ENABLED);
        drive = &bench.bringUp({{0x6041, 0}}, {{0x6040, 0}}, operational);
        ASSERT_TRUE(bench.ready());
        ASSERT_TRUE(!operational || bench.operationalReached);
        twin.clearJournal();
    }

    ParloTest::CDriveBench<Drive, Twin> bench;
    // Bound to bench during construction, so bench has to be declared first.
    Twin& twin = bench.twin();
    Drive* drive = nullptr;
};

using EposDriveTest = EposBenchTest<>;
using Epos4DriveTest = EposBenchTest<CEpos4Drive, CEpos4TestDrive>;

} // namespace

TEST_F(EposDriveTest, ModesAreTheEposOnes)
{
    bringUp(false);
    EXPECT_NE(dynamic_cast<Epos::CEposProfilePositionMode*>(drive->profilePositionMode()), nullptr);
    ASSERT_NE(drive->homingMode(), nullptr);
    EXPECT_EQ(drive->homingMode()->eposVersion(), CEposHomingMode::EPOS);
    EXPECT_FALSE(drive->isSimplifiedHandshakeEnabled());
}

TEST_F(EposDriveTest, SimplifiedHandshakeSendsTheSetPointAndReturns)
{
    // A drive that never acknowledges: the standard move would wait for it.
    twin.setAcknowledgeSetPoints(false);
    bringUp(true);
    drive->enableSimplifiedHandshake(true);
    ASSERT_TRUE(drive->isSimplifiedHandshakeEnabled());
    Epos::CEposProfilePositionMode* mode
        = dynamic_cast<Epos::CEposProfilePositionMode*>(drive->profilePositionMode());
    ASSERT_NE(mode, nullptr);

    // 0x5F is 0x0F, operation enabled, plus bit 4 for the new set-point and bit 6 for a relative
    // move; 0x3F has bit 5, change at once, instead of bit 6. Position -20 is FFFFFFEC and
    // velocity 300 is 12C.
    EXPECT_EQ(mode->moveToPos(1000, 300, true, false), 0);
    EXPECT_EQ(mode->moveToPos(-20, 300, false, true), 0);
    EXPECT_EQ(bench.journal({0x6040, 0x607A, 0x6081}, 6),
              (Journal{"W607A/00=000003E8", "W6081/00=0000012C", "W6040/00=005F", "W607A/00=FFFFFFEC",
                       "W6081/00=0000012C", "W6040/00=003F"}))
        << "bit 4 is never taken back";
}

TEST_F(EposDriveTest, WithoutSimplifiedHandshakeTheStandardMove)
{
    bringUp(true);
    // The twin acknowledges here. With both flags false the control word is 0x0F plus bit 4 =
    // 0x1F, and the move returns it to 0x0F, ready for the next rising edge.
    EXPECT_EQ(drive->profilePositionMode()->moveToPos(1000, 300, false, false), 0);
    EXPECT_EQ(bench.journal({0x6040, 0x607A}, 3), (Journal{"W607A/00=000003E8", "W6040/00=001F", "W6040/00=000F"}))
        << "acknowledged, then bit 4 taken back";
}

TEST_F(EposDriveTest, QuickStopEndsInOperationEnabledWithEitherKindOfOptionCode)
{
    bringUp(true);
    // In CiA 402 a drive with option code 2 leaves the quick stop for switch on disabled by
    // itself, while with 6 it stays in quick stop active; the way back to operation enabled
    // differs, the result must not.
    for (std::int16_t optionCode : {2, 6})
        ParloTest::expectQuickStopEndsInOperationEnabled(twin, *drive->profilePositionMode(), optionCode);
}

TEST_F(EposDriveTest, SimplifiedMoveWithVelocityZeroOnlyHalts)
{
    bringUp(false);
    drive->enableSimplifiedHandshake(true);
    EXPECT_EQ(drive->profilePositionMode()->moveToPos(1000, 0, false, false), 0);
    // 0x10F is 0x0F plus bit 8, halt. Neither a target position nor bit 4 goes out, so the 1000
    // does not reach the drive.
    EXPECT_EQ(writesOnly(twin.journal({0x6040, 0x607A})), Journal{"W6040/00=010F"});
}

TEST_F(EposDriveTest, RestoreWritesMethod35AndTheHomePositionItself)
{
    // Method 17 and home position 7 are the settings the restore has to put back at its end. They
    // are set before bringUp() because init reads 2081h.
    twin.setValue<signed char>(0x6098, 0, 17);
    twin.setValue<int>(0x2081, 0, 7);
    bringUp(false);
    CEposHomingMode* homing = drive->homingMode();
    ASSERT_NE(homing, nullptr);
    EXPECT_EQ(homing->getDefaultHomePosition(), 7) << "read by init";

    // The sequence halts with 0x10F, selects method 35 (0x23) and writes 500 (0x1F4) as the home
    // position. 0x0F then drops the halt with bit 4 still low, so 0x1F gives the rising edge that
    // starts homing; last, method 17 (0x11) and position 7 return.
    EXPECT_EQ(homing->restoreActualPosition(500), 0);
    EXPECT_EQ(writesOnly(twin.journal({0x6098, 0x2081, 0x6040})),
              (Journal{"W6040/00=010F", "W6098/00=23", "W2081/00=000001F4", "W6040/00=000F", "W6040/00=001F",
                       "W6098/00=11", "W2081/00=00000007"}));
    EXPECT_EQ(twin.value<int>(0x6064, 0), 500) << "the counter shows the position";
    EXPECT_EQ(twin.value<int>(0x2081, 0), 7);
    EXPECT_EQ(twin.value<signed char>(0x6098, 0), 17);
}

TEST_F(Epos4DriveTest, RestoreWritesMethod37And30B0)
{
    twin.setValue<signed char>(0x6098, 0, 17);
    twin.setValue<int>(0x30B0, 0, -3);
    bringUp(false);
    CEposHomingMode* homing = drive->homingMode();
    ASSERT_NE(homing, nullptr);
    EXPECT_EQ(homing->eposVersion(), CEposHomingMode::EPOS4);

    // Method 37 is 0x25 and -3 is FFFFFFFD. 2081h is in the filter although no write to it is
    // expected, so using the EPOS object would show up.
    EXPECT_EQ(homing->restoreActualPosition(500), 0);
    EXPECT_EQ(writesOnly(twin.journal({0x6098, 0x2081, 0x30B0})),
              (Journal{"W6098/00=25", "W30B0/00=000001F4", "W6098/00=11", "W30B0/00=FFFFFFFD"}));
    EXPECT_EQ(twin.value<int>(0x6064, 0), 500);
}

TEST_F(EposDriveTest, RestoreOnAFaultyDriveWritesNothing)
{
    bringUp(false);
    // The fault is there before the call and the journal is cleared after it, so a single write
    // would show. The refusal has to precede the first write, or method and home position could be
    // left changed.
    twin.forceFault();
    twin.clearJournal();
    EXPECT_EQ(drive->homingMode()->restoreActualPosition(500), -517);
    EXPECT_TRUE(writesOnly(twin.journal()).empty());
}

TEST_F(EposDriveTest, DefaultHomePosition)
{
    bringUp(false);
    // A second mode object beside the drive's own; init has not run on it, so its default does not
    // come from the twin's 2081h.
    CEposHomingMode fresh(drive, CEposHomingMode::EPOS);
    EXPECT_EQ(fresh.getDefaultHomePosition(), 0) << "before init";
    fresh.setDefaultHomePosition(-250);
    twin.setValue<signed char>(0x6061, 0, 6);
    twin.clearJournal();
    // -250 is FFFFFF06. The home position and method 1 go out before 0x0F and 0x1F, whose rising
    // bit 4 starts the homing with them.
    EXPECT_EQ(fresh.findHomeWithDefaultParam(), 0);
    EXPECT_EQ(writesOnly(twin.journal({0x2081, 0x6098, 0x6040})),
              (Journal{"W2081/00=FFFFFF06", "W6098/00=01", "W6040/00=000F", "W6040/00=001F"}));
    int position = 0;
    EXPECT_EQ(fresh.readHomePosition(position), 0);
    EXPECT_EQ(position, -250);
}

TEST_F(EposDriveTest, StatusBit15AndVersionAreReadBySdo)
{
    bringUp(true);
    twin.setStatusBits(0x8000, true);
    EXPECT_EQ(drive->readIsPositionReferencedToHome(), 1);
    twin.setStatusBits(0x8000, false);
    EXPECT_EQ(drive->readIsPositionReferencedToHome(), 0);
    // The master reads the mode display after each status change it sees.
    EXPECT_EQ(twin.journal({0x6041}), (Journal{"R6041/00", "R6041/00"})) << "by SDO although mapped";

    twin.setEposVersion(3);
    EXPECT_EQ(drive->readEposVersion(), 3);
    // Just 1018h is refused, so the version read fails while other objects still answer. The
    // result has to be negative, as positive numbers are versions.
    twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x1018; });
    ParloTest::CDiagCapture diag;
    EXPECT_LT(drive->readEposVersion(), 0);
    EXPECT_EQ(diag.countContaining("Return code "), 1) << "reported";
}

TEST_F(EposDriveTest, VendorValues)
{
    // The values expose a wrong width: -2 zero-extended from 16 bits would read 65534, and 70000
    // cut to 16 bits would read 4464.
    twin.setValue<short>(0x2027, 0, -12);
    twin.setValue<short>(0x20F4, 0, -2);
    twin.setValue<unsigned short>(0x2003, 1, 0x2126);
    twin.setValue<unsigned int>(0x2210, 1, 70000);
    twin.setValue<unsigned int>(0x200C, 3, 0xCAFE);
    bringUp(false);

    short current = 0;
    EXPECT_EQ(drive->readActualCurrentAveraged(current), 0);
    EXPECT_EQ(current, -12);
    int followingError = 0;
    EXPECT_EQ(drive->readActualFollowingError(followingError), 0);
    EXPECT_EQ(followingError, -2) << "sign-extended";
    unsigned short version = 0;
    EXPECT_EQ(drive->readFirmwareVersion(version), 0);
    EXPECT_EQ(version, 0x2126);
    unsigned int pulses = 0;
    EXPECT_EQ(drive->readEncoderPulseNumber(pulses), 0);
    EXPECT_EQ(pulses, 70000u) << "32 bits on a version 2 drive";
    unsigned int memory = 0;
    EXPECT_EQ(drive->readCustomPersistentMemory(2, memory), 0);
    EXPECT_EQ(memory, 0xCAFEu);

    twin.clearJournal();
    ParloTest::CDiagCapture diag;
    // Valid indexes are 0 to 3, each one below its sub-index: 2 read 200Ch/03 above. 4 fails the
    // assertion, which is reported once, and no SDO follows.
    EXPECT_EQ(drive->readCustomPersistentMemory(4, memory), -513);
    EXPECT_EQ(diag.count("Assertion failed: Index < 4"), 1);
    EXPECT_TRUE(twin.journal().empty());
}

TEST(EposV1Drive, EncoderPulseNumberHas16Bits)
{
    ParloTest::CDriveBench<CEposDrive, ParloTest::CEposV1TestDrive> bench;
    bench.twin().setValue<unsigned short>(0x2210, 1, 512);
    CEposDrive& drive = bench.addDrive();
    // All bits are set beforehand: if the 16-bit read filled just the lower half, the result would
    // be 0xFFFF0200 and not 512.
    unsigned int pulses = 0xFFFFFFFFu;
    EXPECT_EQ(drive.readEposVersion(), 1);
    EXPECT_EQ(drive.readEncoderPulseNumber(pulses), 0);
    EXPECT_EQ(pulses, 512u) << "zero-extended";
}

TEST_F(Epos4DriveTest, VendorValues)
{
    twin.setValue<unsigned int>(0x3000, 5, 4096);
    twin.setValue<unsigned int>(0x210C, 1, 99);
    // The firmware version is the upper half of 1018h sub-index 3: 0x01700005 shifted right by 16
    // is 0x0170.
    twin.setRevisionNumber(0x01700005);
    bringUp(false);

    unsigned int pulses = 0;
    EXPECT_EQ(drive->readEncoderPulseNumber(pulses), 0);
    EXPECT_EQ(pulses, 4096u);
    unsigned int memory = 0;
    EXPECT_EQ(drive->readCustomPersistentMemory(0, memory), 0);
    EXPECT_EQ(memory, 99u);
    EXPECT_EQ(drive->readCustomPersistentMemory(4, memory), -513);
    unsigned short version = 0;
    EXPECT_EQ(drive->readFirmwareVersion(version), 0);
    EXPECT_EQ(version, 0x0170) << "the major revision";
    // The whole journal is compared: three reads in call order, and nothing for the refused index
    // 4.
    EXPECT_EQ(twin.journal(), (Journal{"R3000/05", "R210C/01", "R1018/03"}));
}

TEST(EposEmcyTexts, EachGenerationHasItsOwn)
{
    struct CCase
    {
        int code;
        const char* epos;
        const char* epos4;
    };
    // 1081h and 1803h show that different codes can share one text. In the last row neither
    // generation has a text of its own.
    const CCase cases[] = {
        {0x81FD, "CAN Bus Off error", nullptr},
        {0x8611, nullptr, "Following error - Difference between Position demand value and Position actual value "
                          "higher than Following error window."},
        {0xFF01, "Hall Sensor Error - The motor hall sensors report an impossible signal combination",
         "System overloaded error - device has not enough free resources to process new commands."},
        {0x81FE, "CAN Rx Queue Overrun", "CAN Rx queue overflow"},
        {0x1081, nullptr, "Critical error occurred during boot-up"},
        {0x1803, nullptr, "Critical error occurred during boot-up"},
        {0x5483, nullptr, "A hardware problem was detected"},
        {0x6185, nullptr, "An internal software error occurred"},
        {0x2310, nullptr, "Overcurrent error"},
        {0xFF14, nullptr, "Auto tuning buffer overflow error"},
        {0xFF05, nullptr, nullptr},
    };
    // Each node is declared before the drive that points to it and is therefore destroyed after
    // it.
    CRemoteDevice node(5);
    CEposDrive epos(&node);
    CRemoteDevice node4(6);
    CEpos4Drive epos4(&node4);
    for (const CCase& c : cases) {
        // nullptr: the CiA 402 text, which falls back to CiA 301.
        EXPECT_STREQ(epos.getEmcyErrMsg(c.code), c.epos != nullptr ? c.epos : DS402::EmcyErrCode::toString(c.code))
            << std::hex << c.code;
        EXPECT_STREQ(epos4.getEmcyErrMsg(c.code), c.epos4 != nullptr ? c.epos4 : DS402::EmcyErrCode::toString(c.code))
            << std::hex << c.code;
    }
    // The loop compares this code with the CiA 402 text; this line adds that the EPOS text does
    // not show through on an EPOS4.
    EXPECT_STRNE(epos4.getEmcyErrMsg(0x81FD), "CAN Bus Off error");
    EXPECT_STREQ(DS402::EmcyErrCode::toString(0x1081), DS301::EmcyErrCode::toString(0x1081));
    // The drive base keeps the CiA 402 texts.
    CRemoteDevice node3(7);
    CEposDriveBase base(&node3);
    EXPECT_STREQ(base.getEmcyErrMsg(0x81FD), DS402::EmcyErrCode::toString(0x81FD));
}

TEST(EposBitRate, CodesOfTheRates)
{
    // The codes have a gap: 125K is 4 and 50K is 6, with no rate for 5.
    const std::pair<eBaudRate, unsigned char> known[] = {{BAUDRATE_1000K, 0}, {BAUDRATE_800K, 1}, {BAUDRATE_500K, 2},
                                                         {BAUDRATE_250K, 3},  {BAUDRATE_125K, 4}, {BAUDRATE_50K, 6},
                                                         {BAUDRATE_20K, 7},   {BAUDRATE_AUTO, 9}};
    for (const auto& rate : known) {
        // Preset to the opposite of the expected result, here and in the loop below, so a flag
        // that is not written fails the test.
        bool ok = false;
        EXPECT_EQ(CEposDriveBase::toEposCANBitRate(rate.first, &ok), rate.second) << rate.first;
        EXPECT_TRUE(ok);
    }
    for (eBaudRate rate : {BAUDRATE_10K, BAUDRATE_100K}) {
        bool ok = true;
        // 9 is also the code for BAUDRATE_AUTO, so the returned code alone cannot tell an
        // unsupported rate; the flag does.
        EXPECT_EQ(CEposDriveBase::toEposCANBitRate(rate, &ok), 9);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(CEposDriveBase::toEposCANBitRate(BAUDRATE_250K, nullptr), 3);
}

namespace {

// 2000h and 2001h are the local node's own objects, so a plain SDO peer
// holds them for the drive.
class EposNodeSettingsTest : public ParloTest::DeviceNetworkTest
{
protected:
    void SetUp() override
    {
        ParloTest::DeviceNetworkTest::SetUp();
        peer().setObject(0x2000, 0, {5});
        peer().setU16(0x2001, 0, 0);
        peer().clearFrames();
    }
    // Initialised when the fixture is constructed, before SetUp() runs, so device has to exist by
    // the end of the base class constructor.
    CEposDrive drive{device.get()};
};

} // namespace

TEST_F(EposNodeSettingsTest, NodeIdAndBitRate)
{
    unsigned char nodeId = 0;
    EXPECT_EQ(drive.readNodeId(nodeId), 0);
    EXPECT_EQ(nodeId, 5);
    EXPECT_EQ(drive.writeNodeId(9), 0);
    EXPECT_EQ(peer().object(0x2000, 0), std::vector<unsigned char>{9});
    EXPECT_EQ(drive.writeCANBitrate(BAUDRATE_500K), 0);
    // 500K is code 2, written as 16 bits with the low byte first; the node id above is a single
    // byte.
    EXPECT_EQ(peer().object(0x2001, 0), (std::vector<unsigned char>{2, 0}));
    EXPECT_EQ(accesses(), (Journal{"R2000/00", "W2000/00=09", "W2001/00=0002"}));

    tx.clear();
    // 100K has no code of its own. The conversion yields 9 for it, which must not go out, as that
    // is the code of BAUDRATE_AUTO; the object keeps the 2 written before.
    EXPECT_EQ(drive.writeCANBitrate(BAUDRATE_100K), -201);
    EXPECT_TRUE(tx.texts().empty()) << "no frame";
    EXPECT_EQ(peer().object(0x2001, 0), (std::vector<unsigned char>{2, 0}));
}
