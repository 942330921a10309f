// The IOX3-24DO: 24 fixed outputs in three 8-bit objects, carried by the
// receive PDO the master configures, and the SYS TEC emergency texts.
#include "parlo/driver/ds401/SysTecIOX3_24DO.h"

#include "parlo/driver/ds401/SysTecEmcyErrCode.h"
#include "parlo/pdo/SlaveRxPDO.h"
#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/DS401TestSlaves.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

using namespace Zub;

namespace {

class SysTecIOX3Test : public ParloTest::ProfileNetworkTest
{
protected:
    CSysTecIOX3_24DO& module() { return static_cast<CSysTecIOX3_24DO&>(*profile); }
};

} // namespace

TEST_F(SysTecIOX3Test, AnOutputByteTravelsInTheFirstRxPdo)
{
    ParloTest::CDS401TestSlave& twin = addTwin<ParloTest::CDS401TestSlave>(ParloTest::byteOutputs(3));
    makeProfile<CSysTecIOX3_24DO>();
    // Must come before joinNetwork(): with false the mapping is written by the master rather than
    // taken over from the device, which the RxPDO checks below rely on.
    device.setInitPdoMappingFromDev(false);
    EXPECT_EQ(module().writeOutput(0, 1), -517) << "no outputs before the set-up";
    ASSERT_EQ(joinNetwork(), 0);
    EXPECT_FALSE(accessed("R1000/00")) << "the device type is not asked";
    EXPECT_FALSE(accessed("R6200/00")) << "nor are the outputs probed";

    CSlaveRxPDO* rx = twin.RxPDO(0);
    ASSERT_TRUE(rx->isValid());
    ASSERT_EQ(rx->mappedObjectCount(), 3);
    // A mapping entry packs index, sub-index and bit length: 6200h, 01h, 08h. Three entries of 8
    // bits give the 24 lines in 3 channels.
    EXPECT_EQ(rx->mappingValue(0), 0x62000108u);
    EXPECT_EQ(rx->mappingValue(2), 0x62000308u);

    CDS401DigOutFunctionality* outputs = module().DigOut();
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(outputs->getNoOfIoLines(), 24);
    EXPECT_EQ(outputs->getNoOfChannels(), 3);
    EXPECT_EQ(outputs->setAccessGranularity(DS401_DIG_GRANULARITY_16), -202) << "8 bits only";

    startNode(twin);
    sent.clear();
    // Channel 2 is sub-index 3 and therefore the third data byte; the two bytes before it travel
    // along, still 0. COB-ID 205h is 200h for the first receive PDO plus node id 5.
    ASSERT_EQ(module().writeOutput(2, 0xFF), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return ParloTest::localValue(twin, 0x6200, 3) == 0xFF; }));
    EXPECT_EQ(ParloTest::frameTexts(sent.framesWithId(0x205)), std::vector<std::string>{"205#00 00 FF"});
    EXPECT_TRUE(accesses().empty()) << "no SDO while the output is mapped";
    // Channels run from 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(module().writeOutput(3, 1), -513);
}

TEST(SysTecIOX3_24DO, EmergencyTextsFallBackToTheIoProfile)
{
    CSysTecIOX3_24DO module(nullptr);
    EXPECT_STREQ(module.getEmcyErrMsg(0x5001), "Hardware reset caused by watchdog or reset button");
    EXPECT_STREQ(module.getEmcyErrMsg(0x2310), "Current at outputs too high (overload)");
    // The literal is split after the two UTF-8 bytes of the degree sign: a hex escape takes as
    // many hex digits as follow, and C is one.
    EXPECT_STREQ(module.getEmcyErrMsg(0x4201), "Internal device teperature above 60\xC2\xB0" "C (overheat)");
    EXPECT_STREQ(module.getEmcyErrMsg(0x1000), "Generic error");
    EXPECT_STREQ(SysTecIOXx::EmcyErrCode::toString(0x2310), "");
}
