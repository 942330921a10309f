// Device access through the bus C API: names, simulation flags, device
// errors, and object-dictionary calls as the device receives them.
#include "tests/orlix/c_api/BusApiTestDevice.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/common/Exceptions.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {
namespace {

using DictionaryCallTest = CBusApiTest;

// The upper 16 bits of an object id are the index and the lowest 8 the sub-index: 0x6041AB01 gives
// index 0x6041 and sub-index 1, and 0x1017FF02 gives 0x1017 and 2.
TEST_F(DictionaryCallTest, ObjectIdSplitsIntoIndexAndSubIndex)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Node");
    device->entry = {0x44, 0x33, 0x22, 0x11};
    const dev_hdl handle = device->nameServedHandle();

    unsigned char data[4] = {};
    // Bits 15..8 are ignored; any non-zero byte-order flag counts as true.
    EXPECT_EQ(OXB_ReadDevParam(handle, 0x6041AB01u, data, sizeof data, 2), 0);
    EXPECT_EQ(OXB_ReadDevParam(handle, 0x60410000u, data, sizeof data, 0), 0);
    const unsigned char written[3] = {7, 8, 9};
    EXPECT_EQ(OXB_WriteDevParam(handle, 0x1017FF02u, written, sizeof written, 1), 0);
    // Handed to the device unchanged and recorded in the same list as the transfers, as its fourth
    // entry.
    EXPECT_EQ(OXB_SetCommState(handle, 130), 0);

    const std::vector<CBusApiTestDevice::CDictionaryCall>& calls = device->dictionaryCalls;
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].operation, "read");
    EXPECT_EQ(calls[0].index, 0x6041);
    EXPECT_EQ(calls[0].subIndex, 1);
    EXPECT_TRUE(calls[0].adjustEndian);
    EXPECT_EQ(calls[0].size, 4u);
    EXPECT_EQ(calls[1].index, 0x6041);
    EXPECT_EQ(calls[1].subIndex, 0);
    EXPECT_FALSE(calls[1].adjustEndian);
    EXPECT_EQ(calls[2].operation, "write");
    EXPECT_EQ(calls[2].index, 0x1017);
    EXPECT_EQ(calls[2].subIndex, 2);
    EXPECT_TRUE(calls[2].adjustEndian);
    EXPECT_EQ(calls[2].size, 3u);
    EXPECT_EQ(calls[3].operation, "commState");
    EXPECT_EQ(calls[3].request, 130);

    // Both reads came before the write, so data still shows the old four bytes, while the entry
    // now consists of the three written ones.
    EXPECT_EQ(std::vector<unsigned char>(data, data + 4),
              (std::vector<unsigned char>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(device->entry, (std::vector<unsigned char>{7, 8, 9}));
}

TEST_F(DictionaryCallTest, FailedTransferGivesItsCode)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Node");
    // The device throws with 1036 and the caller gets -1036, by the same rule as for the other
    // device calls.
    device->failure = [] { throw Orx::CDeviceAccessException(1036); };
    unsigned char data[2] = {};
    EXPECT_EQ(OXB_ReadDevParam(device->nameServedHandle(), 0x10000000u, data, 2, 1), -1036);
    EXPECT_EQ(lastError(), Orx::CDeviceAccessException(1036).what());
}

TEST_F(DictionaryCallTest, DeviceWithoutDictionary)
{
    CBusApiTestDevice* device = CBusApiTestDevice::addToConfiguration("Plain", false);
    // A known text set beforehand shows the difference between the two refusals: both give -95,
    // but OXB_SetCommState leaves the text alone, while OXB_WriteDevParam replaces it with one
    // that names the device.
    OXB_SetLastErrorString("earlier");
    EXPECT_EQ(OXB_SetCommState(device->deviceHandle(), 1), -95);
    EXPECT_EQ(lastError(), "earlier");
    unsigned char data[2] = {};
    EXPECT_EQ(OXB_WriteDevParam(device->deviceHandle(), 0x10000000u, data, 2, 1), -95);
    EXPECT_EQ(lastError(), "The device Plain does not support object dictionary access.");
    EXPECT_TRUE(device->dictionaryCalls.empty());
}

using SimulatedDeviceTest = CStartedConfigurationTest;

TEST_F(SimulatedDeviceTest, SimulatedDictionaryReadsBackWhatWasWritten)
{
    // Four different bytes, so a change of byte order in only one of the two directions would show
    // in the value read back.
    const std::uint32_t value = 0xA1B2C3D4u;
    ASSERT_EQ(OXB_WriteDevParam(sensorsHandle(), 0x20010003u, &value, sizeof value, 1), 0)
        << lastError();
    std::uint32_t readBack = 0;
    ASSERT_EQ(OXB_ReadDevParam(sensorsHandle(), 0x20010003u, &readBack, sizeof readBack, 1), 0)
        << lastError();
    EXPECT_EQ(readBack, value);
}

// The flag belongs to the single device: within one configuration the drive answers 1, the sensors
// and the pump 0.
TEST_F(SimulatedDeviceTest, SimulatedFlagIsExactlyOneOrZero)
{
    EXPECT_EQ(OXB_IsSimulated(driveHandle()), 1);
    EXPECT_EQ(OXB_IsSimulated(sensorsHandle()), 0);
    EXPECT_EQ(OXB_IsSimulated(pumpHandle()), 0);
}

TEST_F(SimulatedDeviceTest, NameByTheCopyRule)
{
    // "Drive" has exactly five characters, so size 5 leaves no room for a terminating zero and the
    // sixth byte stays 'x'.
    char exact[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(OXB_GetDevName(driveHandle(), exact, 5), 0);
    EXPECT_EQ(std::string(exact, 6), "Drivex");

    char longer[10];
    std::memset(longer, 'x', sizeof longer);
    EXPECT_EQ(OXB_GetDevName(driveHandle(), longer, 9), 0);
    // Five characters, four zeros up to size 9, and the untouched tenth byte. The explicit length
    // is needed because the literal contains zeros.
    EXPECT_EQ(std::string(longer, 10), std::string("Drive\0\0\0\0x", 10));
}

TEST_F(SimulatedDeviceTest, DeviceErrorAndItsText)
{
    // Starts at 99 so that the 0 below must have been written by the call.
    uint32_t code = 99;
    EXPECT_EQ(OXB_ReadLastDevErr(driveHandle(), &code), 0);
    EXPECT_EQ(code, 0u);
    char text[32] = {};
    // The text is looked up by the code passed in; the device need not have that error at the
    // moment, as the 0 above shows.
    EXPECT_EQ(OXB_GetDevErrMsg(driveHandle(), 1, text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "Simulated Drive Error");
}

TEST_F(SimulatedDeviceTest, DeviceFunctionsFromSeveralThreads)
{
    // The handles are fetched before the threads start and then shared by all of them.
    const dev_hdl drive = driveHandle();
    const dev_hdl sensors = sensorsHandle();
    std::vector<std::thread> threads;
    // Each thread adds only to its own element, and the vector is read after the joins, so no lock
    // is needed.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                char name[8] = {};
                uint32_t value = static_cast<uint32_t>(t * 1000 + i);
                // The thread number becomes the sub-index, so no other thread can overwrite the
                // entry between the write and the read. The value differs too: thread 2 writes
                // 2005 in round 5.
                const uint32_t objectId = 0x21000000u | static_cast<uint32_t>(t);
                wrong[t] += OXB_IsSimulated(drive) != 1;
                wrong[t] += OXB_GetDevName(sensors, name, sizeof name - 1) != 0;
                wrong[t] += std::string(name) != "Sensors";
                wrong[t] += OXB_WriteDevParam(sensors, objectId, &value, 4, 1) != 0;
                uint32_t readBack = 0;
                wrong[t] += OXB_ReadDevParam(sensors, objectId, &readBack, 4, 1) != 0;
                wrong[t] += readBack != value;
                // The drive has no dictionary, so this fails in every round. The text checked next
                // must be this thread's own, whatever the others are doing.
                wrong[t] += OXB_ReadDevParam(drive, objectId, &readBack, 4, 1) != -95;
                wrong[t] += lastError()
                            != "The device Drive does not support object dictionary access.";
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
} // namespace OrxTest
