// "PDOConfig" of a device element, built on a logical device of a node that
// is on no bus.
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/canopen/CANopenTestFactories.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh fixture, so PDO lists start empty, while several configure() calls within
// one test work on the same driver and logical device. Tests of repeated runs rely on that.
class PdoConfigurationTest : public ::testing::Test
{
protected:
    // Wraps the fragment in a Device root, because the driver takes its properties from that
    // element, then runs the PDO step directly, without a connect. An exception from either call
    // reaches the test.
    void configure(const std::string& pdoConfig)
    {
        driver.setProperties(OrxTest::parseXml("<Device>" + pdoConfig + "</Device>").get_child("Device"));
        driver.writePdoConfiguration();
    }

    const Zub::CPdoList& list(Zub::CLogicalDevice::ePdoType type) const { return *logical->pdoList(type); }

    static std::vector<unsigned int> mapping(Zub::IPDO* pdo)
    {
        std::vector<unsigned int> values;
        // The loop ends at the first null entry, so mappingEntry() must return null just past the
        // last one. The position is an unsigned char and would wrap from 255 to 0 if no null came.
        for (unsigned char position = 0; Zub::IMappingEntry* entry = pdo->mappingEntry(position); ++position)
            values.push_back(entry->mappingValue());
        return values;
    }

    // Declaration order matters: the logical device points to the node and the driver gets a raw
    // pointer to the logical device. Members are destroyed in reverse, so the driver goes first
    // and the node last.
    Zub::CRemoteDevice node{6};
    std::unique_ptr<Zub::CLogicalDevice> logical{new Zub::CLogicalDevice(&node, 0)};
    OrxTest::CTestCANopenDriver driver{"Io6", logical.get()};
};

TEST_F(PdoConfigurationTest, BuildsReceivePdosThenTransmitPdosWithTheirMapping)
{
    // Mapped is repeated within one element, and each occurrence is one mapping entry, in written
    // order. TPDO 1 stands before TPDO 0 to show that the list follows the document and not the
    // PDO numbers.
    configure(R"(<PDOConfig>
                   <TPDO No="1" Inhibit="50" TxType="257" Mapped="64010110"/>
                   <RPDO No="0" Mapped="62000108" Mapped="62000208" Mapped="64110110"/>
                   <TPDO No="0" Mapped="60000108" Inhibit="soon" TxType="fast"/>
                 </PDOConfig>)");
    ASSERT_EQ(1u, list(Zub::CLogicalDevice::RX_PDO).size());
    ASSERT_EQ(2u, list(Zub::CLogicalDevice::TX_PDO).size());

    Zub::IPDO* rpdo = list(Zub::CLogicalDevice::RX_PDO).at(0);
    EXPECT_EQ(0, rpdo->getPdoNum());
    EXPECT_EQ((std::vector<unsigned int>{0x62000108, 0x62000208, 0x64110110}), mapping(rpdo));

    auto* tpdo1 = dynamic_cast<Zub::CRemoteTxPDO*>(list(Zub::CLogicalDevice::TX_PDO).at(0));
    ASSERT_NE(nullptr, tpdo1);
    EXPECT_EQ(1, tpdo1->getPdoNum());
    EXPECT_EQ(50, tpdo1->getInhibitTime());
    // The configured 257 is 0x101, and its low byte, 1, is what remains as the transmission type.
    EXPECT_EQ(1, tpdo1->transmissionType());
    EXPECT_EQ((std::vector<unsigned int>{0x64010110}), mapping(tpdo1));

    // Texts that are no numbers count as absent: inhibit 0, the PDO's own type.
    auto* tpdo0 = dynamic_cast<Zub::CRemoteTxPDO*>(list(Zub::CLogicalDevice::TX_PDO).at(1));
    ASSERT_NE(nullptr, tpdo0);
    EXPECT_EQ(0, tpdo0->getInhibitTime());
    EXPECT_EQ(254, tpdo0->transmissionType());
}

TEST_F(PdoConfigurationTest, ASecondRunOrAnEqualNumberAddsNoSecondPdo)
{
    // Number 256 is 0x100, whose low byte is 0, so the second RPDO counts as RPDO 0 again. The
    // first one wins: 62000208 is neither appended nor put in place of 62000108.
    const std::string config = R"(<PDOConfig>
                                    <RPDO No="0" Mapped="62000108"/>
                                    <RPDO No="256" Mapped="62000208"/>
                                    <TPDO No="0" Mapped="60000108"/>
                                  </PDOConfig>)";
    configure(config);
    configure(config);
    ASSERT_EQ(1u, list(Zub::CLogicalDevice::RX_PDO).size());
    EXPECT_EQ((std::vector<unsigned int>{0x62000108}), mapping(list(Zub::CLogicalDevice::RX_PDO).at(0)));
    EXPECT_EQ(1u, list(Zub::CLogicalDevice::TX_PDO).size());
}

TEST_F(PdoConfigurationTest, WithoutPdoConfigNothingIsBuilt)
{
    // The first call has no PDOConfig element, the second an empty one; neither may throw.
    configure("");
    configure("<PDOConfig/>");
    EXPECT_TRUE(list(Zub::CLogicalDevice::RX_PDO).isEmpty());
    EXPECT_TRUE(list(Zub::CLogicalDevice::TX_PDO).isEmpty());
}

TEST_F(PdoConfigurationTest, APdoWithoutNumberOrAttributesIsAConfigurationError)
{
    EXPECT_THROW(configure(R"(<PDOConfig><RPDO Mapped="62000108"/></PDOConfig>)"),
                 boost::property_tree::ptree_bad_path);
    EXPECT_THROW(configure("<PDOConfig><TPDO/></PDOConfig>"), boost::property_tree::ptree_bad_path);
    // Here the number is present and the mapping is bad. Both property tree exceptions derive from
    // std::runtime_error, so this check leaves the exact type open.
    EXPECT_THROW(configure(R"(<PDOConfig><TPDO No="0" Mapped="zz"/></PDOConfig>)"), std::runtime_error);
}

// Stopping at the G would give 0x06200010, that is object 0x0620 sub 0 with 16 bits, instead of an
// error.
TEST_F(PdoConfigurationTest, AMappingValueIsReadWhole)
{
    // Its leading number would map another object.
    EXPECT_EQ("Value \"6200010G\" of RPDO 0 Mapped is not a hexadecimal number from 0 to FFFFFFFF",
              OrxTest::messageOf<boost::property_tree::ptree_bad_data>(
                  [&] { configure(R"(<PDOConfig><RPDO No="0" Mapped="6200010G"/></PDOConfig>)"); }));
    EXPECT_EQ("Value \"0x60000108 ms\" of TPDO 0 Mapped is not a hexadecimal number from 0 to FFFFFFFF",
              OrxTest::messageOf<boost::property_tree::ptree_bad_data>(
                  [&] { configure(R"(<PDOConfig><TPDO No="0" Mapped="0x60000108 ms"/></PDOConfig>)"); }));
    // Both lists must still be empty here, since the sizes checked further down count what the
    // last configure() adds.
    EXPECT_TRUE(list(Zub::CLogicalDevice::RX_PDO).isEmpty());
    EXPECT_TRUE(list(Zub::CLogicalDevice::TX_PDO).isEmpty());
    // The CANopen mark after the digits changes nothing.
    configure(R"(<PDOConfig><RPDO No="1" Mapped=" 0X62000208 " Mapped="062000308" Mapped="62000408h"/>
                   <TPDO No="0" Mapped="0x60000108H"/></PDOConfig>)");
    ASSERT_EQ(1u, list(Zub::CLogicalDevice::RX_PDO).size());
    // Surrounding blanks, an upper-case 0X, a ninth digit that is a leading zero and a trailing h
    // all leave the value unchanged.
    EXPECT_EQ((std::vector<unsigned int>{0x62000208, 0x62000308, 0x62000408}),
              mapping(list(Zub::CLogicalDevice::RX_PDO).at(0)));
    ASSERT_EQ(1u, list(Zub::CLogicalDevice::TX_PDO).size());
    EXPECT_EQ((std::vector<unsigned int>{0x60000108}), mapping(list(Zub::CLogicalDevice::TX_PDO).at(0)));
}

// A value that does not convert, in any element, builds no PDO at all: one
// with the values before it would be kept by the next run.
TEST_F(PdoConfigurationTest, ARefusedValueBuildsNoPdo)
{
    // The bad value sits between two valid elements, so RPDO 0 shows that conversion of the whole
    // configuration comes before the first PDO is built.
    const std::string config = R"(<PDOConfig>
                                    <RPDO No="0" Mapped="62000108"/>
                                    <RPDO No="1" Mapped="62000108" Mapped="6200zz08"/>
                                    <TPDO No="0" Mapped="60000108"/>
                                  </PDOConfig>)";
    // The second run must fail just like the first. A PDO left behind would be skipped as an equal
    // number and keep its incomplete mapping.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ("Value \"6200zz08\" of RPDO 1 Mapped is not a hexadecimal number from 0 to FFFFFFFF",
                  OrxTest::messageOf<boost::property_tree::ptree_bad_data>([&] { configure(config); }));
        EXPECT_TRUE(list(Zub::CLogicalDevice::RX_PDO).isEmpty());
        EXPECT_TRUE(list(Zub::CLogicalDevice::TX_PDO).isEmpty());
    }
    // The number is read as a signed decimal, unlike the hexadecimal mapping. A bad TPDO also
    // holds back the valid RPDO before it, so the check spans both directions.
    EXPECT_EQ("Value \"x\" of TPDO No is not a whole number from -2147483648 to 2147483647",
              OrxTest::messageOf<boost::property_tree::ptree_bad_data>([&] {
                  configure(R"(<PDOConfig><RPDO No="0" Mapped="62000108"/><TPDO No="x"/></PDOConfig>)");
              }));
    EXPECT_TRUE(list(Zub::CLogicalDevice::RX_PDO).isEmpty());
}

} // namespace
