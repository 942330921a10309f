// The Elmo drive against the twin drive: user arrays, EnDat resets and the
// Elmo emergency texts.
#include "parlo/driver/ds402/ElmoDrive.h"
#include "parlo/emcy/EmcyErrCode.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Zub;
using Zub::Elmo::CElmoDrive;

namespace {

using Journal = std::vector<std::string>;

class ElmoDriveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = &bench.bringUp({{0x6041, 0}}, {{0x6040, 0}}, false);
        ASSERT_TRUE(bench.ready());
        // Start-up accesses are dropped, so the journals in the tests hold what the tests
        // themselves cause.
        bench.twin().clearJournal();
    }

    ParloTest::CDriveBench<CElmoDrive> bench;
    CElmoDrive* drive = nullptr;
};

} // namespace

TEST_F(ElmoDriveTest, IntegerArrayIndexesZeroTo23AreSubIndexes1To24)
{
    bench.twin().setValue<int>(0x2F00, 24, -77);
    int value = 0;
    EXPECT_EQ(drive->readUserIntegerArray(23, &value), 0);
    EXPECT_EQ(value, -77);
    EXPECT_EQ(drive->writeUserIntergerArray(0, 0x12345678), 0);
    // The journal prints sub-indexes in hex: index 23 is sub-index 24, shown as 18.
    EXPECT_EQ(bench.twin().journal({0x2F00}), (Journal{"R2F00/18", "W2F00/01=12345678"}));

    bench.twin().clearJournal();
    // 24 is the first index past the end. The last value is the smallest int, written as a
    // difference because 2147483648 does not fit an int; the range check must hold for it too.
    for (int index : {24, -1, 1000, -2147483647 - 1}) {
        EXPECT_EQ(drive->readUserIntegerArray(index, &value), -513) << index;
        EXPECT_EQ(drive->writeUserIntergerArray(index, 1), -513) << index;
        float real = 0;
        EXPECT_EQ(drive->readUserFloatArray(index, &real), -513) << index;
        EXPECT_EQ(drive->writeUserFloatArray(index, 1.0f), -513) << index;
    }
    EXPECT_TRUE(bench.twin().journal().empty()) << "nothing sent";
    // The journal shows object accesses at the twin; the frame list shows that nothing was put on
    // the bus either.
    bench.network.sent().clear();
    EXPECT_EQ(drive->readUserIntegerArray(-1, &value), -513);
    EXPECT_TRUE(bench.network.sent().frames().empty());
    EXPECT_EQ(drive->readUserIntegerArray(0, nullptr), -22);
}

TEST_F(ElmoDriveTest, FloatArrayCarriesTheFourBytesOfTheFloat)
{
    const float value = 1.5f;
    std::uint32_t bits = 0;
    // memcpy takes the bit pattern, where a cast to an integer would give 1. For 1.5f that is
    // 3FC00000: sign 0, biased exponent 127, top fraction bit set.
    std::memcpy(&bits, &value, 4);
    EXPECT_EQ(drive->writeUserFloatArray(0, value), 0);
    EXPECT_EQ(bench.twin().value<std::uint32_t>(0x2F01, 1), bits);
    EXPECT_EQ(bench.twin().journal({0x2F01}), Journal{"W2F01/01=3FC00000"});

    // -0.25 has an exact binary form, so it can be compared for equality after the transfer.
    bench.twin().setValue<float>(0x2F01, 24, -0.25f);
    float read = 0;
    EXPECT_EQ(drive->readUserFloatArray(23, &read), 0);
    EXPECT_EQ(read, -0.25f);
}

TEST_F(ElmoDriveTest, EnDatResetsWriteOneToTheirSubIndex)
{
    EXPECT_EQ(drive->resetEnDatAbsoluteEncoderPosition(), 0);
    EXPECT_EQ(drive->resetEnDatAbsoluteEncoderError(), 0);
    // Both are 16-bit writes, as the four digits show; sub-index 1 resets the position, 2 the
    // error.
    EXPECT_EQ(bench.twin().journal({0x20FC}), (Journal{"W20FC/01=0001", "W20FC/02=0001"}));
}

TEST_F(ElmoDriveTest, UnreachableNodeGivesTheSdoCode)
{
    // The hook goes in after start-up, which it would disturb. Index 3 is in range, so the code
    // comes from the failed transfer and not from the range check.
    bench.twin().setReadHook([](unsigned short, unsigned char) { return false; });
    int value = 0;
    EXPECT_EQ(drive->readUserIntegerArray(3, &value), -1051) << "general error 08000000h";
}

TEST(ElmoEmcyTextTest, ElmoTextsWithTheirBlanksThenTheProfiles)
{
    // Looking up a text needs no network, so a bare node is enough.
    CRemoteDevice node(5);
    CElmoDrive drive(&node);
    EXPECT_STREQ(drive.getEmcyErrMsg(0x7121),
                 "Motor stuck - the motor is powered but is not  moving according to the definition of CL[2] and "
                 "CL[3]");
    const std::string abort = drive.getEmcyErrMsg(0x5442);
    // The 17 characters end in a blank, which must survive, as must the words run together in the
    // two texts below.
    EXPECT_EQ(abort.substr(abort.size() - 17), "(See MF command) ");
    EXPECT_NE(std::string(drive.getEmcyErrMsg(0x6320)).find("inconsistentdatabase"), std::string::npos);
    EXPECT_NE(std::string(drive.getEmcyErrMsg(0x8611)).find("controllerToo tight"), std::string::npos);
    EXPECT_EQ(std::string(drive.getEmcyErrMsg(0x8611)).back(), ' ');
    EXPECT_STREQ(drive.getEmcyErrMsg(0xFF40), "Gantry slave disabled");
    // Other codes: the CiA 402 text, and behind it the CiA 301 one.
    EXPECT_STREQ(drive.getEmcyErrMsg(0x2311), "Continuous over current No.1");
    // Both comparisons together show that the CiA 402 lookup itself hands 1000h on to CiA 301.
    EXPECT_STREQ(drive.getEmcyErrMsg(0x1000), DS402::EmcyErrCode::toString(0x1000));
    EXPECT_STREQ(drive.getEmcyErrMsg(0x1000), DS301::EmcyErrCode::toString(0x1000));
}
