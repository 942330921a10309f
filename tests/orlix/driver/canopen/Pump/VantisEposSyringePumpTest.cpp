// The syringe pump on a classic pump axis: the drive's product type, also
// when the pump connects before its axis, and the axis's I/O.
#include "orlix/driver/canopen/Pump/VantisEposSyringePump.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeAxis.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Orx::CVantisEposSyringePump;

// Checks where a syringe pump gets its product type and I/O from when it runs on an axis. The
// fixture's fake axis stands for the drive, and each test builds its pump on it. A type configured
// for the pump itself wins; otherwise the axis's type is adopted at connect, or later when the
// environment emits its connected signal.
class VantisEposSyringePump : public OrxTest::CEnvironmentTestBase
{
protected:
    // A negative type leaves the key out, which stands for an axis that knows no product type.
    void setAxisProductType(int type)
    {
        boost::property_tree::ptree entry;
        entry.put("MaxPosition", 100000);
        if (type >= 0)
            entry.put("ProductType", type);
        axis.setProperties(entry);
    }

    // With a negative ownType the pump gets no properties, so its type stays undefined. The pump
    // is built on a plain pointer to the axis and must not outlive it.
    std::unique_ptr<CVantisEposSyringePump> makePump(int ownType = -1)
    {
        auto pump = std::make_unique<CVantisEposSyringePump>(&axis, "ClassicPump");
        if (ownType >= 0)
        {
            boost::property_tree::ptree entry;
            entry.put("ProductType", ownType);
            pump->setProperties(entry);
        }
        return pump;
    }

    OrxTest::CFakeAxis axis{"ClassicAxis"};
};

TEST_F(VantisEposSyringePump, AdoptsTheDriveProductTypeOnlyWhileItsOwnIsUndefined)
{
    struct Case
    {
        int axisType;
        int ownType;
        int expected;
    };
    // 255 is the undefined type. The axis is shared by the rounds, so the last case also needs the
    // 3 of the earlier ones to be gone.
    for (const Case& c : {Case{3, -1, 3}, Case{3, 5, 5}, Case{-1, -1, 255}})
    {
        setAxisProductType(c.axisType);
        auto pump = makePump(c.ownType);
        pump->connectToDevice();
        EXPECT_EQ(c.expected, pump->productType()) << c.axisType << " " << c.ownType;
    }
}

TEST_F(VantisEposSyringePump, APumpConnectedBeforeItsAxisAdoptsWhenTheEnvironmentHasConnected)
{
    setAxisProductType(-1);
    auto pump = makePump();
    pump->connectToDevice();
    EXPECT_EQ(255, pump->productType());
    // The axis reads its configuration word after the pump connected.
    setAxisProductType(7);
    // The first call returns the signal, the second emits it. The pump looks at its axis again and
    // finds the 7.
    Orx::CEnvironment::getInstance()->connected()();
    EXPECT_EQ(7, pump->productType());
    // A destroyed pump no longer listens.
    pump.reset();
    // There is nothing to compare here: the emission just has to pass without reaching the
    // destroyed pump.
    Orx::CEnvironment::getInstance()->connected()();
}

TEST_F(VantisEposSyringePump, OffersTheAxisIoAndIsBuiltOnANamedAxis)
{
    auto pump = makePump();
    EXPECT_EQ(static_cast<Orx::IDeviceIoInterface*>(&axis), pump->ioInterface());

    Orx::CVantisEposSyringePumpFactory factory;
    EXPECT_EQ("Orx::CVantisEposSyringePump", factory.getTypeName());
    boost::property_tree::ptree entry;
    entry.put("<xmlattr>.Name", "FactoryClassicPump");
    entry.put("DriveDevice", "ClassicAxis");
    // The factory finds the fixture's axis by its name and returns a raw pointer that the caller
    // owns.
    std::unique_ptr<Orx::IDeviceInterface> built(factory.createObject(entry));
    ASSERT_NE(nullptr, dynamic_cast<CVantisEposSyringePump*>(built.get()));
    entry.put("<xmlattr>.Name", "Other");
    entry.put("DriveDevice", "NoSuchAxis");
    EXPECT_THROW(factory.createObject(entry), Orx::CConfigurationException);
}

} // namespace
