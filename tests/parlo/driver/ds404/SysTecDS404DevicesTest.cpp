// The SYS TEC CiA 404 modules and the BeagleBone controller node against a
// CiA 404 twin: their blocks, the fixed PDOs the master assumes (and never
// writes), values arriving and leaving in them, and the direct operations.
#include "parlo/driver/ds404/BeagleboneBlackController.h"
#include "parlo/driver/ds404/SysTecIOX4_8AI.h"
#include "parlo/driver/ds404/SysTecIOX5_8RTD.h"
#include "parlo/driver/ds404/SysTecIOX6_8AO.h"

#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/DS404TestTwin.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zub;
using ParloTest::CDS404TestTwin;

namespace {

// Puts one module's profile and its simulated counterpart on a network. A test calls joined()
// first: twin is null until then, and the helpers below read the traffic and the profile that
// joining produced.
class SysTecDS404Test : public ParloTest::ProfileNetworkTest
{
protected:
    // Reading the PDO mapping from the device is switched off before joinNetwork(), since the
    // choice has to be in place when joining runs. The join is checked with EXPECT_EQ, because a
    // fatal ASSERT_ needs a void function and this one returns the module.
    template <class Device>
    Device& joined()
    {
        twin = &addTwin<CDS404TestTwin>();
        Device& module = makeProfile<Device>();
        device.setInitPdoMappingFromDev(false);
        EXPECT_EQ(joinNetwork(), 0);
        return module;
    }
    // Configuration writes of PDO objects (1400h-1BFFh).
    std::vector<std::string> pdoConfigurationWrites()
    {
        std::vector<std::string> out;
        // An access reads like W6112/03=00, so characters 1 and 2 are the high byte of the object
        // index. Comparing them as text is enough, because digits sort before capital letters: 14
        // up to 1B passes, while the 61 of W6112 sorts after 1B and is left out.
        for (const std::string& access : accesses())
            if (access[0] == 'W' && access.compare(1, 2, "14") >= 0 && access.compare(1, 2, "1B") <= 0)
                out.push_back(access);
        return out;
    }
    std::vector<unsigned short> inhibitTimes()
    {
        std::vector<unsigned short> out;
        // Keeps the order of the PDO list, so expected values are given PDO by PDO. The cast to a
        // reference throws on an entry of another type instead of yielding null.
        for (IPDO* pdo : profile->pdoList(CLogicalDevice::TX_PDO)->items())
            out.push_back(dynamic_cast<CRemoteTxPDO&>(*pdo).getInhibitTime());
        return out;
    }

    CDS404TestTwin* twin = nullptr;
};

} // namespace

TEST_F(SysTecDS404Test, IOX4ValuesArriveInItsFourSixByteTxPdos)
{
    CSysTecIOX4_8AI& module = joined<CSysTecIOX4_8AI>();
    const CPdoList* txPdos = module.pdoList(CLogicalDevice::TX_PDO);
    ASSERT_EQ(txPdos->size(), 4);
    // Four PDOs of six bytes give 24 bytes, which is what eight channels of a 16-bit value and an
    // 8-bit status add up to.
    for (IPDO* pdo : txPdos->items())
        EXPECT_EQ(pdo->mappedBytes(), 6);
    EXPECT_EQ(inhibitTimes(), (std::vector<unsigned short>{1013, 1015, 1017, 1019}));
    EXPECT_TRUE(pdoConfigurationWrites().empty()) << "nothing of the PDOs is written to the module";
    CDS404AnalogInFunctionBlock* inputs = module.getFunctionBlockAnalogIn();
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->getDataType(), DS404_DATA_TYPE_INT16);

    ParloTest::CEventRecorder listener;
    listener.listenTo(*inputs);
    startNode(*twin);
    // The status first: it raises no event, and is in the image by the
    // time the process value's event comes.
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6150, 2, 0x11));
    // Sub-indexes count from 1 and the driver's channels from 0, so sub-index 1 is channel 0 and
    // sub-index 8 is channel 7.
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x7130, 1, 100));
    // 0xFFFB is -5 as a signed 16-bit number, the value read back below for channel 1.
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x7130, 2, 0xFFFB));
    // The event code holds the channel in its high byte and 1 in its low byte: 0x0701 is channel
    // 7.
    ASSERT_TRUE(listener.waitFor(0x0001));
    ASSERT_TRUE(listener.waitFor(0x0101));
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x7130, 8, 321));
    ASSERT_TRUE(listener.waitFor(0x0701));
    for (int event : listener.events())
        EXPECT_TRUE(event == 0x0001 || event == 0x0101 || event == 0x0701) << std::hex << event;

    sent.clear();
    short value = 0;
    EXPECT_EQ(module.readAnalogValue(1, value), 0);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(module.readAnalogValue(7, value), 0);
    EXPECT_EQ(value, 321);
    unsigned char status = 0;
    EXPECT_EQ(module.readChannelStatus(1, status), 0);
    EXPECT_EQ(status, 0x11);
    EXPECT_TRUE(accesses().empty()) << "values and status of an operational module come from the image";
    // Channels run from 0 to 7; 8 is refused with -22 and causes no frame.
    EXPECT_EQ(module.readAnalogValue(8, value), -22);
    EXPECT_EQ(framesSent(), 0u);
}

TEST_F(SysTecDS404Test, IOX4ChannelEnableIsTheOperatingMode)
{
    CSysTecIOX4_8AI& module = joined<CSysTecIOX4_8AI>();
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6112, 3, 7));
    sent.clear();
    bool enabled = false;
    EXPECT_EQ(module.accessChannelEnabled(2, enabled, DATA_ACCESS_WRITE), 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6112, 3), 0u);
    // A single write and no read before it: disabling replaces the whole mode, here 7, with 0.
    EXPECT_EQ(accesses(), std::vector<std::string>{"W6112/03=00"});

    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6112, 5, 1));
    EXPECT_EQ(module.accessChannelEnabled(4, enabled, DATA_ACCESS_READ), 0);
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6112, 5, 2));
    EXPECT_EQ(module.accessChannelEnabled(4, enabled, DATA_ACCESS_READ), 0);
    EXPECT_FALSE(enabled) << "only mode 1 is enabled";
}

TEST_F(SysTecDS404Test, IOX5HasTheSamePdosWithItsOwnInhibitTimes)
{
    CSysTecIOX5_8RTD& module = joined<CSysTecIOX5_8RTD>();
    EXPECT_EQ(inhibitTimes(), (std::vector<unsigned short>{501, 503, 505, 507}));
    // startNode() is not called here and the traffic is not looked at, so this checks the value of
    // channel 3, not the way it travelled.
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x7130, 4, 2215));
    short temperature = 0;
    EXPECT_EQ(module.readTemperature(3, temperature), 0);
    EXPECT_EQ(temperature, 2215);
    EXPECT_STREQ(module.getEmcyErrMsg(0xFF05), "Short circuit at input");
    EXPECT_STREQ(module.getEmcyErrMsg(0x5030), "Sensor fault");
}

TEST_F(SysTecDS404Test, IOX6OutputTravelsInTheSecondRxPdo)
{
    CSysTecIOX6_8AO& module = joined<CSysTecIOX6_8AO>();
    ASSERT_EQ(module.pdoList(CLogicalDevice::RX_PDO)->size(), 2);
    EXPECT_TRUE(pdoConfigurationWrites().empty());
    startNode(*twin);
    sent.clear();
    // Channel 5 is sub-index 6. Four 16-bit outputs fill an eight-byte PDO, so it is the second
    // value of the second PDO, in bytes 2 and 3. -100 is 0xFF9C, sent low byte first as 9C FF.
    ASSERT_EQ(module.writeAnalogOutput(5, -100), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return ParloTest::localValue(*twin, 0x7300, 6) == 0xFF9Cu; }));
    EXPECT_EQ(ParloTest::frameTexts(sent.framesWithId(0x305)),
              std::vector<std::string>{"305#00 00 9C FF 00 00 00 00"});
    EXPECT_TRUE(sent.framesWithId(0x205).empty());
    EXPECT_TRUE(accesses().empty());
    EXPECT_STREQ(module.getEmcyErrMsg(0x6103), "Unused software interrupt occured");
}

TEST_F(SysTecDS404Test, BeagleboneBlocks)
{
    CBeagleboneBlackController& board = joined<CBeagleboneBlackController>();
    EXPECT_EQ(board.getFunctionBlock(DS404_DIGITAL_INPUT), nullptr);
    CDS404ControllerFunctionBlock* controller = board.getFunctionBlockController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getDataType(), DS404_DATA_TYPE_REAL32);
    EXPECT_EQ(controller->channelCount(), 2);
    unsigned char channels = 0;
    ASSERT_NE(board.getFunctionBlockAnalogIn(), nullptr);
    board.getFunctionBlockAnalogIn()->getNoOfChannels(channels);
    EXPECT_EQ(channels, 8);
    ASSERT_NE(board.getFunctionBlockAnalogOut(), nullptr);
    board.getFunctionBlockAnalogOut()->getNoOfChannels(channels);
    EXPECT_EQ(channels, 2);
    ASSERT_NE(board.getFunctionBlockDigitalOut(), nullptr);
    EXPECT_EQ(board.getFunctionBlockDigitalOut()->getNoOfIoLines(), 2);
    EXPECT_TRUE(pdoConfigurationWrites().empty());
    EXPECT_EQ(inhibitTimes(), std::vector<unsigned short>{100});

    sent.clear();
    EXPECT_EQ(controller->writeSetpoint1(1, 2.5f), 0);
    // The twin's value is compared as raw bits, so the float is copied bit by bit instead of
    // converted: 2.5 is 0x40200000.
    float setpoint = 2.5f;
    std::uint32_t bits;
    std::memcpy(&bits, &setpoint, 4);
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6402, 2), bits);
    EXPECT_EQ(board.getFunctionBlockDigitalOut()->writeState(0, 1, CDS404DigOutFunctionBlock::Access8Lines), 0);
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6200, 1), 1u);
    DS404::CControlByte control(0x03);
    EXPECT_EQ(controller->writeControlByte(1, control), 0);
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6425, 2), 3u);
    // The three writes go out as single object accesses in call order, with the width of their
    // object: four bytes for the setpoint, one for the others.
    EXPECT_EQ(accesses(), (std::vector<std::string>{"W6402/02=40200000", "W6200/01=01", "W6425/02=03"}));
}
