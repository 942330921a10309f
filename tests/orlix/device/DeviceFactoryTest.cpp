/*
 * Checks how the axis factory base chooses between a driver's own device and the simulated one.
 * The tests build a property tree entry, pass it through createObject() and read back from the
 * resulting device who built it and which entry it received. A simulated entry is handed to the
 * factory registered as "Orx::CSimAxis" with its bus replaced, so that factory has to be
 * registered before such an entry is built.
 */
#include "orlix/device/AbstractAxisFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "tests/support/EnvironmentFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A device that remembers which factory built it and from what entry.
class CBuiltDevice : public Orx::IDeviceInterface
{
public:
    CBuiltDevice(const std::string& builder, const boost::property_tree::ptree& entry)
        : Orx::IDeviceInterface(Orx::IDeviceFactory::deviceNameFromProperties(entry)),
          builder(builder), entry(entry)
    {
    }
    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
    void connectToDevice() override {}
    uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    const std::string builder;
    // A copy of the entry as it arrived in createObjectImpl(), so tests can see what the base
    // changed on the way.
    const boost::property_tree::ptree entry;
};

// Stands in for the simulation's axis factory until the simulation lands.
class CTestSimAxisFactory : public Orx::IDeviceFactory
{
public:
    std::string getTypeName() const override { return "Orx::CSimAxis"; }

protected:
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& entry) override
    {
        return new CBuiltDevice("simulated", entry);
    }
};

// Supplies just the type name and the real build; the decision to simulate is inherited from the
// base.
class CTestDriveAxisFactory : public Orx::CAbstractAxisFactory
{
public:
    std::string getTypeName() const override { return "Test::CDriveAxis"; }

protected:
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& entry) override
    {
        return new CBuiltDevice("real", entry);
    }
};

class DeviceFactoryTest : public OrxTest::CEnvironmentTestBase
{
protected:
    // A null argument leaves the key out of the entry altogether, which differs from a key with
    // some text in it.
    static boost::property_tree::ptree axisEntry(const char* simulated, const char* bus = "CAN1")
    {
        boost::property_tree::ptree entry;
        entry.put("<xmlattr>.Name", "Axis1");
        entry.put("Type", "Test::CDriveAxis");
        if (bus)
            entry.put("Bus", bus);
        if (simulated)
            entry.put("Simulated", simulated);
        return entry;
    }

    // Builds through the public createObject(), so the base's choice is included, and returns the
    // device under its concrete type. Ownership passes from `device` to the returned pointer;
    // without release() both would delete the same object.
    std::unique_ptr<CBuiltDevice> build(const boost::property_tree::ptree& entry)
    {
        std::unique_ptr<Orx::IDeviceInterface> device(m_factory.createObject(entry));
        auto* built = dynamic_cast<CBuiltDevice*>(device.get());
        EXPECT_NE(built, nullptr);
        device.release();
        return std::unique_ptr<CBuiltDevice>(built);
    }

    // Called by each test that needs the simulated factory, not by the fixture, so that the
    // missing-factory test can run without it.
    void registerSimAxis()
    {
        environment()->getDeviceFactoryRegistry().put(std::make_shared<CTestSimAxisFactory>());
    }

    CTestDriveAxisFactory m_factory;
};

class DeviceFactoryRealTest : public DeviceFactoryTest,
                              public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DeviceFactoryRealTest, BuildsTheRealDevice)
{
    // Registered although the real device is expected: the result then depends on the "Simulated"
    // value and not on a lack of alternatives.
    registerSimAxis();
    const auto device = build(axisEntry(GetParam()));
    EXPECT_EQ(device->builder, "real");
    EXPECT_EQ(device->entry.get<std::string>("Bus"), "CAN1");
}

// Missing, false, 0 and texts that are no boolean.
INSTANTIATE_TEST_SUITE_P(NotSimulated, DeviceFactoryRealTest,
                         ::testing::Values(nullptr, "false", "0", "yes", "TRUE", "2", ""));

class DeviceFactorySimulatedTest : public DeviceFactoryTest,
                                   public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DeviceFactorySimulatedTest, BuildsTheSimulatedAxisOnTheSimulatedBus)
{
    registerSimAxis();
    const auto device = build(axisEntry(GetParam()));
    EXPECT_EQ(device->builder, "simulated");
    EXPECT_EQ(device->getName(), "Axis1");
    EXPECT_EQ(device->entry.get<std::string>("Bus"), "SimulatedBus");
    // A property tree may hold several children with the same key. One "Bus" shows that "CAN1" was
    // replaced and no second key was added beside it.
    EXPECT_EQ(device->entry.count("Bus"), 1u);
    // The entry keeps the driver's type name even though the factory for "Orx::CSimAxis" built the
    // device.
    EXPECT_EQ(device->entry.get<std::string>("Type"), "Test::CDriveAxis");
    EXPECT_EQ(device->entry.get<std::string>("Simulated"), GetParam());
}

// Together with the values of the real-device suite this pins the accepted spellings: "true" and
// "1" simulate, while "TRUE", "yes" and "2" do not.
INSTANTIATE_TEST_SUITE_P(Simulated, DeviceFactorySimulatedTest, ::testing::Values("true", "1"));

TEST_F(DeviceFactoryTest, SimulatedEntryWithoutBusGetsTheSimulatedBus)
{
    registerSimAxis();
    const auto device = build(axisEntry("true", nullptr));
    EXPECT_EQ(device->entry.get<std::string>("Bus"), "SimulatedBus");
}

// Relies on registerSimAxis() not having been called. createObject() throws before `delete` gets a
// pointer, and there is no fallback to the real device.
TEST_F(DeviceFactoryTest, MissingSimulatedFactoryIsAConfigurationError)
{
    EXPECT_EQ(OrxTest::messageOf<Orx::CConfigurationException>(
                  [this] { delete m_factory.createObject(axisEntry("true")); }),
              "Factory Orx::CSimAxis does not exist in factory registry");
}

TEST_F(DeviceFactoryTest, CopiesOfAFactoryBuildAlike)
{
    registerSimAxis();
    // The copy must carry over what the base needs for the redirect, so it is asked for a
    // simulated entry.
    CTestDriveAxisFactory copy(m_factory);
    std::unique_ptr<Orx::IDeviceInterface> device(copy.createObject(axisEntry("1")));
    EXPECT_EQ(dynamic_cast<CBuiltDevice*>(device.get())->builder, "simulated");
}

} // namespace
