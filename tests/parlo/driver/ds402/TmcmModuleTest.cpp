// The Trinamic TMCM three-axis module against the twin drive, which serves
// axis 0 with its state machine and axes 1 and 2 with plain entries: the
// axes and their fixed PDOs, the RxPDOs' transmission type left alone,
// emergency routing and texts, the module's own handshake and halt, and
// quick stops.
#include "parlo/driver/ds402/TmcmEmcyErrCode.h"
#include "parlo/driver/ds402/TmcmLogicalDrive.h"
#include "parlo/driver/ds402/TmcmProfilePositionMode.h"
#include "parlo/driver/ds402/TmcmRemoteRxPDO.h"
#include "parlo/driver/ds402/TmcmTripleAxisStepperModule.h"
#include "parlo/emcy/EmcyErrCode.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "parlo/profiles/ds402/HomingMode.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ds402/QuickStopCheck.h"
#include "tests/support/parlo/Ds402Network.h"
#include "zub/Sigslot.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Zub;
using namespace Zub::Trinamic;
using ParloTest::CDs402TestDrive;

namespace {

using Journal = std::vector<std::string>;

// Fixture with a twin that serves all three axes and a module on the same network. Tests that look
// at the set-up traffic call network.join() themselves, while the others go through join() or
// readyAxis0(), which clear the journal afterwards. Values that the module reads at set-up have to
// be put into the twin before either of them.
class TmcmModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(network.startTwin());
        // Axes 1 and 2 need their objects in the twin before the network is joined, because the
        // module reads and configures all its axes then.
        twin.addLogicalDeviceObjects(1);
        twin.addLogicalDeviceObjects(2);
        module = &network.addDevice<CTmcmTripleAxisStepperModule>();
    }
    void join()
    {
        // A failed ASSERT leaves this helper only. The test that called it goes on, with the
        // journal not cleared.
        ASSERT_EQ(network.join(), 0);
        twin.clearJournal();
    }
    // Axis 0 enabled in profile position mode, its node pre-operational.
    CTmcmProfilePositionMode* readyAxis0()
    {
        // State and mode are set before joining, so that the moves find axis 0 enabled and in
        // profile position mode, with no switching in their journals. The cast gives null if the
        // axis has some other mode class.
        twin.setState(CDs402TestDrive::OPERATION_ENABLED);
        twin.setValue<signed char>(0x6060, 0, 1);
        twin.setValue<signed char>(0x6061, 0, 1);
        join();
        return dynamic_cast<CTmcmProfilePositionMode*>(module->axis(0)->profilePositionMode());
    }

    ParloTest::CDs402Network<> network;
    CDs402TestDrive& twin = network.twin();
    CTmcmTripleAxisStepperModule* module = nullptr;
};

// Records the axis that each emergency message reached.
class CEmcyCatcher : public sigslot::has_slots<>
{
public:
    // The master's dispatch thread emits into it.
    ~CEmcyCatcher() override { disconnect_all(); }
    // The signal hands over the message but not the axis it came from, so each axis gets a slot of
    // its own.
    void onAxis0(const CEmcyMsg&) { add(0); }
    void onAxis1(const CEmcyMsg&) { add(1); }
    void onAxis2(const CEmcyMsg&) { add(2); }
    // Returns a copy taken under the lock, because the test thread polls it while the dispatch
    // thread is still adding entries.
    std::vector<int> axes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_axes;
    }

private:
    void add(int axis)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_axes.push_back(axis);
    }
    // Mutable so that the const axes() can lock it.
    mutable std::mutex m_mutex;
    std::vector<int> m_axes;
};

bool isTransmissionTypeAccess(const CDs402TestDrive::CAccess& access)
{
    // The mask takes in 1400h to 14FFh and so the RxPDO communication objects of all axes, which
    // start at 1400h, 1440h and 1480h. Sub 2 is the transmission type.
    return (access.index & 0xFF00) == 0x1400 && access.subIndex == 2;
}

} // namespace

TEST(TmcmModuleConstructionTest, ModuleOfNode10HasAxes0To2)
{
    // Built without a bus or a twin, so what is checked here comes from the constructor alone.
    CTmcmTripleAxisStepperModule module(10);
    EXPECT_EQ(module.getNodeId(), 10);
    ASSERT_EQ(module.numberOfLogicalDevices(), 3);
    for (unsigned char index = 0; index < 3; ++index) {
        EXPECT_EQ(module.logicalDeviceAt(index)->logicalDeviceIndex(), index);
        EXPECT_EQ(module.axis(index), module.logicalDeviceAt(index));
        CTmcmLogicalDrive* axis = module.axis(index);
        EXPECT_NE(dynamic_cast<CTmcmProfilePositionMode*>(axis->profilePositionMode()), nullptr);
        EXPECT_NE(axis->homingMode(), nullptr);
        EXPECT_EQ(axis->velocityMode(), nullptr);
    }
    ParloTest::CDiagCapture diag;
    // One past the last axis: the index is caught by an assertion and gives null.
    EXPECT_EQ(module.axis(3), nullptr);
    EXPECT_EQ(diag.count("Assertion failed: Index < m_LogicalDevices.size()"), 1);
}

TEST_F(TmcmModuleTest, AxesGetTheFixedPdoSetInTheirOwnRanges)
{
    ASSERT_EQ(network.join(), 0);
    // Axis 2: mapped objects moved by 1000h, communication objects by 80h.
    const std::pair<unsigned short, std::uint32_t> axis2[] = {
        {0x1680, 0x70400010}, {0x1681, 0x707A0020}, {0x1682, 0x70600008},
        {0x1A80, 0x70410010}, {0x1A81, 0x70640020}, {0x1A82, 0x70610008}};
    // A mapping value holds the index, the sub-index and the length in bits: 70400010h is object
    // 7040h, sub 0, 16 bits. 7040h is 6040h moved by 800h for each of the two axes before it. Each
    // PDO maps a single object, hence the count of 1 at sub 0.
    for (const auto& mapping : axis2) {
        EXPECT_EQ(twin.value<std::uint8_t>(mapping.first, 0), 1) << std::hex << mapping.first;
        EXPECT_EQ(twin.value<std::uint32_t>(mapping.first, 1), mapping.second) << std::hex << mapping.first;
    }
    // 200h + node 5 + axis 2 = 207h, with bit 31 clear because the PDO is in use. The third TxPDO
    // follows the same sum: 380h + 5 + 2 = 387h.
    EXPECT_EQ(twin.value<std::uint32_t>(0x1480, 1), 0x40000207u) << "valid, default COB-ID of axis 2";
    EXPECT_EQ(twin.value<std::uint32_t>(0x1882, 1), 0x40000387u);
    EXPECT_EQ(twin.value<std::uint16_t>(0x1881, 3), 1000) << "actual position at most every 100 ms";
    // 607Ah + 800h = 687Ah, the target position of axis 1, with its 32 bits.
    EXPECT_EQ(twin.value<std::uint32_t>(0x1641, 1), 0x687A0020u) << "axis 1";
    // Axis 0 is the node's own PDOs.
    EXPECT_EQ(twin.RxPDO(0)->mappingValue(0), 0x60400010u);
    EXPECT_EQ(twin.RxPDO(1)->mappingValue(0), 0x607A0020u);
    EXPECT_EQ(twin.RxPDO(2)->mappingValue(0), 0x60600008u);
    EXPECT_EQ(twin.TxPDO(0)->mappingValue(0), 0x60410010u);
    EXPECT_EQ(twin.TxPDO(1)->mappingValue(0), 0x60640020u);
    EXPECT_EQ(twin.TxPDO(1)->inhibitTime_100us(), 1000);
    EXPECT_EQ(twin.TxPDO(2)->mappingValue(0), 0x60610008u);

    // The RxPDOs' transmission type stays the module's.
    for (const CDs402TestDrive::CAccess& access : twin.accesses())
        EXPECT_FALSE(isTransmissionTypeAccess(access)) << access.text();
    // The twin still holds its own 254, while the module's PDO objects below report 255. The two
    // differ because the type is neither read nor written.
    EXPECT_EQ(twin.value<std::uint8_t>(0x1480, 2), 254);
    EXPECT_EQ(twin.RxPDO(0)->transmissionType(), CSlavePDO::EVENT_DRIVEN);
    for (unsigned char axis = 0; axis < 3; ++axis) {
        const CPdoList* rxPdos = module->axis(axis)->pdoList(CLogicalDevice::RX_PDO);
        ASSERT_EQ(rxPdos->size(), 3);
        for (unsigned char number = 0; number < 3; ++number) {
            auto* pdo = dynamic_cast<CTmcmRemoteRxPDO*>(rxPdos->at(number));
            ASSERT_NE(pdo, nullptr);
            EXPECT_EQ(pdo->transmissionType(), 255);
        }
    }
    twin.clearJournal();
    bool changed = false;
    auto* pdo = dynamic_cast<CTmcmRemoteRxPDO*>(module->axis(2)->pdoList(CLogicalDevice::RX_PDO)->at(0));
    // The write is turned down locally: an error comes back, changed stays false and the journal,
    // cleared just before, remains empty.
    EXPECT_EQ(pdo->writeTransmissionType(module, changed), -787);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(twin.journal().empty());

    // The axes set up their modes from their own 6502h.
    EXPECT_TRUE(module->axis(2)->isOperationModeSupported(1));
    EXPECT_TRUE(module->axis(2)->isOperationModeSupported(6));
    EXPECT_EQ(module->axis(2)->homingMode()->defaultHomingMethod(), 1);
}

TEST_F(TmcmModuleTest, ConfiguredTxPdosStillGetTheFixedRxPdos)
{
    CTmcmLogicalDrive* axis = module->axis(1);
    // Created before the join, so the axis already has a TxPDO when it is set up. The 6041h it
    // maps is moved to the range of axis 1, 6841h.
    CRemoteTxPDO* configured = axis->createRemoteTxPDO(0);
    ASSERT_EQ(configured->mapProcessData(2, axis->logicalDeviceObjDictIdx(0x6041), 0), 0);
    ASSERT_EQ(network.join(), 0);
    // One configured TxPDO is enough to keep out the whole fixed TxPDO set. The RxPDO set is
    // decided separately and still gets its three entries.
    EXPECT_EQ(axis->pdoList(CLogicalDevice::TX_PDO)->size(), 1);
    EXPECT_EQ(axis->pdoList(CLogicalDevice::RX_PDO)->size(), 3);
    // The mask keeps the 11 bits of the CAN identifier and drops the flags above them: 200h + node
    // 5 + axis 1 = 206h.
    EXPECT_EQ(twin.value<std::uint32_t>(0x1440, 1) & 0x7FFu, 0x206u);
    EXPECT_EQ(twin.value<std::uint32_t>(0x1640, 1), 0x68400010u);
    EXPECT_EQ(twin.value<std::uint8_t>(0x1A41, 0), 0) << "no fixed TxPDO 1";
}

TEST_F(TmcmModuleTest, EmergencyMessagesGoToTheAxisNamedInByte4)
{
    ASSERT_EQ(network.join(), 0);
    CEmcyCatcher catcher;
    module->axis(0)->emcyReceived.connect(&catcher, &CEmcyCatcher::onAxis0);
    module->axis(1)->emcyReceived.connect(&catcher, &CEmcyCatcher::onAxis1);
    module->axis(2)->emcyReceived.connect(&catcher, &CEmcyCatcher::onAxis2);

    // 85h is 80h plus node 5. The first two bytes are the code 4310h, low byte first, then come
    // the error register and the manufacturer bytes. Counting from 0, byte 4 names axis 2.
    ASSERT_EQ(network.sendFromTwin(0x85, {0x10, 0x43, 0x08, 0x02, 0x02, 0, 0, 0}), 0);
    // Each message is awaited before the next is sent, so the list fills in a known order.
    ASSERT_TRUE(OrxTest::waitFor([&] { return catcher.axes().size() == 1; }));
    // 7 is not an axis of the module, and such a message goes to axis 0.
    ASSERT_EQ(network.sendFromTwin(0x85, {0x10, 0x43, 0x08, 0x02, 0x07, 0, 0, 0}), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return catcher.axes().size() == 2; }));
    ASSERT_EQ(network.sendFromTwin(0x85, {0x10, 0x43, 0x08, 0x02, 0x01, 0, 0, 0}), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return catcher.axes().size() == 3; }));
    // Exactly three entries for three messages, so none of them was passed on to a second axis.
    EXPECT_EQ(catcher.axes(), (std::vector<int>{2, 0, 1}));
}

TEST_F(TmcmModuleTest, MovesRunTheHandshakeAndWriteAnUnchangedVelocityOnce)
{
    CTmcmProfilePositionMode* mode = readyAxis0();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->moveToPos(1000, 200, false, false), 0);
    EXPECT_EQ(mode->moveToPos(2000, 200, true, true), 0);
    // The first move sends 1000 as 03E8h and the velocity 200 as C8h. The second has the same
    // velocity and leaves it out. Its 007Fh is 000Fh with bit 4 for the set-point, bit 5 for
    // immediate and bit 6 for relative, and 006Fh takes bit 4 back so that the next move can raise
    // it again.
    EXPECT_EQ(twin.journal({0x6040, 0x6060, 0x607A, 0x6081}),
              (Journal{"W6040/00=000F", "W607A/00=000003E8", "W6081/00=000000C8", "W6040/00=001F", "W6040/00=000F",
                       "W6040/00=000F", "W607A/00=000007D0", "W6040/00=007F", "W6040/00=006F"}));
    // The absolute move ends at 1000 and the relative one adds 2000.
    EXPECT_EQ(twin.value<int>(0x6064, 0), 3000);

    twin.clearJournal();
    // 300 differs from the 200 of the moves and is written as 012Ch. The second call finds it
    // unchanged and sends nothing, yet returns success.
    EXPECT_EQ(mode->writeProfileVelocity(300, TRANSMIT_IMMEDIATELY), 0);
    EXPECT_EQ(mode->writeProfileVelocity(300, TRANSMIT_IMMEDIATELY), 0);
    EXPECT_EQ(twin.journal({0x6081}), Journal{"W6081/00=0000012C"});
}

TEST_F(TmcmModuleTest, ActivationWritesTheModeWithoutHalting)
{
    CTmcmProfilePositionMode* mode = readyAxis0();
    // Changed after the join: the drive now shows homing as its active mode, so the move has to
    // switch back to mode 1 first.
    twin.setValue<signed char>(0x6061, 0, 6);
    EXPECT_EQ(mode->moveToPos(1000, 200, false, false), 0);
    const Journal journal = twin.journal({0x6040, 0x6060});
    // front() on an empty vector is undefined, so an empty journal has to end the test here.
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "W6060/00=01");
}

TEST_F(TmcmModuleTest, HaltLeavesOperationEnabledAndComesBack)
{
    CTmcmProfilePositionMode* mode = readyAxis0();
    // A move with velocity 0 halts and writes no target.
    EXPECT_EQ(mode->moveToPos(1000, 0, false, false), 0);
    const Journal journal = twin.journal({0x6040, 0x6041, 0x607A});
    // The checks below use the first, second and last entries, which need at least three to be
    // different ones.
    ASSERT_GE(journal.size(), 3u);
    // 0007h clears bit 3, enable operation, so the drive leaves operation enabled instead of
    // stopping by the halt bit. The mode then reads the status word until bit 2 is gone, and 000Fh
    // enables the drive again.
    EXPECT_EQ(journal.front(), "W6040/00=0007");
    EXPECT_EQ(journal[1], "R6041/00") << "waits for bit 2 to clear";
    EXPECT_EQ(journal.back(), "W6040/00=000F");
    EXPECT_EQ(twin.journal({0x607A}).size(), 0u);
    // The mask 6Fh keeps the bits of the status word that encode the state.
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
}

TEST_F(TmcmModuleTest, QuickStopEndsInOperationEnabledWithEitherKindOfOptionCode)
{
    CTmcmProfilePositionMode* mode = readyAxis0();
    ASSERT_NE(mode, nullptr);
    // The module halts in its own way, so the return from a quick stop is tested here too, once
    // from switch on disabled (2) and once from quick stop active (6).
    for (std::int16_t optionCode : {2, 6})
        ParloTest::expectQuickStopEndsInOperationEnabled(twin, *mode, optionCode);
}

TEST_F(TmcmModuleTest, VelocityAndCurrentAreNotReadFromTheModule)
{
    join();
    ParloTest::CDiagCapture diag;
    int velocity = -1;
    short current = -1;
    // Axes 2 and 1 are used rather than 0, so the messages below also show that each names its own
    // logical device.
    EXPECT_EQ(module->axis(2)->readActualVelocity(velocity), 0);
    EXPECT_EQ(velocity, 0);
    EXPECT_EQ(module->axis(1)->readActualCurrent(current), 0);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(diag.count("Actual velocity requested for Node 5, logical device 2but register is not supported."), 1);
    EXPECT_EQ(diag.count("Actual current requested for Node 5, logical device 1but register is not supported."), 1);
    EXPECT_TRUE(twin.journal().empty());
}

TEST(TmcmModuleLifetimeTest, DestroyingTheModuleTakesItsAxesOffTheBus)
{
    // LeakSanitizer checks that the module frees its axes as well.
    CCANopenBus bus;
    // On the heap, so that the test can destroy the module while the bus is still alive and can be
    // asked for its listeners.
    auto* module = new CTmcmTripleAxisStepperModule(5);
    bus.addListener(*module);
    CRemoteTxPDO* pdo = module->axis(2)->createRemoteTxPDO(0);
    // 180h + node 5 + axis 2 = 187h. The PDO was created after the module joined the bus and must
    // have been registered at once.
    ASSERT_EQ(bus.listener(0x187), pdo);
    delete module;
    // pdo is dangling by now, so the lookup goes by the identifier and the pointer is not touched
    // again.
    EXPECT_EQ(bus.listener(0x187), nullptr);
}

TEST(TmcmEmcyTextTest, PlainTextsAndTheirFallBack)
{
    EXPECT_STREQ(Trinamic::EmcyErrCode::toString(0xFF00),
                 "Under Voltage Error - The supply voltage is too low to drive a motor");
    EXPECT_STREQ(Trinamic::EmcyErrCode::toString(0xFF01),
                 "Limit Error - One of the hard- or software limits has been reached");
    // The module has no plain text of its own for these two codes. 4310h falls back to the drive
    // profile's text and 1000h to the general one.
    EXPECT_STREQ(Trinamic::EmcyErrCode::toString(0x4310), DS402::EmcyErrCode::toString(0x4310));
    EXPECT_STREQ(Trinamic::EmcyErrCode::toString(0x1000), DS301::EmcyErrCode::toString(0x1000));
}

TEST(TmcmEmcyTextTest, DetailedTextsByCodeAndFirstManufacturerByte)
{
    struct CCase
    {
        unsigned short code;
        unsigned char detail;
        std::string text;
    };
    const std::string ciaText8810 = DS402::EmcyErrCode::toString(0x8810);
    // The text is looked up by code and detail byte together. Where a pair has no entry, as with
    // 8810h and 05h or FF01h and 09h, the plain text for the code is used, which may itself fall
    // back to the profile's. The strings are compared exactly, including the blank at the end of
    // some of them.
    const CCase cases[] = {
        {0x8810, 0x02, "CAN Tx buffer overflow. The software CAN transmit buffer is full and thus some CAN messages are "
                       "lost."},
        {0x8810, 0x05, ciaText8810},
        {0xFF00, 0x00, "Undervoltage. The supply voltage is too low to drive a motor"},
        {0xFF00, 0x01, "Under Voltage Error - The supply voltage is too low to drive a motor"},
        {0x1000, 0x01, "The motor driver indicates open load on bridge A. It is possible that the motor cable is broken "
                       "or that there is an error in the power amplifier itself. "},
        {0x1000, 0x02, "The motor driver indicates open load on bridge B. It is possible that the motor cable is broken "
                       "or that there is an error in the power amplifier itself."},
        {0x8810, 0x01, "CAN controller overflow. The receive message buffer of the CAN controller hardware is full and "
                       "some CAN messages are lost. "},
        {0xFF01, 0x04, "Negative limit switch. The negative limit switch has been touched outside of the homing "
                       "function."},
        {0xFF01, 0x09, "Limit Error - One of the hard- or software limits has been reached"},
        {0x3230, 0x00, "stallGuard Error. The actual load value exceeds the stallGuard limit."},
    };
    for (const CCase& c : cases) {
        CEmcyMsg msg(c.code, 0x80, c.detail);
        EXPECT_EQ(Trinamic::EmcyErrCode::toStringEx(msg), c.text)
            << std::hex << c.code << " " << int(c.detail);
    }
    // Declared before the axis, which keeps its address, so that it is destroyed after it. Neither
    // is on a bus, as looking up a text needs no drive.
    CRemoteDevice node(5);
    CTmcmLogicalDrive axis(&node, 0);
    EXPECT_EQ(axis.getEmcyErrMsgEx(CEmcyMsg(0x8810, 0, 0x03)),
              "CAN Rx buffer overflow. The software CAN receive buffer is full and so some CAN messages are lost.");
    EXPECT_STREQ(axis.getEmcyErrMsg(0xFF00), Trinamic::EmcyErrCode::toString(0xFF00));
}
