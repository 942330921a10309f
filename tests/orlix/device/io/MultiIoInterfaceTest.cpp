/*
 * Checks the registration of a device that combines several kinds of inputs and outputs: its own
 * name is unique while it lives and free again afterwards, and its parts are found in the name
 * servers of their own kinds.
 */
#include "orlix/device/io/IMultiIoInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "tests/support/FakeIoDevices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(MultiIoInterfaceTest, DuplicateNameLeavesTheFirstRegistered)
{
    OrxTest::CFakeMultiIoDevice first("Multi");
    // The failed constructor must not remove the entry of the first device when it unwinds.
    EXPECT_THROW(OrxTest::CFakeMultiIoDevice("Multi"), Orx::CConfigurationException);
    EXPECT_EQ(Orx::IMultiIoInterface::NameServer.lookup("Multi"), &first);
}

TEST(MultiIoInterfaceTest, NameIsFreeAgainAfterDestruction)
{
    std::make_unique<OrxTest::CFakeMultiIoDevice>("Multi").reset();
    EXPECT_FALSE(Orx::IMultiIoInterface::NameServer.isRegistered("Multi"));
    OrxTest::CFakeMultiIoDevice again("Multi");
    EXPECT_EQ(Orx::IMultiIoInterface::NameServer.lookup("Multi"), &again);
}

// Each part is named after the device with a suffix, Multi.AI for example.
TEST(MultiIoInterfaceTest, PartsAreNamedInTheServersOfTheirKinds)
{
    OrxTest::CFakeMultiIoDevice device("Multi");
    EXPECT_EQ(Orx::IAnalogInInterface::NameServer.lookup("Multi.AI"), device.AnalogIn());
    EXPECT_EQ(Orx::IDigitalOutInterface::NameServer.lookup("Multi.DO"), device.DigOut());
}

} // namespace
