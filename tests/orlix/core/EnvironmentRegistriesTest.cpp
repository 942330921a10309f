/*
 * Checks how the bus, I/O channel and device registries keep objects under their names. The rules
 * for put() are the same in all three, so one set of typed tests runs against each registry paired
 * with a fake object that fits it. Failed look-ups are tested separately, because the bus registry
 * logs them differently from the other two. The remaining test fixes the order in which names and
 * objects are listed. Each test builds its own registries, so no entries pass from one test to
 * another.
 */
#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/IoChannelRegistry.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/core/InterfaceFakes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using OrxTest::CLogCapture;
using OrxTest::Iface::CFakeBus;
using OrxTest::Iface::CFakeChannel;
using OrxTest::Iface::CFakeDevice;

namespace {

// A typed test receives a single type parameter, so this struct bundles a registry with the object
// type that it accepts.
template <class RegistryType, class ObjectType> struct RegistryOf
{
    using Registry = RegistryType;
    using Object = ObjectType;
};

// GoogleTest creates a new fixture object for each test, so the registry starts empty every time.
template <class T> class RegistryPutTest : public ::testing::Test
{
protected:
    typename T::Registry registry;
};

using PutRegistries =
    ::testing::Types<RegistryOf<Orx::CBusRegistry, CFakeBus>,
                     RegistryOf<Orx::CIoChannelRegistry, CFakeChannel>,
                     RegistryOf<Orx::CDeviceRegistryBase<Orx::IDeviceInterface>, CFakeDevice>>;
TYPED_TEST_SUITE(RegistryPutTest, PutRegistries);

} // namespace

TYPED_TEST(RegistryPutTest, FirstOfTwoWithTheSameNameStays)
{
    using Object = typename TypeParam::Object;
    auto first = std::make_shared<Object>("Same");
    auto second = std::make_shared<Object>("Same");
    // The registry is a member of a base class that depends on the template parameter, so it is
    // found only through "this->".
    EXPECT_TRUE(this->registry.put(first));
    EXPECT_FALSE(this->registry.put(second));
    EXPECT_EQ(1, this->registry.count());
    EXPECT_EQ(first, this->registry.get("Same"));
    // The refused object is not kept by the registry.
    EXPECT_EQ(1, second.use_count());
}

TYPED_TEST(RegistryPutTest, EmptyNameAndNullAreRefused)
{
    using Object = typename TypeParam::Object;
    // The exception is caught by hand to compare its text, which speaks of a device for all three
    // registry types.
    try {
        this->registry.put(std::make_shared<Object>(""));
        ADD_FAILURE() << "empty name accepted";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ("Registration of device with empty name not possible", e.what());
    }
    EXPECT_THROW(this->registry.put(nullptr), Orx::CNullPointerException);
    EXPECT_TRUE(this->registry.isEmpty());
}

TEST(EnvironmentRegistriesTest, MissingBusLeavesErrorAndWarningRecords)
{
    Orx::CBusRegistry buses;
    // One bus is present, so the look-up fails by name and not because the registry is empty. The
    // count at the end shows that a failed get() adds no entry.
    buses.put(std::make_shared<CFakeBus>("CAN0"));
    CLogCapture log("ExceptionLogger");
    try {
        buses.get("CAN1");
        ADD_FAILURE() << "no exception";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ("Bus CAN1 does not exist in bus registry", e.what());
    }
    // A missing bus leaves two records, one with the exception class and one with the bare
    // message; the size check rules out further ones.
    EXPECT_EQ(1, log.count("Exception CConfigurationException thrown: Bus CAN1 does not exist in bus registry"));
    EXPECT_EQ(1, log.count("Exception: Bus CAN1 does not exist in bus registry"));
    EXPECT_EQ(2u, log.records().size());
    EXPECT_EQ(1, buses.count());
}

TEST(EnvironmentRegistriesTest, MissingChannelAndDeviceLeaveOnlyTheWarning)
{
    Orx::CIoChannelRegistry channels;
    Orx::CDeviceRegistryBase<Orx::IDeviceInterface> devices;
    CLogCapture log("ExceptionLogger");
    try {
        channels.get("AIn9");
        ADD_FAILURE() << "no exception";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ("I/O channel AIn9 does not exist in registry", e.what());
    }
    try {
        devices.get("Pump9");
        ADD_FAILURE() << "no exception";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ("Device Pump9 does not exist in registry", e.what());
    }
    // Comparing the whole list shows one record per look-up and no "thrown" record as there is for
    // a bus.
    EXPECT_EQ((std::vector<std::string>{"Exception: I/O channel AIn9 does not exist in registry",
                                        "Exception: Device Pump9 does not exist in registry"}),
              log.messages());
}

TEST(EnvironmentRegistriesTest, NamesComeBackInByteOrderAndLookupIsCaseSensitive)
{
    Orx::CDeviceRegistryBase<Orx::IDeviceInterface> devices;
    for (const char* name : {"b", "Pump1", "B", "ab", "a"})
        EXPECT_TRUE(devices.put(std::make_shared<CFakeDevice>(name)));
    // Upper case sorts before lower case: "B" (0x42), "Pump1" (0x50), then "a" (0x61). "ab"
    // follows its prefix "a" and precedes "b".
    EXPECT_EQ((std::vector<std::string>{"B", "Pump1", "a", "ab", "b"}), devices.getAllNames());
    const auto objects = devices.getAllObjects();
    ASSERT_EQ(5u, objects.size());
    // Objects are listed in the order of their names, so index 1 is "Pump1" although it was put
    // second by chance of the input, after "b".
    EXPECT_EQ("Pump1", objects[1]->getName());

    EXPECT_EQ("Pump1", devices.get("Pump1")->getName());
    EXPECT_FALSE(devices.exists("pump1"));
    EXPECT_THROW(devices.get("pump1"), Orx::CConfigurationException);

    Orx::CBusRegistry buses;
    for (const char* name : {"z", "CAN", "Sim"})
        buses.put(std::make_shared<CFakeBus>(name));
    EXPECT_EQ((std::vector<std::string>{"CAN", "Sim", "z"}), buses.getAllNames());

    Orx::CIoChannelRegistry channels;
    for (const char* name : {"DOut2", "AIn1", "DOut10"})
        channels.put(std::make_shared<CFakeChannel>(name));
    // Digits are compared as characters: at the fifth place '1' is less than '2', so "DOut10"
    // comes before "DOut2".
    EXPECT_EQ((std::vector<std::string>{"AIn1", "DOut10", "DOut2"}), channels.getAllNames());

    channels.clear();
    EXPECT_TRUE(channels.isEmpty());
}
