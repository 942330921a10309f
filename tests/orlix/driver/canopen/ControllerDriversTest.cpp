// The KS Vario and CiA 404 controller drivers: value conversions, the cached
// control word and control byte, channel and range checks before anything
// is sent, and bit changes from several threads.
#include "orlix/common/Exceptions.h"
#include "orlix/driver/canopen/Controller/ControllerCANopenDS404.h"
#include "orlix/driver/canopen/Controller/ControllerKsVario.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenDS404.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"
#include "tests/orlix/driver/canopen/ProcessIoNetwork.h"
#include "tests/support/LogCapture.h"
#include "tests/support/parlo/DS404TestTwin.h"
#include "tests/support/parlo/KsVarioTestPeer.h"
#include "tests/support/parlo/TestSdoServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace ControllerDriversTests {

using OrxTest::messageOf;
using ParloTest::localValue;
using ParloTest::setLocalValue;

namespace {

constexpr unsigned char KS_VARIO = 20, BEAGLE = 10;

// A result of 0 means that no device access error came. Range errors have another type and pass
// through, so those are checked with EXPECT_THROW instead.
int codeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Orx::CDeviceAccessException& e) {
        return static_cast<int>(e.getErrorCode());
    }
    return 0;
}

// Joins two bytes, low byte first, and keeps the sign: F4 FF gives -12. An object of fewer than
// two bytes gives 0x7FFF instead of a read past its end.
short s16(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 2 ? static_cast<short>(bytes[0] | (bytes[1] << 8)) : short(0x7FFF);
}

class KsVarioControllerTest : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    // The peer is filled and connected before configure, because the driver talks to it as it
    // connects. The peer and the XML are both given four channels.
    void SetUp() override
    {
        peer = std::make_unique<ParloTest::CTestSdoServer>(network.simBus(), KS_VARIO);
        CANopenTest::setCiA301Objects(*peer);
        ParloTest::serveKsVario(*peer, 4);
        peer->connect();
        configure(deviceXml("Vario", "Orx::CControllerKsVario", "Zub::CKsVarioCtrl", KS_VARIO,
                            "<NoOfChannels>4</NoOfChannels>"));
    }
    // The base class goes first, so that the driver is taken down while the peer is still open.
    void TearDown() override
    {
        ProcessIoNetworkTest::TearDown();
        peer->close();
    }
    static Orx::CControllerKsVario* vario() { return device<Orx::CControllerKsVario>("Vario"); }
    // Tests take this count before and after a call; an equal count proves that the call was
    // answered or refused without a request to the device.
    std::size_t requestCount() { return peer->requests().size(); }

    std::unique_ptr<ParloTest::CTestSdoServer> peer;
};

} // namespace

TEST_F(KsVarioControllerTest, SetPointsTravelInTenthsRoundedHalfUp)
{
    ASSERT_NE(vario(), nullptr);
    EXPECT_EQ(4, vario()->getNoOfChannels());
    // Half up is the floor of ten times the value plus 0.5: 122.5 gives 123, -12.5 gives -12 and
    // -0.5 gives 0. Rounding away from zero would give -13 and -1 for the last two.
    const std::pair<double, short> cases[] = {{12.25, 123}, {-1.25, -12}, {0.04, 0}, {-0.05, 0}};
    for (const auto& c : cases) {
        vario()->writeSetPoint(1, c.first);
        EXPECT_EQ(c.second, s16(peer->object(0x2476, 2))) << c.first;
    }
    peer->setU16(0x2476, 3, 1234);
    EXPECT_EQ(123.4, vario()->readSetpoint(2));
    // -5 is stored as 0xFFFB. It has to be read as a signed number to give -0.5 and not 6553.1.
    peer->setU16(0x24C0, 1, static_cast<unsigned short>(-5));
    EXPECT_EQ(-0.5, vario()->readActualValue(0));
}

TEST_F(KsVarioControllerTest, ManualModeAnswersTheCachedManualValue)
{
    // Manual values are whole numbers without the factor ten and are cut, not rounded. The cache
    // keeps what was sent, so the later read answers 42.0 and not 42.9.
    vario()->writeManualControlValue(0, 42.9);
    EXPECT_EQ(42, s16(peer->object(0x24C5, 1)));
    vario()->setManualMode(0, true);
    // Manual mode is bit 4 of the control word.
    EXPECT_EQ(0x10, s16(peer->object(0x25DF, 1)));
    const std::size_t before = requestCount();
    EXPECT_EQ(42.0, vario()->readControlValue(0));
    EXPECT_EQ(before, requestCount()) << "no bus traffic";

    vario()->setManualMode(3, true);
    // -1 stands for "no value yet", so a caller in manual mode must not take it for a real output.
    EXPECT_EQ(-1.0, vario()->readControlValue(3)) << "no manual value written since connect";
}

TEST_F(KsVarioControllerTest, TheControlWordIsReadOnceThenKept)
{
    // Bit 2 works the other way round: set means that the loop is off. Enabling it turns 0x0104
    // into 0x0100, and bit 8 shows that the rest of the word survives.
    peer->setU16(0x25DF, 2, 0x0104);
    EXPECT_FALSE(vario()->isControlLoopEnabled(1));
    const std::size_t before = requestCount();
    EXPECT_FALSE(vario()->isControlLoopEnabled(1));
    EXPECT_EQ(before, requestCount());
    vario()->enableControlLoop(1, true);
    EXPECT_EQ(0x0100, s16(peer->object(0x25DF, 2))) << "the other bits stay as read";
    EXPECT_TRUE(vario()->isControlLoopEnabled(1));
    OrxTest::CLogCapture log("DiagLogger");
    EXPECT_NO_THROW(vario()->startCalibration(1));
}

TEST_F(KsVarioControllerTest, ChannelsAndValuesOutOfRangeAreRefusedBeforeAnythingIsSent)
{
    const std::size_t before = requestCount();
    // Four channels are numbered 0 to 3, so 4 is the first index refused.
    EXPECT_EQ(22, codeOf([] { vario()->writeSetPoint(4, 1.0); }));
    EXPECT_EQ(22, codeOf([] { vario()->enableControlLoop(4, true); }));
    EXPECT_EQ(22, codeOf([] { vario()->readControlValue(200); }));
    // The limits are those of a signed 16-bit number after scaling: 3276.8 becomes 32768 and
    // -3276.9 becomes -32769, each one step too far. 3276.7 below is the last set point that fits.
    EXPECT_THROW(vario()->writeSetPoint(0, 3276.8), Orx::COutOfRangeException);
    EXPECT_THROW(vario()->writeSetPoint(0, -3276.9), Orx::COutOfRangeException);
    EXPECT_THROW(vario()->writeManualControlValue(0, 32768.0), Orx::COutOfRangeException);
    EXPECT_THROW(vario()->writeManualControlValue(0, std::nan("")), Orx::COutOfRangeException);
    EXPECT_EQ(before, requestCount()) << "nothing was sent";
    vario()->writeSetPoint(0, 3276.7);
    EXPECT_EQ(32767, s16(peer->object(0x2476, 1)));
    // The value is cut toward zero before it counts as out of range: -32768.9 becomes -32768,
    // which still fits.
    vario()->writeManualControlValue(0, -32768.9);
    EXPECT_EQ(-32768, s16(peer->object(0x24C5, 1)));
}

// Both threads change different bits of the same control word on channel 2. If reading, changing
// and writing were not one step, one thread could write back an old copy and undo the other's bit.
TEST_F(KsVarioControllerTest, BitChangesFromTwoThreadsLoseNoBit)
{
    Orx::CControllerKsVario* controller = vario();
    std::thread manual([controller] {
        // The extra condition makes the last call, i = 19, switch manual mode on. The other loop
        // ends with false, so the final word is 0x10 + 0x04 = 0x14 however the threads interleave.
        for (int i = 0; i < 20; ++i)
            controller->setManualMode(2, i % 2 == 0 || i == 19);
    });
    std::thread loop([controller] {
        for (int i = 0; i < 20; ++i)
            controller->enableControlLoop(2, i % 2 == 0 && i != 18);
    });
    // Both threads must be finished before the object is read, otherwise it could show a state in
    // between.
    manual.join();
    loop.join();
    EXPECT_EQ(0x14, s16(peer->object(0x25DF, 3))) << "manual mode on and loop off, both kept";
}

namespace {

// The block takes set points as REAL32, so the expected value is compared as the float's 32 bits.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class CiA404ControllerTest : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    void SetUp() override
    {
        node = &addNode<ParloTest::CDS404TestTwin>(BEAGLE);
        // Only the multi I/O device is configured; the controller comes with it and is found under
        // the name given in ControllerName.
        configure(deviceXml("Beagle", "Orx::CMultiIoCANopenDS404", "Zub::CBeagleboneBlackController", BEAGLE,
                            "<ControllerName>Loop</ControllerName>"));
    }
    static Orx::CControllerCANopenDS404* loop() { return device<Orx::CControllerCANopenDS404>("Loop"); }

    ParloTest::CDS404TestTwin* node = nullptr;
};

} // namespace

TEST_F(CiA404ControllerTest, TheControlByteIsReadOnceAndKeepsCalibration)
{
    ASSERT_NE(loop(), nullptr);
    EXPECT_EQ(2, loop()->getNoOfChannels());
    // Bit 0 switches the loop on and bit 2 is manual mode, so the two calls build 0x01 and then
    // 0x05. The second starts from the kept byte, which is why there is only one upload.
    loop()->enableControlLoop(0, true);
    EXPECT_EQ(0x01u, localValue(*node, 0x6425, 1));
    loop()->setManualMode(0, true);
    EXPECT_EQ(0x05u, localValue(*node, 0x6425, 1));
    EXPECT_EQ(1u, uploads(BEAGLE, 0x6425, 1, 1)) << "read once";

    // Calibration sets bit 1. The two calls after it change only bits 0 and 2, so 0x02 becomes
    // 0x06.
    loop()->startCalibration(1);
    EXPECT_EQ(0x02u, localValue(*node, 0x6425, 2));
    loop()->enableControlLoop(1, false);
    loop()->setManualMode(1, true);
    EXPECT_EQ(0x06u, localValue(*node, 0x6425, 2)) << "0x02 is never cleared";
}

TEST_F(CiA404ControllerTest, ValuesAreSentAsTheBlockTakesThemAndTheLoopStateComesFromTheStatus)
{
    // Cut toward zero to -12, which is 0xFFF4 as 16 bits. The set point below goes out unscaled as
    // a float, not in tenths as on the KS Vario.
    loop()->writeManualControlValue(0, -12.9);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(*node, 0x6412, 1) == 0xFFF4; })) << "-12";
    loop()->writeSetPoint(1, 37.25);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(*node, 0x6402, 2) == bitsOf(37.25f); }));
    // The status says on while the command says off. The driver has to answer on, which proves
    // that it reports the device's status and not its own last command.
    ASSERT_TRUE(setLocalValue(*node, 0x6427, 1, 0x0001));
    loop()->enableControlLoop(0, false);
    EXPECT_TRUE(OrxTest::waitFor([] { return loop()->isControlLoopEnabled(0); })) << "bit 0 of the status word";
    EXPECT_EQ(22, codeOf([] { loop()->startCalibration(2); }));
    EXPECT_EQ(22, codeOf([] { loop()->readSetpoint(2); }));
    // 40000 is more than a signed 16-bit value can hold.
    EXPECT_THROW(loop()->writeManualControlValue(0, 40000.0), Orx::COutOfRangeException);
}

TEST_F(CiA404ControllerTest, CallsBeforeConnectAndAControllerWithoutDeviceAreRefused)
{
    // A second controller is put on the device of the configured one, so that it has a valid
    // device but has not been connected yet.
    auto* measuring = dynamic_cast<Zub::CDS404MeasurementDevice*>(loop()->getCANopenDevice());
    Orx::CControllerCANopenDS404 late("Late", measuring);
    EXPECT_EQ("d->ControllerFunctionBlock not initialized. Call CControllerCANopenDS404::connectToDevice() first.",
              messageOf<Orx::CNullPointerException>([&] { late.readStatus(0); }));
    // The constructor accepts a null device; the refusal comes only at connectToDevice.
    Orx::CControllerCANopenDS404 orphan("Orphan", nullptr);
    EXPECT_EQ(515, codeOf([&] { orphan.connectToDevice(); }));
    // The refused call did no lasting harm: the same object connects and then knows its two
    // channels.
    late.connectToDevice();
    EXPECT_EQ(2, late.getNoOfChannels());
}

} // namespace ControllerDriversTests
