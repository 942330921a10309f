// CiA 404 function blocks against a CiA 404 twin: indexes built from the data
// type, values in the form of the data type, channel checks, the raw objects,
// change events routed by object, and the bit containers.
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/DS404TestTwin.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Zub;
using ParloTest::CDS404TestTwin;

namespace {

// Copying the bytes gives the float's bit pattern, not its converted value: 1.5f becomes
// 3FC00000h, while a cast would give 1. Reading the float through an integer pointer instead would
// break the aliasing rules.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class DS404BlocksTest : public ParloTest::ProfileNetworkTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the twin and the profile are added to what it
        // builds. Clearing sent last keeps set-up traffic out of the exact access lists and the
        // zero frame counts below.
        ParloTest::ProfileNetworkTest::SetUp();
        twin = &addTwin<CDS404TestTwin>();
        makeProfile<CDS404MeasurementDevice>();
        sent.clear();
    }
    // The cast is unchecked. It holds because SetUp fills profile with a CDS404MeasurementDevice,
    // so a test that puts another profile there must not call this.
    CDS404MeasurementDevice* measuring() { return static_cast<CDS404MeasurementDevice*>(profile.get()); }

    CDS404TestTwin* twin = nullptr;
};

} // namespace

// Channels count from 0 and sub-indexes from 1, so channel 2 is sub-index 3. The data type picks
// the index range: 7xxxh for INTEGER16, 6xxxh for REAL32 and 9xxxh for INTEGER32.
TEST_F(DS404BlocksTest, TypedAccessTakesItsIndexFromTheDataType)
{
    CDS404AnalogInFunctionBlock int16Inputs(measuring(), DS404_DATA_TYPE_INT16, 8);
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x7130, 3, 0xFFFF));
    int processValue = 0;
    EXPECT_EQ(int16Inputs.readPV(2, processValue), 0);
    EXPECT_EQ(processValue, -1) << "sign-extended";

    CDS404AnalogInFunctionBlock realInputs(measuring(), DS404_DATA_TYPE_REAL32, 8);
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6130, 3, bitsOf(2.5f)));
    float realValue = 0;
    EXPECT_EQ(realInputs.readPV(2, realValue), 0);
    EXPECT_EQ(realValue, 2.5f);

    CDS404ControllerFunctionBlock realController(measuring(), DS404_DATA_TYPE_REAL32, 2);
    EXPECT_EQ(realController.writeSetpoint1(1, 1.5f), 0);
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6402, 2), bitsOf(1.5f));
    CDS404ControllerFunctionBlock int32Controller(measuring(), DS404_DATA_TYPE_INT32, 2);
    // The block does not refuse the write itself. It goes out to 9402h, as the last entry of the
    // access list shows, and the error comes from the node's answer.
    EXPECT_EQ(int32Controller.writeSetpoint1(1, 7), -1036) << "the twin has no INTEGER32 objects";

    EXPECT_EQ(accesses(), (std::vector<std::string>{"R7130/03", "R6130/03", "W6402/02=3FC00000",
                                                    "W9402/02=00000007"}));
}

// With a count of 8 the valid channels are 0 to 7, so 8 is the first one refused; for the
// controller with 2 channels it is 2.
TEST_F(DS404BlocksTest, InputAndControllerBlocksRefuseChannelsBeyondTheirCountOutputBlocksAskTheNode)
{
    CDS404AnalogInFunctionBlock inputs(measuring(), DS404_DATA_TYPE_INT16, 8);
    CDS404ControllerFunctionBlock controller(measuring(), DS404_DATA_TYPE_INT16, 2);
    int value = 0;
    unsigned char byte = 0;
    short word = 0;
    DS404::CStatusWord status;
    // The calls are wrapped so that none runs until the loop below. Channel 255 is the edge case
    // where channel plus one no longer fits a byte and would wrap to sub-index 0 if it were not
    // refused first.
    const std::function<int()> refused[] = {
        [&] { return inputs.readPV(8, value); },
        [&] { return inputs.readStatus(8, byte); },
        [&] { return inputs.accessOperatingMode(8, byte, DATA_ACCESS_WRITE); },
        [&] { return inputs.startAutoCalibration(200); },
        [&] { return controller.writeSetpoint1(2, 5); },
        [&] { return controller.readControlValue(2, word); },
        [&] { return controller.readStatus(255, status); },
    };
    for (const auto& access : refused)
        EXPECT_EQ(access(), -22);
    // No frame at all shows that the refusals were made on the master's side, before any transfer.
    EXPECT_EQ(framesSent(), 0u);

    // This block is also built with a count of 8, yet channel 8 is not stopped locally: the read
    // of sub-index 9 reaches the node, which turns it down.
    CDS404AnalogOutFunctionBlock outputs(measuring(), DS404_DATA_TYPE_INT16, 8);
    EXPECT_EQ(outputs.readPV(8, &value), -1045) << "the node has 7300h, not its sub-index 9";
    EXPECT_EQ(accesses(), std::vector<std::string>{"R7300/09"});
}

TEST_F(DS404BlocksTest, CalibrationCommandAndOutputSwitch)
{
    CDS404AnalogInFunctionBlock inputs(measuring(), DS404_DATA_TYPE_INT16, 8);
    EXPECT_EQ(inputs.startAutoCalibration(0), 0);
    // CANopen sends the low byte first, so the first byte, 63h, ends up as the lowest byte of the
    // 32-bit value.
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6111, 1), 0x696C6163u) << "the bytes 63h 61h 6Ch 69h in this order";

    CDS404AnalogOutFunctionBlock outputs(measuring(), DS404_DATA_TYPE_INT16, 8);
    bool on = false;
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6312, 1, 1));
    EXPECT_EQ(outputs.readOn(0, on), 0);
    EXPECT_TRUE(on);
    ASSERT_TRUE(ParloTest::setLocalValue(*twin, 0x6312, 1, 0));
    EXPECT_EQ(outputs.readOn(0, on), 0);
    EXPECT_FALSE(on);
    // The flag is set beforehand so that a failed read which stored false would be noticed.
    on = true;
    EXPECT_EQ(outputs.readOn(8, on), -1045) << "the node has 6312h, not its sub-index 9";
    EXPECT_TRUE(on) << "a failed read leaves the flag";
    EXPECT_EQ(outputs.writeOn(1, true), 0);
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6312, 2), 1u);

    // The unit sits at 6131h although the block is INTEGER16, so this index does not move to 7xxxh
    // with the data type as the process value does. Channel 3 becomes sub-index 4.
    unsigned int unit = 0x02010000;
    EXPECT_EQ(inputs.accessPhysicalUnitPV(3, unit, DATA_ACCESS_WRITE), 0);
    EXPECT_EQ(ParloTest::localValue(*twin, 0x6131, 4), 0x02010000u);
    unsigned char prefix = 0, numerator = 0, denominator = 0;
    // The value is split from the top byte down: FDh, 26h, 03h. The lowest byte, 00h, is not
    // handed out.
    CDS404AnalogInFunctionBlock::getPhysicalUnitObjectEntries(0xFD260300u, prefix, numerator, denominator);
    EXPECT_EQ(prefix, 0xFD);
    EXPECT_EQ(numerator, 0x26);
    EXPECT_EQ(denominator, 0x03);
}

// An unsupported data type and a wrong value form end differently: INTEGER24 accesses return 0
// without storing anything, so 0 alone does not prove that a value was read, while a mismatched
// form or a null pointer returns -22.
TEST_F(DS404BlocksTest, UnsupportedDataTypeAndMismatchedFormsMoveNothing)
{
    ParloTest::CDiagCapture diag;
    CDS404AnalogInFunctionBlock int24Inputs(measuring(), DS404_DATA_TYPE_INT24, 8);
    // The message is already there before any access, so it comes from the constructor.
    EXPECT_EQ(diag.countContaining("m_DataType != DS404_DATA_TYPE_INT24"), 1);
    int value = 5;
    float real = 5;
    EXPECT_EQ(int24Inputs.readPV(0, value), 0);
    EXPECT_EQ(int24Inputs.readFV(1, real), 0);
    EXPECT_EQ(value, 5);

    CDS404AnalogInFunctionBlock int16Inputs(measuring(), DS404_DATA_TYPE_INT16, 8);
    CDS404AnalogInFunctionBlock realInputs(measuring(), DS404_DATA_TYPE_REAL32, 8);
    CDS404AnalogOutFunctionBlock int16Outputs(measuring(), DS404_DATA_TYPE_INT16, 8);
    EXPECT_EQ(int16Inputs.readPV(0, real), -22);
    EXPECT_EQ(realInputs.readPV(0, value), -22);
    EXPECT_EQ(int16Outputs.writePV(0, 1.0f), -22);
    EXPECT_EQ(int16Outputs.readPV(0, static_cast<int*>(nullptr)), -22);
    // The counts add up over the whole test. The three integer cases are the float read and the
    // float write on INTEGER16 blocks and the null pointer; the single float case is the integer
    // read on the REAL32 block.
    EXPECT_EQ(diag.countContaining("pIntVal != 0"), 3);
    EXPECT_EQ(diag.countContaining("pFloatVal != 0"), 1);
    EXPECT_EQ(framesSent(), 0u);
}

namespace {

// A device with one block of each kind, its change handler open to the test.
class CFullDevice : public CDS404MeasurementDevice
{
public:
    explicit CFullDevice(CRemoteDevice* node) : CDS404MeasurementDevice(node) {}
    // The test below calls just initCommParam before it uses the blocks, so they have to be in
    // place by then. The order here matches the block ids 0 to 4.
    int setupFunctionBlocks() override
    {
        addFunctionBlock(new CDS404DigInFunctionBlock(this));
        addFunctionBlock(new CDS404AnalogInFunctionBlock(this, DS404_DATA_TYPE_INT16, 8));
        addFunctionBlock(new CDS404DigOutFunctionBlock(this, 8));
        addFunctionBlock(new CDS404AnalogOutFunctionBlock(this, DS404_DATA_TYPE_INT16, 8));
        addFunctionBlock(new CDS404ControllerFunctionBlock(this, DS404_DATA_TYPE_REAL32, 2));
        return 0;
    }
    using CDS404MeasurementDevice::addFunctionBlock;
    using CDS404MeasurementDevice::handleProcDataChange;
};

} // namespace

// An event code holds the channel in its high byte and the event number in its low byte: 9100h
// sub-index 8 is channel 7, event 1, hence 0701h. No node is needed, as the changes are fed in by
// hand.
TEST(DS404MeasurementDevice, ChangesGoToTheBlockOfTheObject)
{
    CFullDevice device(nullptr);
    ASSERT_EQ(device.initCommParam(), 0);
    ParloTest::CEventRecorder listeners[5];
    for (int id = 0; id < 5; ++id)
        device.getFunctionBlock(eDS404FunctionBlockId(id))->setEventListener(&listeners[id]);
    struct Case { unsigned short index; unsigned char sub; int block; int code; };
    // A code of -1 means that no listener may hear of the change, whichever block the row names. A
    // block of -1 marks an object outside the five blocks.
    const Case cases[] = {
        {0x7130, 1, DS404_ANALOG_INPUT, 0x0001},  {0x6130, 2, DS404_ANALOG_INPUT, 0x0101},
        {0x9100, 8, DS404_ANALOG_INPUT, 0x0701},  {0x6150, 1, DS404_ANALOG_INPUT, -1},
        {0x6410, 2, DS404_CONTROLLER, 0x0102},    {0x7400, 1, DS404_CONTROLLER, 0x0001},
        {0x6427, 1, DS404_CONTROLLER, -1},        {0x6020, 3, DS404_DIGITAL_INPUT, 0x0201},
        {0x6200, 1, DS404_DIGITAL_OUTPUT, -1},    {0x6300, 1, DS404_ANALOG_OUTPUT, -1},
        {0x6500, 1, -1, -1},                      {0x8130, 1, -1, -1},
    };
    for (const Case& c : cases) {
        // Every listener is emptied before each case and checked after it, so an event that also
        // reached a wrong block would fail the case.
        for (auto& listener : listeners)
            listener.clear();
        device.handleProcDataChange(c.index, c.sub);
        for (int id = 0; id < 5; ++id) {
            const std::vector<int> expected = id == c.block && c.code >= 0 ? std::vector<int>{c.code}
                                                                           : std::vector<int>{};
            EXPECT_EQ(listeners[id].events(), expected) << std::hex << c.index << " block " << id;
        }
    }
    CDS404DigInFunctionBlock second(&device);
    EXPECT_FALSE(device.addFunctionBlock(&second)) << "the slot is filled";
    // Ids run from 0 to 4, so 5 is the first one past the end; it yields null instead of reading
    // beyond the blocks.
    EXPECT_EQ(device.getFunctionBlock(eDS404FunctionBlockId(5)), nullptr);
    EXPECT_EQ(device.getFunctionBlock(eDS404FunctionBlockId(9)), nullptr);
}

TEST(DS404MeasurementDevice, EmergencyTextsAndBlockPresence)
{
    CDS404MeasurementDevice device(nullptr);
    EXPECT_STREQ(device.getEmcyErrMsg(0xF002), "Putput Overload");
    EXPECT_STREQ(device.getEmcyErrMsg(0x5030), "Sensor fault");
    EXPECT_STREQ(device.getEmcyErrMsg(0x1000), "Generic error");
    // The low word 0194h is 404, the profile number. The high word 0012h has its bit 1 set and bit
    // 0 clear, which gives true for analog and false for digital inputs.
    EXPECT_TRUE(CDS404MeasurementDevice::isFunctionBlockPresent(0x00120194, DS404_ANALOG_INPUT));
    EXPECT_FALSE(CDS404MeasurementDevice::isFunctionBlockPresent(0x00120194, DS404_DIGITAL_INPUT));
}

// In setBits and clearBits the flag says whether to act at all, so false changes nothing. In
// setBitValues it is the value to store, so false clears the bits.
TEST(DS404Bits, ContainersSetClearAndTestMasks)
{
    DS404::CControlByte control;
    EXPECT_EQ(control.value(), DS404::CControlByte::DISABLED);
    control.setBits(0x05, true);
    control.setBits(0x40, false);
    EXPECT_EQ(control.value(), 0x05);
    control.clearBits(0x01, false);
    EXPECT_EQ(control.value(), 0x05);
    control.clearBits(0x01, true);
    control.setBitValues(0x30, true);
    // Traced: 05h without bit 0 is 04h, and adding 30h gives 34h.
    EXPECT_EQ(control.value(), 0x34);
    EXPECT_TRUE(control.isBitmaskSet(0x24));
    // The low byte of the mask, 34h, is fully set, so cutting the mask to a byte before the test
    // would wrongly give true.
    EXPECT_FALSE(control.isBitmaskSet(0x0134)) << "bits beyond the byte are never set";
    EXPECT_TRUE(control.isBitmaskCleared(0x0B));

    DS404::CStatusWord status(0x8001);
    EXPECT_TRUE(status.isBitmaskSet(0x8001));
    status.setBitValues(0x8000, false);
    EXPECT_TRUE(status.isBitmaskCleared(0x8000));
    // A wider value is cut to its low byte.
    EXPECT_EQ(DS404::CAnalogInStatusByte(0x1234).value(), 0x34);
}
