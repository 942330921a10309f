// Host-defined PDOs through connects of the bus: a connect builds a PDO whole
// or not at all, and what it could not build is not kept by the next one.
#include "orlix/common/Exceptions.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PDO.h"
#include "parlo/pdo/PdoList.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PdoConnectTestCases {

using CANopenTest::CCANopenNetwork;
using CANopenTest::downloadsTo;

std::vector<unsigned char> u32(unsigned int value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

class PdoConnectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        network = new CCANopenNetwork({6});
        // The mapped objects, read into the process data image.
        for (unsigned char sub = 1; sub <= 3; ++sub)
            network->twin(6).setObject(0x6200, sub, {0});
        // Preset entries write these.
        network->twin(6).setU32(0x2001, 1, 0);
        network->twin(6).setU16(0x2002, 0, 0);
    }
    static void TearDownTestSuite()
    {
        delete network;
        network = nullptr;
    }
    void TearDown() override { CCANopenNetwork::shutdownEnvironment(); }

    // The test driver "Io6" on node 6 with the given elements. Its factory
    // checks nothing while the configuration is read: what is wrong reaches
    // the connect.
    static Orx::CParloCANopenBus* configure(const std::string& elements)
    {
        network->configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1"),
                                                         CANopenTest::driverXml("Io6", "CAN1", 6, elements)));
        return CCANopenNetwork::bus("CAN1");
    }

    static const Zub::CPdoList& rxPdos()
    {
        return *CCANopenNetwork::driver("Io6")->getCANopenDevice()->pdoList(Zub::CLogicalDevice::RX_PDO);
    }

    static std::vector<unsigned int> mapping(Zub::IPDO* pdo)
    {
        std::vector<unsigned int> values;
        for (unsigned char position = 0; Zub::IMappingEntry* entry = pdo->mappingEntry(position); ++position)
            values.push_back(entry->mappingValue());
        return values;
    }

    static ParloTest::CTestSdoServer& twin() { return network->twin(6); }

    static CCANopenNetwork* network;
};

CCANopenNetwork* PdoConnectTest::network = nullptr;

TEST_F(PdoConnectTest, AMappingThatDoesNotConvertFailsEveryConnectAndBuildsNoPdo)
{
    Orx::CParloCANopenBus* bus =
        configure(R"(<PDOConfig><RPDO No="0" Mapped="62000108" Mapped="6200zz08"/></PDOConfig>)");
    twin().clearFrames();
    for (int connect = 0; connect < 2; ++connect) {
        EXPECT_THROW(bus->connect(), boost::property_tree::ptree_bad_data) << "connect " << connect;
        EXPECT_FALSE(bus->isConnected());
        EXPECT_TRUE(rxPdos().isEmpty()) << "connect " << connect;
    }
    EXPECT_TRUE(downloadsTo(twin(), 0x1600, 1).empty());
    EXPECT_TRUE(downloadsTo(twin(), 0x1400, 1).empty());
}

TEST_F(PdoConnectTest, APdoTheNodeRefusedHalfWayIsWrittenWholeByTheNextConnect)
{
    twin().setObject(0x1600, 0, {0});
    twin().setU32(0x1600, 1, 0);
    // The node refuses the second mapping entry once.
    twin().removeObject(0x1600, 2);
    Orx::CParloCANopenBus* bus =
        configure(R"(<PDOConfig><RPDO No="0" Mapped="62000108" Mapped="62000208"/></PDOConfig>)");
    EXPECT_THROW(bus->connect(), Orx::CDeviceAccessException);
    EXPECT_FALSE(bus->isConnected());
    EXPECT_EQ(u32(0x62000108), twin().object(0x1600, 1));
    EXPECT_EQ((std::vector<unsigned char>{0}), twin().object(0x1600, 0));
    // The host's PDO, which the next connect keeps, is whole.
    ASSERT_EQ(1u, rxPdos().size());
    EXPECT_EQ((std::vector<unsigned int>{0x62000108, 0x62000208}), mapping(rxPdos().at(0)));

    twin().setU32(0x1600, 2, 0);
    bus->connect();
    EXPECT_TRUE(bus->isConnected());
    EXPECT_EQ(1u, rxPdos().size());
    EXPECT_EQ((std::vector<unsigned char>{2}), twin().object(0x1600, 0));
    EXPECT_EQ(u32(0x62000108), twin().object(0x1600, 1));
    EXPECT_EQ(u32(0x62000208), twin().object(0x1600, 2));
    // Valid again: bit 31 of the COB-ID is clear.
    EXPECT_EQ(0, twin().object(0x1400, 1).at(3) & 0x80);
    bus->disconnect();
}

TEST_F(PdoConnectTest, HexadecimalValuesWithTheCANopenMarkReachTheNode)
{
    Orx::CParloCANopenBus* bus =
        configure(R"(<ObjDictEntries><ObjDictEntry Index="2001h" SubIndex="1H" Size="4" ValueHex="7h"/>
                       <ObjDictEntry Index="0x2002h" Size="2" Value="0x1234h"/></ObjDictEntries>
                     <PDOConfig><RPDO No="0" Mapped="62000308h" Mapped="0x62000108H"/></PDOConfig>)");
    bus->connect();
    EXPECT_EQ(u32(7), twin().object(0x2001, 1));
    EXPECT_EQ((std::vector<unsigned char>{0x34, 0x12}), twin().object(0x2002, 0));
    EXPECT_EQ((std::vector<unsigned char>{2}), twin().object(0x1600, 0));
    EXPECT_EQ(u32(0x62000308), twin().object(0x1600, 1));
    EXPECT_EQ(u32(0x62000108), twin().object(0x1600, 2));
    bus->disconnect();
}

} // namespace PdoConnectTestCases
