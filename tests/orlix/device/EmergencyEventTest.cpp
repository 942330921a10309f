/*
 * Checks the event that reports a device's emergency error code: its text, its level and its link
 * to the sending device. A small device double answers error text requests with the code it was
 * given, so the expected strings prove that the event passed its own code on. Further tests cover
 * a text supplied by the caller, copying, moving and assigning, and access through the event base
 * class.
 */
#include "orlix/device/EmergencyEvent.h"

#include "orlix/core/DeviceInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A device whose error text names the code it was asked for.
class CTextDevice : public Orx::IDeviceInterface
{
public:
    explicit CTextDevice(const std::string& name) : Orx::IDeviceInterface(name) {}
    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
    void connectToDevice() override {}
    uint32_t readLastDevErr() override { return 0; }
    // Writes the code in decimal: 0x8130 comes back as "text of 33072".
    std::string getDevErrMsg(uint32_t error) const override
    {
        return "text of " + std::to_string(error);
    }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }
};

// One code with the level and full text expected for it. The cases expect level 2 for the nonzero
// codes and level 0 for code 0.
struct EmergencyCase
{
    std::uint32_t code;
    int level;
    std::string text;
};

class EmergencyEventTextTest : public ::testing::TestWithParam<EmergencyCase>
{
};

// The expected text joins the device name, the code in upper-case hex without padding, the same
// code in decimal and the device's own text. Code 0xFF10 gives "0xFF10 (65296d) - text of 65296",
// and code 0 gives "0x0 (0d)".
TEST_P(EmergencyEventTextTest, BuildsTextFromDevice)
{
    CTextDevice device("Pump1");
    const Orx::CEmergencyEvent event(&device, GetParam().code, "");
    EXPECT_EQ(event.toString(), GetParam().text);
    EXPECT_EQ(event.getLevel(), GetParam().level);
    EXPECT_EQ(event.getType(), 5);
    EXPECT_EQ(event.emergencyErrorCode(), GetParam().code);
    EXPECT_EQ(event.getData1(), GetParam().code);
    EXPECT_EQ(event.senderDevice(), &device);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EmergencyEventTextTest,
    ::testing::Values(
        EmergencyCase{0x8130, 2,
                      "Device emergency event emitted from Pump1 with emergency error code "
                      "0x8130 (33072d) - text of 33072"},
        EmergencyCase{0xFF10, 2,
                      "Device emergency event emitted from Pump1 with emergency error code "
                      "0xFF10 (65296d) - text of 65296"},
        EmergencyCase{0, 0,
                      "Device emergency event emitted from Pump1 with emergency error code "
                      "0x0 (0d) - text of 0"}));

TEST(EmergencyEventTest, GivenTextIsReturnedVerbatim)
{
    CTextDevice device("Axis");
    // With a text of its own the event adds neither the device name nor the code.
    const Orx::CEmergencyEvent event(&device, 0x8130, "Overcurrent in drive");
    EXPECT_EQ(event.toString(), "Overcurrent in drive");
}

TEST(EmergencyEventTest, CopiesAndMovesKeepFieldsAndText)
{
    CTextDevice device("Axis");
    const Orx::CEmergencyEvent original(&device, 0x1000, "generic");
    Orx::CEmergencyEvent copy(original);
    EXPECT_EQ(copy.toString(), "generic");
    EXPECT_EQ(copy.emergencyErrorCode(), 0x1000u);
    // `copy` is not read again after this, as its contents are unspecified once moved from.
    Orx::CEmergencyEvent moved(std::move(copy));
    EXPECT_EQ(moved.toString(), "generic");
    EXPECT_EQ(moved.senderDevice(), &device);
    // Starts with code 0, whose level is 0, so level 2 after the assignment must have come from
    // `original`.
    Orx::CEmergencyEvent assigned(&device, 0, "");
    assigned = original;
    EXPECT_EQ(assigned.getLevel(), 2);
    EXPECT_EQ(assigned.toString(), "generic");
}

TEST(EmergencyEventTest, IsReadThroughTheEventBase)
{
    CTextDevice device("Axis");
    std::shared_ptr<Orx::CEvent> event = std::make_shared<Orx::CEmergencyEvent>(&device, 1, "");
    // The base reports the sender as an INamedObject, so the device pointer is converted to that
    // type before comparing.
    EXPECT_EQ(event->getSender(), static_cast<Orx::INamedObject*>(&device));
    // The static cast is valid because the object was created as a CEmergencyEvent; it performs no
    // runtime check.
    EXPECT_EQ(std::static_pointer_cast<Orx::CEmergencyEvent>(event)->senderDevice(), &device);
}

} // namespace
