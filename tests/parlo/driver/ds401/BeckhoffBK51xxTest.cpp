// The BK51xx coupler: its emergency diagnosis as text, byte for byte, also
// for a message that comes over the bus; and its analog inputs numbered over
// the standard and special terminal channels.
#include "parlo/driver/ds401/BeckhoffBK51xx.h"

#include "parlo/driver/ds401/BeckhoffAnalogInFunctionality.h"
#include "parlo/emcy/EmcyMsg.h"
#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/BeckhoffTestCoupler.h"
#include "tests/support/parlo/LocalNodeValues.h"
#include "zub/Sigslot.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace Zub;

namespace {

// An emergency message with the coupler's data bytes 3 to 7.
CEmcyMsg couplerEmcy(unsigned short code, unsigned char reg, std::initializer_list<unsigned char> bytes3To7)
{
    // The list is packed low byte first: its first byte lands in bits 0 to 7, the next in 8 to 15.
    // {0x41, 0, 0x08, 0, 0} becomes 0x080041.
    unsigned long long field = 0;
    int shift = 0;
    for (unsigned char byte : bytes3To7) {
        // The widening comes before the shift: the fifth byte moves by 32, which a 32-bit int
        // cannot take.
        field |= static_cast<unsigned long long>(byte) << shift;
        shift += 8;
    }
    return CEmcyMsg(code, reg, field);
}

struct CEmcyCase
{
    CEmcyMsg msg;
    const char* text;
};

} // namespace

TEST(BeckhoffBK51xx, EmergencyTextsByteForByte)
{
    // The register chooses which diagnosis byte is spelled out: 0x91 the first, as Comm Err, 0x81
    // the second, as DevErr. Row six therefore hides its 0x7F, and register 0x00 shows neither.
    // Each set bit adds one phrase: 0x97 has bits 0, 1, 2, 4 and 7 set and yields five. Terminal
    // 12 prints as c, in hex without a prefix.
    const CEmcyCase cases[] = {
        {couplerEmcy(0x0000, 0x00, {0, 0, 0x0A, 0, 0}),
         "The following error has been resolved: 0xa - Event timer timeout: RxPDO not received in time | All "
         "previous errors have been resolved and the device is now working properly."},
        {couplerEmcy(0x8100, 0x91, {0x41, 0, 0x08, 0, 0}),
         "Communication | Comm Err: 0x41 -  Guarding delayed or failed CAN bus OFF   | EMCY Trigger: 0x8 - Guarding "
         "or heartbeat delayed (timeout following guard time x lifetime factor, orfollowing consumer heartbeat time) "
         "or failed."},
        {couplerEmcy(0x0000, 0x81, {0, 0x02, 0x02, 0, 0}),
         "The following error has been resolved: 0x2 - CAN bus OFF state has been reached. Since the coupler can no "
         "longer send anemergency telegram, an emergency telegram with trigger 0x40 is sent when the busleaves the "
         "off state (a new CAN controller initialization). | The following errors are still present: DevErr: 0x2 - "
         " K-bus error / IP-Link error"},
        {couplerEmcy(0x2310, 0x00, {0, 0, 15, 4, 12}),
         "Current at outputs too high (overload) |    | EMCY Trigger: 0xf - K-bus error 0x4 - Interruption in the "
         "K-Bus or in IP-Link in terminal c"},
        {couplerEmcy(0x1000, 0x81, {0, 0x97, 16, 5, 6}),
         "Generic error | DevErr: 0x97 -  Terminal error K-bus error / IP-Link error EEPROM error Unsupported "
         "terminal plugged in (BK5110, LC5100) Altered HW configuration   | EMCY Trigger: 0x10 - Terminal error in "
         "terminal 5 channel 2"},
        {couplerEmcy(0x1000, 0x91, {0, 0x7F, 15, 3, 9}),
         "Generic error |    | EMCY Trigger: 0xf - K-bus error 0x3 - command error"},
        {couplerEmcy(0x1000, 0x00, {0, 0, 5, 0, 0}), "Generic error |    | EMCY Trigger: 0x5 - "},
    };
    CBeckhoffBK51xx coupler(nullptr);
    for (const CEmcyCase& c : cases)
        EXPECT_EQ(coupler.getEmcyErrMsgEx(c.msg), c.text) << c.msg.toString();
}

namespace {

class BeckhoffBK51xxTest : public ParloTest::ProfileNetworkTest
{
protected:
    // Valid only after makeProfile() has built a CBeckhoffBK51xx: the static_cast does not check
    // what profile really holds.
    CBeckhoffBK51xx& coupler() { return static_cast<CBeckhoffBK51xx&>(*profile); }
};

// Turns each emergency into its text on the emitting thread and keeps it for the test thread, with
// mutex guarding texts between them. The destructor disconnects while both members still exist;
// left to the base class, that would come after they are gone.
struct CEmcySlots : public sigslot::has_slots<sigslot::multi_threaded_local>
{
    // The master's dispatch thread emits into it.
    ~CEmcySlots() override { disconnect_all(); }
    void onEmcy(const CEmcyMsg& msg)
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(device->getEmcyErrMsgEx(msg));
    }
    std::vector<std::string> received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    // Not owned. It must be set before the signal is connected, as onEmcy() uses it without a
    // check.
    CLogicalDevice* device = nullptr;
    std::mutex mutex;
    std::vector<std::string> texts;
};

} // namespace

TEST_F(BeckhoffBK51xxTest, SpecialTerminalChannelsFollowTheStandardOnes)
{
    ParloTest::CBeckhoffTestCoupler& twin = addTwin<ParloTest::CBeckhoffTestCoupler>();
    makeProfile<CBeckhoffBK51xx>();
    testing::internal::CaptureStdout();
    // The result is kept rather than asserted here: a failed ASSERT returns at once and would
    // leave stdout captured.
    const int joined = joinNetwork();
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(joined, 0);
    // Four channels with one of each special kind leave two standard ones, so channels 0 and 1 are
    // 6401h, channel 2 is 2A00h and channel 3 is 2C00h.
    EXPECT_EQ(output, "CBeckhoffAnalogInFunctionality::init() Channels: 4 m_NoOfChannels_H2A00_5BYTE: 1 "
                      "m_NoOfChannels_H2C00_6BYTE: 1\n");

    auto* inputs = dynamic_cast<CBeckhoffAnalogInFunctionality*>(coupler().AnalogIn());
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->getNoOfChannels(), 4);
    // Channel 1 is sub-index 2. 0xFF85 read as a signed 16-bit number is 65413 - 65536 = -123.
    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x6401, 2, 0xFF85));
    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x2A00, 1, 0x0000001122334455ull));
    // The top bit is set, so a signed reading would come out negative. The value needs 57
    // significant bits and a double holds 53, hence the comparison with the same cast.
    ASSERT_TRUE(ParloTest::setLocalValue(twin, 0x2C00, 1, 0xF0E0D0C0B0A09080ull));

    sent.clear();
    double value = 0;
    EXPECT_EQ(inputs->readInput(1, value), 0);
    EXPECT_EQ(value, -123.0);
    EXPECT_EQ(inputs->readInput(2, value), 0);
    EXPECT_EQ(value, static_cast<double>(0x1122334455ull));
    EXPECT_EQ(inputs->readInput(3, value), 0);
    EXPECT_EQ(value, static_cast<double>(0xF0E0D0C0B0A09080ull)) << "the whole unsigned range";
    EXPECT_EQ(accesses(), (std::vector<std::string>{"R6401/02", "R2A00/01", "R2C00/01"}));

    sent.clear();
    // A marker value: channel 4 is one past the last, and the refused read must leave the caller's
    // variable alone and send no frame.
    value = 7;
    EXPECT_EQ(inputs->readInput(4, value), -513);
    EXPECT_EQ(value, 7.0);
    EXPECT_EQ(framesSent(), 0u);
}

TEST_F(BeckhoffBK51xxTest, AnEmergencyFromTheCouplerReadsAsItsDiagnosis)
{
    ParloTest::CBeckhoffTestCoupler& twin = addTwin<ParloTest::CBeckhoffTestCoupler>();
    makeProfile<CBeckhoffBK51xx>();
    testing::internal::CaptureStdout();
    const int joined = joinNetwork();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(joined, 0);
    CEmcySlots slots;
    slots.device = &coupler();
    coupler().emcyReceived.connect(&slots, &CEmcySlots::onEmcy);

    ASSERT_EQ(twin.sendEmergency(couplerEmcy(0x8100, 0x91, {0x41, 0, 0x08, 0, 0})), 0);
    // The signal comes on another thread, so the test polls; the ASSERT also keeps front() from
    // being called on an empty list.
    ASSERT_TRUE(OrxTest::waitFor([&] { return !slots.received().empty(); }));
    EXPECT_EQ(slots.received().front(),
              "Communication | Comm Err: 0x41 -  Guarding delayed or failed CAN bus OFF   | EMCY Trigger: 0x8 - "
              "Guarding or heartbeat delayed (timeout following guard time x lifetime factor, orfollowing consumer "
              "heartbeat time) or failed.");
    coupler().emcyReceived.disconnectAll();
}
