// The syringe and drive functions: syringe geometry, fill level,
// calibration, the drive handle and its position counter, and pumps whose
// drive has an absolute encoder.
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"

#include "orlix/device/axis/IAxisInterface.h"
#include "tests/support/WaitFor.h"

#include <chrono>
#include <cstdint>

namespace OrxTest {
namespace {

using namespace std::chrono_literals;

// Opens and starts the same simulated pumps for each test but leaves their units at the defaults,
// so a test that doses sets the units it relies on. The roller stands for a pump without a
// syringe.
class SyringeDriveTest : public CPumpApiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_pumps")));
        syringe = pumpNamed("Syringe");
        roller = pumpNamed("Roller");
    }

    // Reads the position counter through the C API, which gives 32 bits; a failed read is reported
    // and yields 0.
    static int32_t counterOf(dev_hdl pump)
    {
        int32_t counter = 0;
        EXPECT_EQ(OXP_GetDrivePosCnt(pump, &counter), 0) << lastError();
        return counter;
    }

    dev_hdl syringe = 0;
    dev_hdl roller = 0;
};

TEST_F(SyringeDriveTest, SyringeGeometryRoundTrip)
{
    ASSERT_EQ(OXP_SetSyringeParam(syringe, 4.6, 60.0), 0) << lastError();
    double diameter = 0, stroke = 0;
    ASSERT_EQ(OXP_GetSyringeParam(syringe, &diameter, &stroke), 0);
    EXPECT_NEAR(diameter, 4.6, 1e-9);
    EXPECT_DOUBLE_EQ(stroke, 60.0);
}

TEST_F(SyringeDriveTest, FillLevelMovesThePiston)
{
    ASSERT_EQ(OXP_SetVolumeUnit(syringe, -3, 68), 0);
    ASSERT_EQ(OXP_SetFlowUnit(syringe, -3, 68, 1), 0);
    // The syringe starts full at 1 ml, so reaching 0.5 ml means pushing out half of it, which
    // takes one second at 0.5 ml/s.
    ASSERT_EQ(OXP_SetFillLevel(syringe, 0.5, 0.5), 0) << lastError();
    EXPECT_EQ(OXP_IsPumping(syringe), 1);
    ASSERT_TRUE(waitFor([&] { return OXP_IsPumping(syringe) == 0; }, 15000ms));
    double level = 0;
    ASSERT_EQ(OXP_GetFillLevel(syringe, &level), 0);
    EXPECT_NEAR(level, 0.5, 1e-9);
}

TEST_F(SyringeDriveTest, CalibrationRunsUntilTheDriveIsHomed)
{
    ASSERT_EQ(OXP_SyringePumpCalibrate(syringe), 0) << lastError();
    // The reference run takes its time.
    EXPECT_EQ(OXP_IsCalibrationFinished(syringe), 0);
    // Compared with 1, so that a negative error code does not end the wait as if the drive were
    // homed.
    ASSERT_TRUE(waitFor([&] { return OXP_IsCalibrationFinished(syringe) == 1; }, 15000ms));
    // The reference run leaves the position counter at zero.
    EXPECT_EQ(counterOf(syringe), 0);
    // Either state is accepted here; only an error code, which is negative, fails.
    EXPECT_GE(OXP_IsPositionSensingInitialized(syringe), 0);
}

// Without a syringe there is nothing to calibrate, so both queries answer 1 at once and leave the
// last error untouched.
TEST_F(SyringeDriveTest, PumpWithoutSyringeHasNoSyringeFunctionsButIsCalibrated)
{
    OXB_SetLastErrorString("before");
    EXPECT_EQ(OXP_IsCalibrationFinished(roller), 1);
    EXPECT_EQ(OXP_IsPositionSensingInitialized(roller), 1);
    EXPECT_EQ(lastError(), "before");
}

TEST_F(SyringeDriveTest, DriveHandleIsTheDriveAxisAndItsCounterTheLow32Bits)
{
    // The axis object itself is needed as well, because its counter is wider than the 32 bits the
    // C API returns.
    Orx::IAxisInterface* drive = Orx::IAxisInterface::NameServer.lookup("SyringeDrive");
    EXPECT_EQ(OXP_GetPumpDriveHandle(syringe), handleOf(drive));
    EXPECT_EQ(OXP_GetPumpDriveHandle(roller),
              handleOf(Orx::IAxisInterface::NameServer.lookup("RollerDrive")));

    // Sets the counter without a move, giving the dispense below a known starting point other than
    // zero.
    ASSERT_EQ(OXP_RestoreDrivePosCnt(syringe, 1234), 0) << lastError();
    EXPECT_EQ(counterOf(syringe), 1234);

    ASSERT_EQ(OXP_SetFlowUnit(syringe, -3, 68, 1), 0);
    ASSERT_EQ(OXP_Dispense(syringe, 0.1, 0.1), 0) << lastError();
    ASSERT_TRUE(waitFor([&] { return OXP_IsPumping(syringe) == 0; }, 15000ms));
    const long long counter = drive->readPositionCounter();
    // Dispensing 0.1 raises the counter by 1000, from 1234 to 2234.
    EXPECT_EQ(counter, 1234 + 1000);
    // Going through uint32_t keeps the low 32 bits: 2234 stays as it is, while 4294967297 would
    // become 1.
    EXPECT_EQ(counterOf(syringe), static_cast<int32_t>(static_cast<uint32_t>(counter)));
}

using AbsoluteEncoderTest = CPumpApiTest;

TEST_F(AbsoluteEncoderTest, CalibrationAndCounterRestoreAreRefused)
{
    CTempDir dir;
    // Opened with the default start, so the refusals below come from a running system and not from
    // one that was never started.
    ASSERT_NO_FATAL_FAILURE(open(writeConfiguration(
        dir, "Absolute",
        simAxisXml("AbsoluteDrive", "<AxisFlags AbsoluteEncoder=\"true\"/>")
            + syringePumpXml("AbsolutePump", "AbsoluteDrive"))));
    const dev_hdl pump = pumpNamed("AbsolutePump");
    // Finished from the start, with no reference run before it.
    ASSERT_EQ(OXP_IsCalibrationFinished(pump), 1);
    int32_t before = 0;
    ASSERT_EQ(OXP_GetDrivePosCnt(pump, &before), 0);

    EXPECT_EQ(OXP_SyringePumpCalibrate(pump), -202);
    EXPECT_EQ(lastError(),
              "The pump has an absolute encoder. Calibration is therefore not needed and not "
              "possible.");
    EXPECT_EQ(OXP_RestoreDrivePosCnt(pump, 0), -202);
    EXPECT_EQ(lastError(),
              "The pump has an absolute encoder. Restoring position counter is therefore not "
              "needed and not possible.");
    // No reference run was started: the drive still counts as homed.
    EXPECT_EQ(OXP_IsCalibrationFinished(pump), 1);
    EXPECT_EQ(OXP_IsPumping(pump), 0);
    // Starts at a value other than that of before, so two reads that wrote nothing could not
    // compare as equal.
    int32_t after = 1;
    ASSERT_EQ(OXP_GetDrivePosCnt(pump, &after), 0);
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace OrxTest
