// Reading queued events through the bus C API: oldest first, the kind from
// the low four bits, the device handle for the kinds that concern a device,
// the text by the copy rule.
#include "tests/orlix/c_api/BusApiTestDevice.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/common/NamedObject.h"
#include "orlix/core/Environment.h"
#include "tests/support/FakeCoreObjects.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OrxTest {
namespace {

// Lies above the low four bits, which are left for the kind: 0x20 with kind 5 gives 0x25, and the
// id read back is 5.
const std::uint8_t kSeverityError = 0x20;

// A sender that is no device, as a bus is.
class CNamedThing : public Orx::INamedObject
{
public:
    const std::string& getName() const override { return m_name; }

private:
    std::string m_name = "Bus";
};

// The sender is passed on as it is; null stands for an event without one.
void queue(Orx::INamedObject* sender, std::uint8_t typeAndLevel, std::uint32_t data,
           const std::string& text)
{
    std::shared_ptr<Orx::CEvent> event =
        std::make_shared<CFakeEvent>(sender, typeAndLevel, data, text);
    Orx::CEnvironment::getInstance()->signalEvent(event);
}

struct CEventRead
{
    // The starting values are ones that the tests do not expect from a successful read, so a field
    // the call left out is noticed.
    long result = 99;
    int32_t id = -1;
    dev_hdl device = -1;
    int32_t data = -1;
    int32_t reserved = -1;
    std::string text;
};

// textSize must lie between 0 and 64, the size of the local buffer that the call fills.
CEventRead readEventEx(int32_t textSize = 64)
{
    CEventRead read;
    char text[64] = {};
    read.result = OXB_ReadEventEx(&read.id, &read.device, &read.data, &read.reserved, text,
                                  textSize);
    // A text that fills the size has no terminating zero, so the length is given explicitly, and
    // at most 63 characters are taken.
    read.text.assign(text, textSize < 64 ? textSize : 63);
    // Cuts the string at its first zero: "newer" arrives as 5 characters and 58 zeros and is left
    // with length 5.
    read.text = read.text.c_str();
    return read;
}

class EventReadingTest : public CBusApiTest
{
protected:
    void SetUp() override
    {
        CBusApiTest::SetUp();
        m_device = CBusApiTestDevice::addToConfiguration("Pump1");
    }

    CBusApiTestDevice* m_device = nullptr;
    // A member, so that the pointer in a queued event stays valid for the whole test.
    CNamedThing m_bus;
};

TEST_F(EventReadingTest, KindsThatConcernADeviceHandItOut)
{
    struct CCase
    {
        std::uint8_t kind;
        bool handsOutDevice;
    };
    // The sender is the same device for every kind, so the kind alone decides: 1, 5 and 6 hand out
    // its handle, while 2, 4 and 9 give 0.
    for (const CCase& c : {CCase{1, true}, CCase{2, false}, CCase{4, false}, CCase{5, true},
                           CCase{6, true}, CCase{9, false}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Kind 5 is queued as 0x25 with data 0x8135, so each round can be told apart by its id,
        // data and text.
        queue(m_device, static_cast<std::uint8_t>(kSeverityError | c.kind), 0x8130u + c.kind,
              "event of kind " + std::to_string(c.kind));
        const CEventRead read = readEventEx();
        EXPECT_EQ(read.result, 0);
        EXPECT_EQ(read.id, c.kind) << "the severity stays out of the id";
        EXPECT_EQ(read.data, static_cast<int32_t>(0x8130u + c.kind));
        EXPECT_EQ(read.reserved, 0);
        EXPECT_EQ(read.text, "event of kind " + std::to_string(c.kind));
        EXPECT_EQ(read.device, c.handsOutDevice ? m_device->deviceHandle() : 0);
    }
}

TEST_F(EventReadingTest, DeviceHandleOfAnEventWorksInTheDeviceFunctions)
{
    queue(m_device, 5, 0xFF10, "emergency");
    const CEventRead read = readEventEx();
    // An ASSERT, since the handle is meaningful only if the read succeeded.
    ASSERT_EQ(read.result, 0);
    char name[16] = {};
    EXPECT_EQ(OXB_GetDevName(read.device, name, sizeof name - 1), 0);
    EXPECT_STREQ(name, "Pump1");
}

TEST_F(EventReadingTest, BusSenderGivesNoDevice)
{
    // Kinds 1 and 6 hand out a handle when a device sends them, so the 0 here is due to the
    // sender: one is no device, the other is missing.
    queue(&m_bus, 1, 0x7F, "bus state");
    queue(nullptr, 6, 0, "no sender");
    EXPECT_EQ(readEventEx().device, 0);
    EXPECT_EQ(readEventEx().device, 0);
}

TEST_F(EventReadingTest, OldestFirstThenNothing)
{
    queue(m_device, 1, 1, "older");
    queue(m_device, 6, 2, "newer");
    // The last two start at -1 so that the zeros expected below must have been written by the
    // call.
    int32_t id = 0, data = 0, r1 = -1, r2 = -1;
    EXPECT_EQ(OXB_ReadEvent(&id, &data, &r1, &r2), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(data, 1);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    const CEventRead second = readEventEx();
    EXPECT_EQ(second.data, 2);
    EXPECT_EQ(second.text, "newer");
    // Both read functions take from one queue: each has removed one of the two events, so now
    // either of them answers -11.
    EXPECT_EQ(OXB_ReadEvent(&id, &data, &r1, &r2), -11);
    EXPECT_EQ(readEventEx().result, -11);
}

TEST_F(EventReadingTest, TextBufferMayBeMissingOrShort)
{
    queue(m_device, 5, 3, "a rather long emergency text");
    int32_t id = 0, data = 0, reserved = -1;
    dev_hdl device = 0;
    // A null buffer is accepted even with a size of 1000; only the text is left out, and the other
    // values are delivered as usual.
    EXPECT_EQ(OXB_ReadEventEx(&id, &device, &data, &reserved, nullptr, 1000), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(data, 3);
    EXPECT_EQ(device, m_device->deviceHandle());

    queue(m_device, 5, 4, "a rather long emergency text");
    // Size 6 takes "a rath" without a terminating zero, and the last two bytes stay 'x'.
    char text[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(OXB_ReadEventEx(&id, &device, &data, &reserved, text, 6), 0);
    EXPECT_EQ(std::string(text, 8), "a rathxx");
}

} // namespace
} // namespace OrxTest
