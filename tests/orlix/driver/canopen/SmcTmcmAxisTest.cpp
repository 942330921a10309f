// The Nanotec SMC and Trinamic TMCM axes against the CiA 402 twin: the SMC
// velocity move in velocity mode with its 16-bit refusal and the tighter of
// the position limits; the TMCM fault retry, the disable before the preset
// entries, and the module's I/O devices.
#include "orlix/common/Exceptions.h"
#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/DS402DigitalOut.h"
#include "orlix/driver/canopen/Axis/SmcAxis.h"
#include "orlix/driver/canopen/Axis/TmcmAxis.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "parlo/driver/ds402/TmcmLogicalDrive.h"
#include "parlo/driver/ds402/TmcmTripleAxisStepperModule.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ParloTest::CDs402TestDrive;

// The fragment may hold several sibling elements, so it is wrapped in one root to parse as a
// document. Returning the inner node lets the axis read its keys without a leading path.
boost::property_tree::ptree keys(const std::string& xml)
{
    return OrxTest::parseXml("<Device>" + xml + "</Device>").get_child("Device");
}

class SmcAxisTest : public ::testing::Test
{
protected:
    ParloTest::CDriveBench<Zub::Nanotec::CSmcDrive> bench;
    CDs402TestDrive& twin = bench.twin();
};

TEST_F(SmcAxisTest, LimitsAreTheTighterOfConfiguredAndDriveLimits)
{
    // Sub-index 2 of 607Dh is the upper and sub-index 1 the lower software limit, both in drive
    // units: at 1000 units per millimetre they come to 50.0 and -0.02.
    twin.setValue<std::int32_t>(0x607D, 2, 50000);
    twin.setValue<std::int32_t>(0x607D, 1, -20);
    twin.setSupportedModes(CDs402TestDrive::MODES_PP | CDs402TestDrive::MODES_VL | CDs402TestDrive::MODES_HM);
    // Not initialised yet: the configured limits rule.
    auto& early = bench.addDrive();
    Orx::CSmcAxis before(&early, "SmcEarly");
    before.setProperties(keys("<PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution>"
                              "<MaxPosition>100000</MaxPosition><MinPosition>0</MinPosition>"));
    EXPECT_DOUBLE_EQ(100.0, before.maxPosition());
    // The same axis object answers differently once the drive has joined, so its limits are
    // compared when they are asked for, not in setProperties. The maximum falls from 100 to 50,
    // while the configured minimum 0 stays because it lies above -0.02.
    ASSERT_EQ(0, bench.network.join());
    EXPECT_DOUBLE_EQ(50.0, before.maxPosition());
    EXPECT_DOUBLE_EQ(0.0, before.minPosition());
}

TEST_F(SmcAxisTest, VelocityMovesUseVelocityModeAndRefuseWhatDoesNotFit16Bits)
{
    Zub::Nanotec::CSmcDrive& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.operationalReached);
    ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
    Orx::CSmcAxis axis(&drive, "Smc");
    // 1 mm/s = 60 units.
    axis.setProperties(keys("<VelocityUnitsPerRPM>1</VelocityUnitsPerRPM><MaxVelocity>100000000</MaxVelocity>"
                            "<PositionPolarity>-1</PositionPolarity>"));
    // 2 mm/s are 120 units, and the polarity of -1 turns them into -120.
    axis.moveWithVelocity(2.0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<std::int16_t>(0x6042, 0) == -120; }));
    EXPECT_EQ(2, twin.value<signed char>(0x6060, 0));
    // 60FFh is the target of profile velocity mode; a write there would mean that the move had
    // gone through the wrong mode.
    EXPECT_TRUE(twin.journal({0x60FF}).empty());
    twin.clearJournal();
    // Emptied so that the frame check below sees the refused moves alone.
    bench.network.sent().clear();
    // 600 mm/s is 36000 units: it would turn round in 16 bits.
    EXPECT_THROW(axis.moveWithVelocity(600.0), Orx::COutOfRangeException);
    // MaxVelocity is set far above this speed, so the 16-bit range is the bound that refuses, in
    // both directions.
    EXPECT_THROW(axis.moveWithVelocity(-600.0), Orx::COutOfRangeException);
    // The range check comes before any traffic, so a refused move changes neither the mode nor the
    // target in the drive.
    EXPECT_TRUE(bench.network.sent().frames().empty());
    EXPECT_DOUBLE_EQ(0.0, axis.actualVelocity());
}

class TmcmAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(network.startTwin());
        twin.addLogicalDeviceObjects(1);
        twin.addLogicalDeviceObjects(2);
        module = &network.addDevice<Zub::Trinamic::CTmcmTripleAxisStepperModule>();
        // Pre-operational: the status word is read by SDO, not from the
        // module's fixed PDOs, which the twin does not send.
        ASSERT_EQ(0, network.join());
        axis = std::make_unique<Orx::CTmcmAxis>(module->axis(0), "Tmcm0");
    }
    // The axis works on a pointer taken from the module, so it goes while the network still
    // stands.
    void TearDown() override { axis.reset(); }

    ParloTest::CDs402Network<> network;
    CDs402TestDrive& twin = network.twin();
    Zub::Trinamic::CTmcmTripleAxisStepperModule* module = nullptr;
    std::unique_ptr<Orx::CTmcmAxis> axis;
};

TEST_F(TmcmAxisTest, EnableClearsAFaultOnceAndOnlyForTheFaultState)
{
    twin.forceFault();
    axis->enable();
    EXPECT_TRUE(axis->isEnabled());
    axis->disable();
    twin.forceFault();
    twin.setFaultResettable(false);
    // Drops the control words of the first enable, so that the resets counted below belong to the
    // second one.
    twin.clearJournal();
    // One fault reset sequence (three resets), whose failure ends the retry.
    try {
        axis->enable();
        FAIL() << "a drive that stays in fault";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(1607u, e.getErrorCode());
    }
    int resets = 0;
    // Bit 7 (80h) of the control word is the fault reset. A second sequence of three would bring
    // the count to 6 and break the upper bound.
    for (std::uint16_t word : twin.controlWords())
        resets += (word & 0x80) != 0 ? 1 : 0;
    EXPECT_LE(resets, 3);
    EXPECT_GE(resets, 1);
}

TEST_F(TmcmAxisTest, PresetEntriesFollowADisable)
{
    axis->setProperties(keys(R"(<ObjDictEntries><ObjDictEntry Index="0x2703" SubIndex="1" Size="4" Value="9"/></ObjDictEntries>)"));
    // Starting from an enabled drive gives the call something to switch off.
    twin.setState(CDs402TestDrive::OPERATION_ENABLED);
    twin.clearJournal();
    axis->writePreconfiguredObjDictEntries();
    EXPECT_FALSE(axis->isEnabled());
    EXPECT_EQ(9u, twin.value<std::uint32_t>(0x2703, 1));
    const std::vector<std::string> journal = twin.journal({0x6040, 0x2703});
    ASSERT_FALSE(journal.empty());
    // The journal keeps the order of the writes. With 2703h as its last entry no control word
    // follows, so the drive is not enabled again afterwards.
    EXPECT_EQ("W2703/01=00000009", journal.back());
}

TEST_F(TmcmAxisTest, TheIoElementMakesTheModulesIoDevices)
{
    axis->setProperties(keys(R"(<IO DigIn="true"/>)"));
    ASSERT_NE(nullptr, axis->digitalIn());
    EXPECT_EQ(nullptr, axis->digitalOut());
    Orx::CTmcmAxis second(module->axis(1), "Tmcm1");
    second.setProperties(keys(R"(<IO DigIn="1" DigOut="1"/>)"));
    second.setProperties(keys(R"(<IO DigIn="1" DigOut="1"/>)"));
    ASSERT_NE(nullptr, second.digitalOut());
    // 5h sets bits 0 and 2. The first axis sees input 2 as well, so both axes read the same input
    // word.
    twin.setValue<std::uint32_t>(0x2702, 0, 0x5);
    EXPECT_EQ(0x5u, second.digitalIn()->getInputs());
    EXPECT_TRUE(axis->digitalIn()->isOn(2));
    // Output 3 is bit 3 of the output word, hence 8h.
    second.digitalOut()->writeOutput(3, true);
    EXPECT_EQ(0x8u, twin.value<std::uint32_t>(0x2703, 1));
}

} // namespace
