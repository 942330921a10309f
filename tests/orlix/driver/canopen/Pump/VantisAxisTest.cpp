// The classic pump axis against the EPOS drive twin: limits, product type
// and unit factors from the configuration word of both layouts, and the
// gears it refuses.
#include "orlix/driver/canopen/Pump/VantisAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/driver/canopen/Axis/EposAxis_p.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposHomingMode.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Connects a pump axis to a simulated EPOS drive and checks what it derives from the drive's
// entries. SetUp brings the bench to operational and writes the entries the tests share. connect()
// then adds the configuration word and the homing method, builds the axis and connects it, so the
// configuration is read inside that call. Gear entries that a test needs must be in the twin
// before connect(). Results are read through the axis's public methods or, for the stored
// geometry, through its private data.
class CTestVantisAxis : public Orx::CVantisAxis
{
public:
    using Orx::CVantisAxis::CVantisAxis;
    // The qualified call selects the private data as CEposAxis declares it, so tests can compare
    // the stored integers and not just the factors derived from them.
    const Orx::CEposAxisPrivate* geometry() const { return Orx::CEposAxis::d_func(); }
};

class VantisAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = &bench.bringUp({{0x6041, 0}, {0x2071, 1}, {0x207C, 2}});
        // A fatal failure in SetUp skips the test body, so the tests can rely on an operational
        // drive.
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        twin.setValue<std::int32_t>(0x607C, 0, 100);
        twin.setValue<std::uint32_t>(0x607F, 0, 5000);
        twin.setValue<std::uint32_t>(0x200C, 2, 10100);
        twin.setValue<std::uint32_t>(0x2210, 1, 512);
        twin.setValue<signed char>(0x608B, 0, -3);
        twin.setValue<signed char>(0x608D, 0, 0);
    }
    void TearDown() override { axis.reset(); }

    // The fixture keeps ownership: a later connect() or axis.reset() leaves the returned reference
    // dangling. When connectToDevice() throws, the new axis is already stored in the member.
    CTestVantisAxis& connect(std::uint32_t word, signed char homingMethod = 18, const std::string& extra = "")
    {
        // Word and homing method must be in the drive before connectToDevice(), which reads them.
        twin.setValue<std::uint32_t>(0x200C, 3, word);
        drive->homingMode()->setDefaultHomingMethod(homingMethod);
        const boost::property_tree::ptree keys = OrxTest::parseXml(
            "<Device Name=\"Classic\"><ReadAxisConfigFromDevice>true</ReadAxisConfigFromDevice>" + extra
            + "</Device>").get_child("Device");
        axis = std::make_unique<CTestVantisAxis>(drive, keys);
        axis->setProperties(keys);
        axis->connectToDevice();
        return *axis;
    }

    ParloTest::CDriveBench<Zub::Epos::CEposDrive, ParloTest::CEposTestDrive> bench;
    ParloTest::CEposTestDrive& twin = bench.twin();
    Zub::Epos::CEposDrive* drive = nullptr;
    std::unique_ptr<CTestVantisAxis> axis;
};

TEST_F(VantisAxisTest, Layout1Word0x48GivesTheFactorsOfGear14_0625)
{
    CTestVantisAxis& classic = connect(0x48);
    // 512 pulses with n = -3, m = 0.
    EXPECT_DOUBLE_EQ(28800.0, classic.siUnits()->devPosUnitsPerRevolution());
    // The gear is 14.0625 / 1.0 mm per turn. The 28800 above is 512 * 4 * 14.0625; velocity is
    // 14.0625 * 10^3 because n = -3; acceleration is 14.0625 * 60.
    EXPECT_DOUBLE_EQ(14062.5, classic.siUnits()->devVelocityUnitsPerRPM());
    EXPECT_DOUBLE_EQ(843.75, classic.siUnits()->devAccelUnitsPerRevPerSquareSecond());
    EXPECT_DOUBLE_EQ(1000.0, classic.revolutionsPerMeter());
    EXPECT_DOUBLE_EQ(14.0625, classic.gearFactor());
    // The factor is stored as a fraction over 100000: 14.0625 * 100000 = 1406250.
    EXPECT_EQ(1406250u, classic.geometry()->gearNumerator);
    EXPECT_EQ(100000u, classic.geometry()->gearDenominator);
    EXPECT_EQ(1000, classic.geometry()->revolutionDivider);
    EXPECT_EQ(0, classic.productType());
    // Method 18 runs negative: the stroke lies below 0, a home offset of
    // margin at both ends; the polarity itself stays.
    EXPECT_EQ(0, classic.geometry()->maxPosition);
    EXPECT_EQ(100 - 10100 + 100, classic.geometry()->minPosition);
    EXPECT_EQ(1, classic.geometry()->polarity);
    EXPECT_EQ(5000u, classic.geometry()->maxVelocity);
}

TEST_F(VantisAxisTest, PositiveHomingPolarityAndLayout2Gear)
{
    Orx::CVantisCfgBitfield word;
    word.setV2(true);
    word.setProductType(5);
    word.setValveInstalled(true);
    // With bit 31 set the gear comes from these two entries and not from the tables: 3 / 2 = 1.5.
    twin.setValue<std::uint32_t>(0x200C, 1, 3);
    twin.setValue<std::uint32_t>(0x200C, 4, 2);
    CTestVantisAxis& classic = connect(word, 17);
    EXPECT_EQ(0, classic.geometry()->minPosition);
    EXPECT_EQ(10100 - 200, classic.geometry()->maxPosition);
    EXPECT_DOUBLE_EQ(1.5, classic.gearFactor());
    EXPECT_DOUBLE_EQ(2048 * 1.5, classic.siUnits()->devPosUnitsPerRevolution());
    EXPECT_EQ(5, classic.productType());
    EXPECT_TRUE(classic.isValveInstalled());
}

TEST_F(VantisAxisTest, NoUsableGearStopsTheRead)
{
    struct Case
    {
        std::uint32_t word;
        std::uint32_t numerator;
        std::uint32_t denominator;
        const char* text;
    };
    // The first two words have just bit 31 set, so the device's fraction counts. The last two are
    // layout 1 and pick empty table entries; their 1 / 1 fraction is valid, so the refusal must
    // come from the word.
    const Case cases[] = {
        {0x80000000u, 0, 2, "Invalid gear numerator of value 0 read from device"},
        {0x80000000u, 3, 0, "Invalid gear denominator of value 0 read from device"},
        {5u << 3 | 1u << 6, 1, 1, "Invalid gear type 5 in the pump configuration word: no gear ratio"},
        {1u << 3 | 6u << 6, 1, 1, "Invalid spindle type 6 in the pump configuration word: no spindle slope"},
    };
    for (const Case& c : cases)
    {
        twin.setValue<std::uint32_t>(0x200C, 1, c.numerator);
        twin.setValue<std::uint32_t>(0x200C, 4, c.denominator);
        OrxTest::CLogCapture log("ExceptionLogger");
        // The axis of the previous round is still in the member after its failed connect. Dropping
        // it first keeps two axes from sharing the drive while connect() builds the next one.
        axis.reset();
        try {
            connect(c.word);
            ADD_FAILURE() << c.text;
        } catch (const Orx::CDeviceAccessException& e) {
            EXPECT_EQ(515, e.getErrorCode());
            EXPECT_STREQ(c.text, e.what());
        }
        EXPECT_EQ(1, log.count(std::string("Exception Orx::CDeviceAccessException thrown: ") + c.text));
    }
}

TEST_F(VantisAxisTest, HomingMethodKeyIsTheDefaultOfACalibration)
{
    // The key's 35 wins over the 18 that connect() wrote into the drive; without the key, the
    // drive's 18 is the default.
    CTestVantisAxis& classic = connect(0x48, 18, "<HomingMethod>35</HomingMethod>");
    EXPECT_EQ(35, classic.homingInterface()->defaultHomingMethod());
    axis.reset();
    EXPECT_EQ(18, connect(0x48).homingInterface()->defaultHomingMethod());
}

} // namespace
