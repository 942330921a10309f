// The CiA 401 slave: its create operations, the device type they keep, the
// default and given output hooks, and a master reading and writing it by SDO
// on the simulated CAN network.
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/profiles/ds401/GenericIoSlave.h"
#include "parlo/profiles/ds401/GenericIoSlave_p.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zub;

namespace {

// Opens the protected create operations and counts what its own hook sees.
class CIoSlave : public DS401::CGenericIoSlave
{
public:
    explicit CIoSlave(unsigned char nodeId) : CGenericIoSlave(nodeId) {}

    using CGenericIoSlave::createAnalogInputs;
    using CGenericIoSlave::createAnalogOutputs;
    using CGenericIoSlave::createDigitalInputs;
    using CGenericIoSlave::createDigitalOutputs;
    using CGenericIoSlave::setIoFunctionalityFlag;

    // Reads the stored field directly, under the dictionary guard because a running node shares
    // that data.
    std::uint32_t deviceType()
    {
        CObjDicAccessGuard guard(objectDictionary());
        return d_func()->deviceType;
    }
    // Returns the value zero-extended to 32 bits, or 0xFFFFFFFF if the read fails, so an entry
    // really holding that value looks like a failure. A 16-bit -2 comes back as 0x0000FFFE, not as
    // 0xFFFFFFFE.
    std::uint32_t read(unsigned short index, unsigned char sub)
    {
        std::vector<std::uint8_t> bytes;
        if (readWholeValue(CObjDicIndex(index, sub), bytes) != 0)
            return 0xFFFFFFFFu;
        std::uint32_t value = 0;
        // Copies at most 4 bytes, the size of the result. Shorter values land in the low bytes on
        // a little-endian host, and the zero set before fills the rest.
        std::memcpy(&value, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
        return value;
    }
    // Passes on the result of writeWholeValue(), 0 on success. size must not exceed 4, the length
    // of the buffer, and the low bytes go first on a little-endian host.
    std::uint32_t write(unsigned short index, unsigned char sub, std::uint32_t value, std::uint32_t size)
    {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        return writeWholeValue(CObjDicIndex(index, sub), bytes, size);
    }

    // A hook that takes only even values.
    bool evenOnly(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
    {
        // Counted before the check, so refused writes are included.
        ++hookCalls;
        // Looks at the first byte only. On a little-endian host that is the lowest one and decides
        // parity for wider values too, so the same hook can serve 32-bit outputs.
        if (*static_cast<const std::uint8_t*>(param.newData) % 2 != 0)
            return false;
        // The hook has to store the value itself. Returning false before this point leaves the old
        // value in the entry.
        entry->writeData(param.newData);
        return true;
    }
    int hookCalls = 0;
};

// An application that acts on its 8-bit digital outputs itself.
class COutputApplication : public CIoSlave
{
public:
    explicit COutputApplication(unsigned char nodeId) : CIoSlave(nodeId)
    {
        // Three groups are created, which sets bits 16, 17 and 19 of the device type: 0x000B0191,
        // the value the master reads later.
        createDigitalInputs(8, CANOPEN_UNSIGNED8);
        createDigitalOutputs(2, CANOPEN_UNSIGNED8);
        createAnalogOutputs(4, CANOPEN_INTEGER16);
    }

    // Takes the place of the default handler for 0x6200 and therefore must store the value as well
    // as act on it; without writeData() the entry would keep its old content.
    bool on_H6200_DigOut8Write(CLocalObjDicEntry* entry, CObjDicWriteParam& param) override
    {
        lastOutput = *static_cast<const std::uint8_t*>(param.newData);
        entry->writeData(param.newData);
        return true;
    }
    // -1 lies outside the range of a byte, so a hook that never ran differs from one that received
    // 0.
    int lastOutput = -1;
};

} // namespace

// Only the low word is set: 0x0191 is 401, the profile number. The functionality bits above it
// appear with the create operations.
TEST(GenericIoSlave, ConstructionHasTheProfileButNoObjects)
{
    CIoSlave slave(3);
    EXPECT_EQ(slave.deviceType(), 0x0191u);
    for (unsigned short index : {0x6000, 0x6200, 0x6401, 0x6411})
        EXPECT_EQ(slave.findObjDicEntry(CObjDicIndex(index, 0)), nullptr);
}

// 254 is the largest count accepted. Channels fill sub-indices 1 to 254, and sub-index 0 holds the
// count.
TEST(GenericIoSlave, CreateBuildsSubIndexZeroAndOneEntryPerChannel)
{
    CIoSlave slave(3);
    ASSERT_EQ(slave.createDigitalInputs(254, CANOPEN_UNSIGNED8), 0);
    EXPECT_EQ(slave.read(0x6000, 0), 254u);
    CLocalObjDicEntry* last = slave.findObjDicEntry(CObjDicIndex(0x6000, 254));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->accessType(), OBJDIC_ACCESS_READ_ONLY);
    EXPECT_TRUE(last->isMappableIntoTPDO());
    EXPECT_FALSE(last->isMappableIntoRPDO());
    EXPECT_EQ(slave.findObjDicEntry(CObjDicIndex(0x6000, 255)), nullptr);
    {
        CObjDicAccessGuard guard(slave.objectDictionary());
        // Array position 253 belongs to sub-index 254. Reading the planted byte back through the
        // dictionary shows that the entry refers to the array and holds no copy.
        slave.d_func()->digitalInputs8[253] = 0x5A;
    }
    EXPECT_EQ(slave.read(0x6000, 254), 0x5Au) << "entries point into the value array";

    // The data type picks the object: REAL32 analog outputs go to 0x6413. The group adds bit 19 to
    // the bit 16 of the inputs, giving 0x0009 in the upper word.
    ASSERT_EQ(slave.createAnalogOutputs(3, CANOPEN_REAL32), 0);
    CLocalObjDicEntry* output = slave.findObjDicEntry(CObjDicIndex(0x6413, 3));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->dataSize(), 4u);
    EXPECT_EQ(output->accessType(), OBJDIC_ACCESS_READ_WRITE);
    EXPECT_TRUE(output->isMappableIntoRPDO());
    EXPECT_EQ(slave.deviceType(), 0x00090191u);
}

TEST(GenericIoSlave, TypesOfEachGroup)
{
    // group selects the create operation: 0 digital inputs, 1 digital outputs, 2 analog inputs, 3
    // analog outputs.
    struct Case { int group; eStdDataType type; unsigned short index; };
    const Case accepted[] = {
        {0, CANOPEN_UNSIGNED8, 0x6000},  {0, CANOPEN_UNSIGNED16, 0x6100}, {0, CANOPEN_UNSIGNED32, 0x6120},
        {1, CANOPEN_UNSIGNED8, 0x6200},  {1, CANOPEN_UNSIGNED16, 0x6300}, {1, CANOPEN_UNSIGNED32, 0x6320},
        {2, CANOPEN_INTEGER8, 0x6400},   {2, CANOPEN_INTEGER16, 0x6401},  {2, CANOPEN_INTEGER32, 0x6402},
        {2, CANOPEN_REAL32, 0x6403},     {3, CANOPEN_INTEGER8, 0x6410},   {3, CANOPEN_INTEGER16, 0x6411},
        {3, CANOPEN_INTEGER32, 0x6412},  {3, CANOPEN_REAL32, 0x6413},
    };
    const auto create = [](CIoSlave& slave, int group, eStdDataType type) {
        switch (group) {
        case 0: return slave.createDigitalInputs(2, type);
        case 1: return slave.createDigitalOutputs(2, type);
        case 2: return slave.createAnalogInputs(2, type);
        default: return slave.createAnalogOutputs(2, type);
        }
    };
    // One slave takes all the accepted types, so the objects of a group must be able to stand side
    // by side.
    CIoSlave slave(3);
    for (const Case& c : accepted) {
        EXPECT_EQ(create(slave, c.group, c.type), 0) << std::hex << c.index;
        EXPECT_EQ(slave.read(c.index, 0), 2u) << std::hex << c.index;
        EXPECT_EQ(slave.findObjDicEntry(CObjDicIndex(c.index, 2))->dataSize(),
                  static_cast<std::uint32_t>(sizeOfCANopenType(c.type)));
    }
    // Several creates set the same bit again without harm: four groups give 0x000F in the upper
    // word, however many objects each has.
    EXPECT_EQ(slave.deviceType(), 0x000F0191u);

    // A fresh slave, so that its untouched device type shows that the refused creates changed
    // nothing.
    CIoSlave other(4);
    for (int group = 0; group < 4; ++group)
        for (eStdDataType wrong : {CANOPEN_BOOLEAN, CANOPEN_VISIBLE_STRING, CANOPEN_UNSIGNED64})
            EXPECT_EQ(create(other, group, wrong), -22) << group << " " << wrong;
    EXPECT_EQ(other.createAnalogInputs(4, CANOPEN_UNSIGNED8), -22) << "unsigned types are digital";
    EXPECT_EQ(other.createDigitalOutputs(4, CANOPEN_INTEGER8), -22) << "signed types are analog";
    EXPECT_EQ(other.deviceType(), 0x0191u) << "refused creates leave the device type";
}

TEST(GenericIoSlave, CountLimitsAndRepeatedCreates)
{
    CIoSlave slave(3);
    // One above the limit. Not even sub-index 0 is left behind, so the count is checked before
    // anything is built.
    EXPECT_EQ(slave.createDigitalInputs(255, CANOPEN_UNSIGNED8), -513);
    EXPECT_EQ(slave.findObjDicEntry(CObjDicIndex(0x6000, 0)), nullptr);
    EXPECT_EQ(slave.deviceType(), 0x0191u);

    // Zero channels are allowed: sub-index 0 exists and reads 0, there is no sub-index 1, and bit
    // 18 is still set.
    ASSERT_EQ(slave.createAnalogInputs(0, CANOPEN_INTEGER16), 0);
    EXPECT_EQ(slave.read(0x6401, 0), 0u);
    EXPECT_EQ(slave.findObjDicEntry(CObjDicIndex(0x6401, 1)), nullptr);
    EXPECT_EQ(slave.deviceType(), 0x00040191u) << "an empty group still counts";

    // A second create would resize the array under the existing entries.
    ASSERT_EQ(slave.createDigitalOutputs(4, CANOPEN_UNSIGNED8), 0);
    EXPECT_EQ(slave.createDigitalOutputs(8, CANOPEN_UNSIGNED8), -22);
    // The repeat is refused although the first create made no channels; what counts is that 0x6401
    // exists.
    EXPECT_EQ(slave.createAnalogInputs(2, CANOPEN_INTEGER16), -22);
    EXPECT_EQ(slave.read(0x6200, 0), 4u);
    EXPECT_EQ(slave.findObjDicEntry(CObjDicIndex(0x6200, 5)), nullptr);
    // Another object of the same group is still free.
    EXPECT_EQ(slave.createDigitalOutputs(2, CANOPEN_UNSIGNED16), 0);

    // Sets the bit alone, without creating an object. Bits 17 and 18 are there from the creates
    // above, and bit 19 makes it 0x000E.
    slave.setIoFunctionalityFlag(DS401_ANALOG_OUTPUTS);
    EXPECT_EQ(slave.deviceType(), 0x000E0191u);
}

TEST(GenericIoSlave, DefaultHandlersStoreAndSaySo)
{
    CIoSlave slave(3);
    ASSERT_EQ(slave.createDigitalOutputs(4, CANOPEN_UNSIGNED8), 0);
    ASSERT_EQ(slave.createDigitalOutputs(2, CANOPEN_UNSIGNED16), 0);
    ASSERT_EQ(slave.createAnalogOutputs(2, CANOPEN_INTEGER16), 0);

    // Capture covers just the three writes, so the comparison below is against their output alone.
    testing::internal::CaptureStderr();
    ASSERT_EQ(slave.write(0x6200, 3, 1, 1), 0u);
    // Sub-index 2 is channel 1, and the two bytes 0xFFFE are reported as the signed -2.
    ASSERT_EQ(slave.write(0x6411, 2, 0xFFFE, 2), 0u);
    // The 16-bit digital output is stored like the others but adds no line to the expected text.
    ASSERT_EQ(slave.write(0x6300, 1, 0x1234, 2), 0u);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "onDigitalOutputWrite() not properly implemented - value 1 stored for channel 2\n"
                    "onAnalogOutputWrite() not properly implemented - value -2 stored for channel 1\n");
    EXPECT_EQ(slave.read(0x6200, 3), 1u);
    EXPECT_EQ(slave.read(0x6411, 2), 0xFFFEu);
    EXPECT_EQ(slave.read(0x6300, 1), 0x1234u);
}

TEST(GenericIoSlave, GivenHookReplacesTheDefault)
{
    CIoSlave slave(3);
    // Bound to this slave object, so both outputs below share one hook and one counter.
    const ObjDicEntryWriteCallback hook(&slave, &CIoSlave::evenOnly);
    ASSERT_EQ(slave.createDigitalOutputs(2, CANOPEN_UNSIGNED8, hook), 0);
    ASSERT_EQ(slave.createDigitalOutputs(2, CANOPEN_UNSIGNED32, hook), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(slave.write(0x6200, 1, 4, 1), 0u);
    // 5 is odd, so the hook returns before storing and sub-index 2 still reads 0 afterwards. The
    // call still counts, which makes three in all.
    slave.write(0x6200, 2, 5, 1);
    EXPECT_EQ(slave.write(0x6320, 1, 6, 4), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(slave.hookCalls, 3);
    EXPECT_EQ(slave.read(0x6200, 1), 4u);
    EXPECT_EQ(slave.read(0x6200, 2), 0u) << "the hook refused the odd value";
    EXPECT_EQ(slave.read(0x6320, 1), 6u);
}

TEST(GenericIoSlaveEndToEnd, MasterReadsInputsAndWritesOutputsBySdo)
{
    ParloTest::CLocalNodeNetwork network;
    // The first argument is the node's cycle in milliseconds, the second its node id, which has to
    // match the id of the remote node below.
    COutputApplication& slave = network.addNode<COutputApplication>(5, 6);
    CRemoteNode remote(6);
    network.master().addListener(remote);
    remote.setSdoTransferTimeout(2000);
    ASSERT_TRUE(network.startAndWaitForPreOperational(slave));

    std::uint32_t deviceType = 0;
    ASSERT_EQ(remote.readObjDicEntry(&deviceType, 4, 0x1000, 0, true), 0);
    EXPECT_EQ(deviceType, 0x000B0191u);

    {
        // The node is already running, so the array is changed under the dictionary guard.
        // Position 7 is what the master reads as sub-index 8.
        CObjDicAccessGuard guard(slave.objectDictionary());
        slave.d_func()->digitalInputs8[7] = 0xA5;
    }
    std::uint8_t input = 0;
    ASSERT_EQ(remote.readObjDicEntry(&input, 1, 0x6000, 8, true), 0);
    EXPECT_EQ(input, 0xA5);
    std::uint8_t count = 0;
    ASSERT_EQ(remote.readObjDicEntry(&count, 1, 0x6000, 0, true), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(remote.writeObjDicEntry(&input, 1, 0x6000, 1, true), -1035) << "inputs are read-only";
    EXPECT_EQ(remote.writeObjDicEntry(&count, 1, 0x6000, 0, true), -1035);

    const std::uint8_t output = 0x3C;
    ASSERT_EQ(remote.writeObjDicEntry(&output, 1, 0x6200, 2, true), 0);
    {
        // The guard also covers lastOutput, which the hook sets while the node handles the
        // master's request.
        CObjDicAccessGuard guard(slave.objectDictionary());
        EXPECT_EQ(slave.lastOutput, 0x3C) << "the application's override handles the write";
        EXPECT_EQ(slave.d_func()->digitalOutputs8[1], 0x3C);
    }
    // A negative 16-bit value checks that both bytes survive the way there and back. The
    // application overrides only the 8-bit digital hook, so the default analog handler stores this
    // one.
    const std::int16_t analog = -1200;
    ASSERT_EQ(remote.writeObjDicEntry(&analog, 2, 0x6411, 4, true), 0);
    std::int16_t back = 0;
    ASSERT_EQ(remote.readObjDicEntry(&back, 2, 0x6411, 4, true), 0);
    EXPECT_EQ(back, -1200);
    EXPECT_EQ(remote.writeObjDicEntry(&analog, 2, 0x6411, 5, true), -1045)
        << "no fifth channel: the object has no such sub-index";
    // remote is declared after network and is destroyed first, so it has to leave the master's
    // listeners before the test ends.
    network.master().removeListener(remote);
}

// Here the objects are created after the node joins the network but before it boots. The master
// must read bits 16 and 19 from 0x1000, so the entry follows the create operations and is not
// fixed at construction.
TEST(GenericIoSlaveEndToEnd, DeviceTypeOfDigitalInputsAndAnalogOutputs)
{
    ParloTest::CLocalNodeNetwork network;
    CIoSlave& slave = network.addNode<CIoSlave>(5, 7);
    ASSERT_EQ(slave.createDigitalInputs(8, CANOPEN_UNSIGNED8), 0);
    ASSERT_EQ(slave.createAnalogOutputs(2, CANOPEN_INTEGER16), 0);
    CRemoteNode remote(7);
    network.master().addListener(remote);
    remote.setSdoTransferTimeout(2000);
    ASSERT_TRUE(network.startAndWaitForPreOperational(slave));
    std::uint32_t deviceType = 0;
    ASSERT_EQ(remote.readObjDicEntry(&deviceType, 4, 0x1000, 0, true), 0);
    EXPECT_EQ(deviceType, 0x00090191u);
    network.master().removeListener(remote);
}
