/*
 * Checks how the CANopen event classes turn a raw number from the driver or bus into a type, a
 * level, a sender and a readable text. Each test builds events directly on a named device or bus,
 * with no network running, and compares the whole text, so any change of wording shows up here.
 * Guarding events alone carry a raised level, and only when an error occurs; numbers outside the
 * known range must still give a text.
 */
#include "orlix/driver/canopen/Bus/CANopenEvents.h"

#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "tests/support/canopen/CANopenTestFactories.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>

namespace {

using Orx::CANopen::CCommStateEvent;
using Orx::CANopen::CDataLinkLayerEvent;
using Orx::CANopen::CDeviceGuardingEvent;
using Orx::CANopen::CErrorEvent;

// Packs the level into the high and the type into the low four bits, so one number checks both:
// type 6 at level 2 gives 26h.
std::uint8_t typeByte(const Orx::CEvent& event)
{
    return static_cast<std::uint8_t>(event.getType() | event.getLevel() << 4);
}

class CANopenEventsTest : public ::testing::Test
{
protected:
    OrxTest::CTestCANopenDriver device{"Pump1", nullptr};
};

struct GuardingCase
{
    std::uint32_t value;
    std::uint8_t typeByte;
    const char* name;
};

// Found by gtest when it prints a parameter; without it the struct would be dumped as raw bytes,
// pointer included.
void PrintTo(const GuardingCase& c, std::ostream* os)
{
    *os << c.value;
}

// Takes WithParamInterface because the fixture is already a Test; TestWithParam would bring in
// that base a second time.
class CANopenGuardingEventTest : public CANopenEventsTest, public ::testing::WithParamInterface<GuardingCase>
{
};

TEST_P(CANopenGuardingEventTest, NamesTheEventAndMarksErrors)
{
    const GuardingCase& c = GetParam();
    const CDeviceGuardingEvent event(&device, c.value);
    EXPECT_EQ(c.typeByte, typeByte(event));
    EXPECT_EQ(c.value, event.getData1());
    EXPECT_EQ(static_cast<Orx::INamedObject*>(&device), event.getSender());
    EXPECT_EQ(std::string("Device monitoring of Pump1 has triggered the following event: ") + c.name,
              event.toString());
}

// Occurred errors (0 and 2) have level 2, their resolution and all else level 0. The last row
// makes sure that a huge value is kept unsigned and named unknown.
INSTANTIATE_TEST_SUITE_P(Values, CANopenGuardingEventTest,
                         ::testing::Values(GuardingCase{0, 0x26, "node guarding error occurred"},
                                           GuardingCase{1, 0x06, "node guarding error resolved"},
                                           GuardingCase{2, 0x26, "heartbeat error occurred"},
                                           GuardingCase{3, 0x06, "heartbeat error resolved"},
                                           GuardingCase{4, 0x06, "node state changed"},
                                           GuardingCase{5, 0x06, "unknown guarding event"},
                                           GuardingCase{0xFFFFFFFF, 0x06, "unknown guarding event"}));

TEST_F(CANopenEventsTest, CommunicationStateNamesTheNmtValue)
{
    // The position in the array is the event value, so the order matters.
    const char* const names[] = {"initialising", "stopped", "operational", "preoperational"};
    for (std::uint32_t value = 0; value < 4; ++value) {
        const CCommStateEvent event(&device, value);
        EXPECT_EQ(0x01, typeByte(event));
        EXPECT_EQ(std::string("Communication state event emitted from Pump1 with event value ") + names[value],
                  event.toString());
    }
    for (std::uint32_t value : {4u, 5u, 200u})
        EXPECT_EQ("Communication state event emitted from Pump1 with event value unknown NMT event",
                  CCommStateEvent(&device, value).toString());
    // An event may be built without a sender and then reports null.
    const CCommStateEvent orphan(nullptr, 2);
    EXPECT_EQ(nullptr, orphan.getSender());
}

TEST_F(CANopenEventsTest, BusErrorsShowTheirCodeAndText)
{
    Orx::CParloCANopenBus bus("CAN7");
    // The bus code is negative but travels as an unsigned number. This class shows its magnitude
    // in hex, 786 = 312h, while the error event below turns it back into the signed -786.
    const CDataLinkLayerEvent link(&bus, static_cast<std::uint32_t>(-786));
    EXPECT_EQ(0x02, typeByte(link));
    EXPECT_EQ(static_cast<Orx::INamedObject*>(&bus), link.getSender());
    EXPECT_EQ("Data link layer event emitted from CAN7 with error code 0x312 - Initialization of CAN hardware "
              "failed - maybe device is busy by another application",
              link.toString());

    const CErrorEvent error(&bus, static_cast<std::uint32_t>(-786));
    EXPECT_EQ(0x04, typeByte(error));
    EXPECT_EQ("Error event emitted from CAN7 with error code -786 - Initialization of CAN hardware failed - "
              "maybe device is busy by another application",
              error.toString());
}

} // namespace
