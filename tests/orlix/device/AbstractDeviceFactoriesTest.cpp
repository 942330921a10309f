// The device-factory bases of the I/O, controller and peristaltic-pump
// drivers: a "Simulated" entry is built by the simulation's factory of the
// kind.
#include "orlix/common/PropertyTree.h"
#include "orlix/device/AbstractAnalogInFactory.h"
#include "orlix/device/AbstractAnalogOutFactory.h"
#include "orlix/device/AbstractControllerFactory.h"
#include "orlix/device/AbstractDigitalInFactory.h"
#include "orlix/device/AbstractDigitalOutFactory.h"
#include "orlix/device/AbstractMultiIoFactory.h"
#include "orlix/device/AbstractPeristalticPumpFactory.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/Environment.h"
#include "tests/support/EnvironmentFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace AbstractDeviceFactoriesTests {

namespace {

// Device double that performs no I/O and keeps the string its maker passed in. Comparing `builder`
// afterwards tells which factory's createObjectImpl() ran, which the returned IDeviceInterface
// pointer alone would not show.
class CBuiltDevice : public Orx::IDeviceInterface
{
public:
    CBuiltDevice(const std::string& builder, const boost::property_tree::ptree& entry)
        : Orx::IDeviceInterface(Orx::IDeviceFactory::deviceNameFromProperties(entry)), builder(builder)
    {
    }
    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
    void connectToDevice() override {}
    uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    const std::string builder;
};

// Registered under a name to build what that name stands for.
class CNamedFactory : public Orx::IDeviceFactory
{
public:
    explicit CNamedFactory(std::string name) : m_name(std::move(name)) {}
    std::string getTypeName() const override { return m_name; }

protected:
    // Passes the registered name on as `builder`, so the finished device carries the very name its
    // factory was registered under.
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& entry) override
    {
        return new CBuiltDevice(m_name, entry);
    }

private:
    std::string m_name;
};

// Puts a minimal driver on top of the base under test. Its own createObjectImpl() always reports
// "Test::CDriver", so a device with another builder can only come from the base having handed the
// entry to a different factory.
template <class Base>
class CDriverFactory : public Base
{
public:
    std::string getTypeName() const override { return "Test::CDriver"; }

protected:
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& entry) override
    {
        return new CBuiltDevice("Test::CDriver", entry);
    }
};

// Maps each base to the type name its simulated entries must be built by. The primary template has
// no definition, so adding a base to `Bases` without a specialization here stops compilation
// instead of skipping the check.
template <class Base> struct Simulated;
template <> struct Simulated<Orx::CAbstractAnalogInFactory> { static constexpr const char* name = "Orx::CSimAnalogInDevice"; };
template <> struct Simulated<Orx::CAbstractAnalogOutFactory> { static constexpr const char* name = "Orx::CSimAnalogOutDevice"; };
template <> struct Simulated<Orx::CAbstractDigitalInFactory> { static constexpr const char* name = "Orx::CSimDigitalInDevice"; };
template <> struct Simulated<Orx::CAbstractDigitalOutFactory> { static constexpr const char* name = "Orx::CSimDigitalOutDevice"; };
template <> struct Simulated<Orx::CAbstractMultiIoFactory> { static constexpr const char* name = "Orx::CSimIoDevice"; };
template <> struct Simulated<Orx::CAbstractControllerFactory> { static constexpr const char* name = "Orx::CSimControllerDevice"; };
template <> struct Simulated<Orx::CAbstractPeristalticPumpFactory> { static constexpr const char* name = "Orx::CPeristalticPump"; };

template <class Base>
class AbstractDeviceFactoriesTest : public OrxTest::CEnvironmentTestBase
{
};

using Bases = ::testing::Types<Orx::CAbstractAnalogInFactory, Orx::CAbstractAnalogOutFactory,
                               Orx::CAbstractDigitalInFactory, Orx::CAbstractDigitalOutFactory,
                               Orx::CAbstractMultiIoFactory, Orx::CAbstractControllerFactory,
                               Orx::CAbstractPeristalticPumpFactory>;
TYPED_TEST_SUITE(AbstractDeviceFactoriesTest, Bases);

// Builds the same entry twice with one factory, first without and then with "Simulated". For
// CAbstractAnalogInFactory the builder changes from "Test::CDriver" to "Orx::CSimAnalogInDevice",
// although "Type" stays the same.
TYPED_TEST(AbstractDeviceFactoriesTest, ASimulatedEntryIsBuiltAsTheSimulationsDeviceOfTheKind)
{
    auto& registry = Orx::CEnvironment::getInstance()->getDeviceFactoryRegistry();
    // All seven names are registered for each base, not just the expected one. A base that asks
    // for the wrong kind then still gets a device, and the builder comparison shows which kind it
    // picked.
    for (const char* name : {"Orx::CSimAnalogInDevice", "Orx::CSimAnalogOutDevice", "Orx::CSimDigitalInDevice",
                             "Orx::CSimDigitalOutDevice", "Orx::CSimIoDevice", "Orx::CSimControllerDevice",
                             "Orx::CPeristalticPump"})
        registry.put(std::make_shared<CNamedFactory>(name));
    CDriverFactory<TypeParam> factory;
    boost::property_tree::ptree entry;
    entry.put("<xmlattr>.Name", "Dev1");
    entry.put("Type", "Test::CDriver");

    // createObject() returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<Orx::IDeviceInterface> real(factory.createObject(entry));
    EXPECT_EQ("Test::CDriver", dynamic_cast<CBuiltDevice&>(*real).builder);

    entry.put("Simulated", "true");
    std::unique_ptr<Orx::IDeviceInterface> simulated(factory.createObject(entry));
    // The expected name is a `const char*` and `builder` a std::string, so the comparison is by
    // content, not by address.
    EXPECT_EQ(Simulated<TypeParam>::name, dynamic_cast<CBuiltDevice&>(*simulated).builder);
    // The name comes from "<xmlattr>.Name" of the entry, which shows that the entry's data reaches
    // the simulation's factory too.
    EXPECT_EQ("Dev1", simulated->getName());
}

} // namespace

} // namespace AbstractDeviceFactoriesTests
