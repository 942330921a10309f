// Position capture through the motion C API: on an EPOS axis (against the
// EPOS drive twin) the eight functions reach its marker, the index and the
// codes pass their low byte; every other handle gets -22 with one record
// and nothing touched.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace OrxTest {
namespace {

// Each test gets its own drive bench, brought up to operational, and an EPOS axis built on that
// drive, whose handle the calls take.
class PositionMarkerApiTest : public CMotionApiTest
{
protected:
    void SetUp() override
    {
        CMotionApiTest::SetUp();
        drive = &bench.bringUp();
        // An ASSERT failing in SetUp keeps the test body from running, so no test uses an axis
        // that was never built.
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        axis = std::make_unique<Orx::CEposAxis>(drive, "Capture");
        boost::property_tree::ptree keys;
        // With 1000 units to the revolution, a raw 2500 in the twin reads as 2.5 and a raw -1000
        // as -1.0.
        keys.put("PositionUnitsPerRevolution", 1000);
        axis->setProperties(keys);
        handle = axisHandleOf(axis.get());
    }
    void TearDown() override
    {
        // The axis was built on the bench's drive, so it goes here, while the bench still exists
        // and before the base class tears down.
        axis.reset();
        CMotionApiTest::TearDown();
    }

    // Must stay ahead of twin, whose initialiser calls it, and of axis: members are destroyed in
    // reverse order, so the bench outlives both.
    ParloTest::CDriveBench<Zub::Epos::CEposDrive, ParloTest::CEposTestDrive> bench;
    ParloTest::CEposTestDrive& twin = bench.twin();
    Zub::Epos::CEposDrive* drive = nullptr;
    std::unique_ptr<Orx::CEposAxis> axis;
    dev_hdl handle = 0;
};

TEST_F(PositionMarkerApiTest, TheFunctionsReachTheEposMarker)
{
    EXPECT_EQ(1, OXA_IsPosMarkerSupported(handle));
    EXPECT_EQ(3, OXA_GetPositionHistorySize(handle));
    twin.setValue<std::int32_t>(0x2074, 1, 2500);
    twin.setValue<std::int32_t>(0x2074, 6, -1000);
    double position = 0.0;
    // 256 is 0x0100 with a low byte of 0, so this reads index 0, the 2500 set above.
    ASSERT_EQ(0, OXA_ReadCapturedPosition(handle, 256, &position));
    EXPECT_DOUBLE_EQ(2.5, position);
    ASSERT_EQ(0, OXA_ReadCapturedPosition(handle, 2, &position));
    EXPECT_DOUBLE_EQ(-1.0, position);
    position = 7.0;
    // The history size is 3, so index 2 is the last one. Index 3 is refused and the 7.0 put in
    // beforehand must survive.
    EXPECT_EQ(-513, OXA_ReadCapturedPosition(handle, 3, &position));
    EXPECT_DOUBLE_EQ(7.0, position);

    twin.setValue<std::uint16_t>(0x2074, 4, 2);
    std::uint16_t counter = 0;
    ASSERT_EQ(0, OXA_ReadPosMarkerCounter(handle, &counter));
    EXPECT_EQ(2, counter);
    ASSERT_EQ(0, OXA_ClearCapturedPositions(handle));
    ASSERT_EQ(0, OXA_ReadPosMarkerCounter(handle, &counter));
    EXPECT_EQ(0, counter);

    // Only the low byte reaches the drive, and comes back widened.
    ASSERT_EQ(0, OXA_WritePosMarkerEdgeType(handle, 0x0101));
    ASSERT_EQ(0, OXA_WritePosMarkerMode(handle, 0x0202));
    EXPECT_EQ(1u, twin.value<std::uint8_t>(0x2074, 2));
    EXPECT_EQ(2u, twin.value<std::uint8_t>(0x2074, 3));
    // Starting from 0xFFFF shows that the whole word is written: storing the low byte alone would
    // leave 0xFF01.
    std::uint16_t edge = 0xFFFF;
    std::uint16_t mode = 0xFFFF;
    ASSERT_EQ(0, OXA_ReadPosMarkerEdgeType(handle, &edge));
    ASSERT_EQ(0, OXA_ReadPosMarkerMode(handle, &mode));
    EXPECT_EQ(1, edge);
    EXPECT_EQ(2, mode);
}

TEST_F(PositionMarkerApiTest, AnyOtherAxisIsRefusedWithOneRecordAndNothingTouched)
{
    CFakeAxis fake("NoMarker");
    // An axis without a marker, the null handle, and a number close to a valid handle.
    const dev_hdl others[] = {axisHandleOf(&fake), 0, handle + 8};
    using Call = std::function<long(dev_hdl)>;
    std::uint16_t word = 0xABCD;
    double position = 4.5;
    const std::vector<Call> calls = {
        [&](dev_hdl h) { return OXA_ReadPosMarkerCounter(h, &word); },
        [&](dev_hdl h) { return OXA_ClearCapturedPositions(h); },
        [&](dev_hdl h) { return OXA_ReadCapturedPosition(h, 0, &position); },
        [&](dev_hdl h) { return OXA_WritePosMarkerEdgeType(h, 1); },
        [&](dev_hdl h) { return OXA_ReadPosMarkerEdgeType(h, &word); },
        [&](dev_hdl h) { return OXA_WritePosMarkerMode(h, 1); },
        [&](dev_hdl h) { return OXA_ReadPosMarkerMode(h, &word); },
        [&](dev_hdl h) { return OXA_GetPositionHistorySize(h); },
    };
    for (dev_hdl other : others) {
        // A new capture for each handle, so that the count below covers the calls on that handle
        // alone.
        CLogCapture log("CApiLogger");
        markLastError();
        EXPECT_EQ(0, OXA_IsPosMarkerSupported(other));
        // The support query answers 0 without a record, so the records counted next come from the
        // calls in the list.
        EXPECT_TRUE(errorRecords(log).empty());
        for (const Call& call : calls)
            EXPECT_EQ(-22, call(other));
        const std::vector<CLogRecord> records = errorRecords(log);
        ASSERT_EQ(calls.size(), records.size());
        for (const CLogRecord& record : records)
            EXPECT_EQ("Axis handle is not a EPOS axis.", record.message);
        // The refusal text goes to the log only; the last-error string keeps its marker.
        EXPECT_EQ(kUntouched, lastError());
    }
    EXPECT_EQ(0xABCD, word);
    EXPECT_DOUBLE_EQ(4.5, position);
}

} // namespace
} // namespace OrxTest
