// Tests of the homing interface's configured values and default method, and
// of the encoder's offset and name server.
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/IEncoderInterface.h"
#include "orlix/device/axis/IEncoderInterface_p.h"
#include "orlix/device/axis/IHomingInterface.h"

#include "orlix/common/Exceptions.h"
#include "tests/support/FakeAxis.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using boost::property_tree::ptree;
using OrxTest::CFakeAxis;

TEST(HomingInterfaceTest, NewHomingHasNoPriorityAndNoDefaultMethod)
{
    // -32768 marks "no method configured". With it, findHomeWithDefaultMethod() returns without
    // calling findHome().
    OrxTest::CFakeHoming homing;
    EXPECT_EQ(homing.homingPriority(), 0);
    EXPECT_EQ(homing.defaultHomingMethod(), -32768);
    EXPECT_EQ(Orx::IHomingInterface::INVALID_HOMING_METHOD, -32768);
    homing.findHomeWithDefaultMethod();
    EXPECT_TRUE(homing.findHomeCalls().empty());
}

TEST(HomingInterfaceTest, AxisConfigurationFillsPriorityAndDefaultMethod)
{
    // The second constructor argument gives the axis a homing object. Without it, as in
    // AxisWithoutHomingSkipsTheHomingKeys, homingInterface() returns null.
    CFakeAxis axis("HomingAxis", true);
    ptree entry;
    entry.put("HomingPriority", 3);
    entry.put("HomingMethod", 35);
    axis.setProperties(entry);
    ASSERT_EQ(axis.homingInterface(), axis.homing());
    EXPECT_EQ(axis.homing()->homingPriority(), 3);
    EXPECT_EQ(axis.homing()->defaultHomingMethod(), 35);
    axis.homingInterface()->findHomeWithDefaultMethod();
    // The configured method 35 reaches findHome() as its argument, and exactly once.
    EXPECT_EQ(axis.homing()->findHomeCalls(), std::vector<int>{35});
}

TEST(HomingInterfaceTest, MissingKeysKeepTheCurrentValues)
{
    CFakeAxis axis("HomingAxis", true);
    // Set before an empty configuration is applied: the priority must stay 2 and not fall back to
    // the initial 0.
    axis.homing()->setHomingPriority(2);
    axis.setProperties(ptree());
    EXPECT_EQ(axis.homing()->homingPriority(), 2);
    EXPECT_EQ(axis.homing()->defaultHomingMethod(), -32768);
    axis.homing()->findHomeWithDefaultMethod();
    EXPECT_TRUE(axis.homing()->findHomeCalls().empty());
}

TEST(HomingInterfaceTest, AxisWithoutHomingSkipsTheHomingKeys)
{
    CFakeAxis axis("PlainAxis");
    ptree entry;
    entry.put("HomingMethod", 35);
    // The key is present but there is no homing object to take it, so the configuration must pass
    // over it without using the null interface.
    axis.setProperties(entry);
    EXPECT_EQ(axis.homingInterface(), nullptr);
}

// Adds nothing to the base class. It gives the test encoder a private object to pass to its base
// constructor.
class CTestEncoderPrivate : public Orx::IEncoderInterfacePrivate
{
public:
    explicit CTestEncoderPrivate(Orx::IEncoderInterface* encoder)
        : Orx::IEncoderInterfacePrivate(encoder)
    {
    }
};

// Reports the raw position plus the configured offset, as encoder drivers do.
class CTestEncoder : public Orx::IEncoderInterface
{
public:
    // The private object goes straight to the base class. This class keeps no pointer of its own
    // and reads the offset through d_func().
    explicit CTestEncoder(const std::string& name)
        : Orx::IEncoderInterface(name, new CTestEncoderPrivate(this))
    {
    }
    Orx::IDeviceInterface* device() override { return nullptr; }
    double position() override { return raw + d_func()->positionOffset; }
    double speed() override { return 0.0; }

    double raw = 0.0;
};

TEST(EncoderInterfaceTest, PositionOffsetFromTheConfiguration)
{
    CTestEncoder encoder("Encoder1");
    encoder.raw = 1000.0;
    EXPECT_DOUBLE_EQ(encoder.position(), 1000.0);
    ptree entry;
    entry.put("PositionOffset", -100);
    // setProperties() writes a trace to standard output. Capturing it allows an exact comparison
    // here and keeps the second call further down from cluttering the test output.
    testing::internal::CaptureStdout();
    encoder.setProperties(entry);
    const std::string trace = testing::internal::GetCapturedStdout();
    // The offset is added to the raw value: 1000 + (-100) = 900.
    EXPECT_DOUBLE_EQ(encoder.position(), 900.0);
    EXPECT_EQ(trace, "CEncoderCANopenDS406::setProperties\nd->PositionOffset -100\n");
    // A value that does not parse counts as 0.
    entry.put("PositionOffset", "far");
    // The unreadable text replaces the earlier offset with 0. Had -100 been kept, the position
    // would still be 900.
    testing::internal::CaptureStdout();
    encoder.setProperties(entry);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(encoder.position(), 1000.0);
}

TEST(EncoderInterfaceTest, NamesAreUnique)
{
    // The name server is shared by the whole process, so the test compares with the count at its
    // start instead of a fixed number.
    const auto before = Orx::IEncoderInterface::NameServer.count();
    {
        CTestEncoder first("Encoder2");
        EXPECT_THROW(CTestEncoder("Encoder2"), Orx::CConfigurationException);
        EXPECT_EQ(Orx::IEncoderInterface::NameServer.lookup("Encoder2"), &first);
        // An encoder and an axis may share a name: their servers differ.
        CFakeAxis axis("Encoder2");
        // One entry more, not two or three: neither the refused duplicate nor the axis of the same
        // name may add one. At the end of the block the encoder's destructor takes its entry away
        // again.
        EXPECT_EQ(Orx::IEncoderInterface::NameServer.count(), before + 1);
    }
    EXPECT_EQ(Orx::IEncoderInterface::NameServer.count(), before);
}

} // namespace
