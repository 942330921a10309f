// The digital I/O C API on channels built here: logical states of plain and
// inverted channels, look-ups with their two not-found codes, index records.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_DigIO_API.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "tests/support/LogCapture.h"

#include <cstring>

namespace OrxTest {
namespace {

using CDigitalIoApiTest = CIoApiTest;

// 2 and -1 both count as on, and the state is answered as exactly 1 or 0, not as the value
// written. The -1 is written while the output is already on, so a reading of it as off would show.
TEST_F(CDigitalIoApiTest, AnyValueButZeroSwitchesOn)
{
    CFakeDigitalOutDevice device("DO");
    Orx::CDigitalOutChannel channel("Stirrer", &device, 5, false);
    const dev_hdl handle = channelHandle(&channel);
    EXPECT_EQ(OXDIO_WriteOn(handle, 2), 0);
    EXPECT_TRUE(device.isOn(5));
    EXPECT_EQ(OXDIO_IsOutputOn(handle), 1);
    EXPECT_EQ(OXDIO_WriteOn(handle, -1), 0);
    EXPECT_EQ(OXDIO_IsOutputOn(handle), 1);
    EXPECT_EQ(OXDIO_WriteOn(handle, 0), 0);
    EXPECT_FALSE(device.isOn(5));
    EXPECT_EQ(OXDIO_IsOutputOn(handle), 0);
}

// Inversion lies between client and device: the client writes 1, the device output goes off, and
// the client still reads 1. What the client sees is thus the logical state, and the level is
// checked on the device itself.
TEST_F(CDigitalIoApiTest, InvertedChannelsDriveAndReadTheDeviceTheOtherWayRound)
{
    CFakeDigitalOutDevice outputs("DO");
    Orx::CDigitalOutChannel valve("Valve", &outputs, 1, true);
    EXPECT_EQ(OXDIO_WriteOn(channelHandle(&valve), 1), 0);
    EXPECT_FALSE(outputs.isOn(1));
    EXPECT_EQ(OXDIO_IsOutputOn(channelHandle(&valve)), 1);
    EXPECT_EQ(OXDIO_WriteOn(channelHandle(&valve), 0), 0);
    EXPECT_TRUE(outputs.isOn(1));
    EXPECT_EQ(OXDIO_IsOutputOn(channelHandle(&valve)), 0);

    CFakeDigitalInDevice inputs("DI");
    // Two channels are bound to the same device input 3, one inverted and one not, so a single
    // level must give them opposite answers: with the input off the door reads 1 and the plain
    // channel 0.
    Orx::CDigitalInChannel door("DoorClosed", &inputs, 3, true);
    Orx::CDigitalInChannel plain("Plain", &inputs, 3, false);
    inputs.setInput(3, false);
    EXPECT_EQ(OXDIO_IsInputOn(channelHandle(&door)), 1);
    EXPECT_EQ(OXDIO_IsInputOn(channelHandle(&plain)), 0);
    inputs.setInput(3, true);
    EXPECT_EQ(OXDIO_IsInputOn(channelHandle(&door)), 0);
    EXPECT_EQ(OXDIO_IsInputOn(channelHandle(&plain)), 1);
}

// The two channel look-ups differ in their result for a missing name, and a client that tests for
// one fixed code depends on that. Both set the handle to 0, which is why it is put back to -1
// before each of the first two calls.
TEST_F(CDigitalIoApiTest, AMissingInputIsMinus2AndAMissingOutputMinus19)
{
    CFakeDigitalOutDevice outputs("DO");
    CFakeDigitalInDevice inputs("DI");
    Orx::CDigitalOutChannel stirrer("Stirrer", &outputs, 0, false);
    Orx::CDigitalInChannel door("Door", &inputs, 0, false);

    dev_hdl handle = -1;
    EXPECT_EQ(OXDIO_LookupInChanByName("Missing", &handle), -2);
    EXPECT_EQ(handle, 0);
    handle = -1;
    EXPECT_EQ(OXDIO_LookupOutChanByName("Missing", &handle), -19);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(OXDIO_LookupInChanByName("Door", &handle), 0);
    EXPECT_EQ(handle, channelHandle(&door));
    // Differs from the real name only in the case of its first letter, so it counts as missing.
    EXPECT_EQ(OXDIO_LookupOutChanByName("stirrer", &handle), -19);
    EXPECT_EQ(OXDIO_LookupOutChanByName("Stirrer", &handle), 0);
    EXPECT_EQ(handle, channelHandle(&stirrer));

    EXPECT_EQ(OXDIO_LookupIoDeviceByName("DI", &handle), 0);
    EXPECT_EQ(handle, deviceHandleOf(static_cast<Orx::IDeviceInterface*>(&inputs)));
    EXPECT_EQ(OXDIO_LookupIoDeviceByName("DO", &handle), 0);
    EXPECT_EQ(handle, deviceHandleOf(static_cast<Orx::IDeviceInterface*>(&outputs)));
    // The name of a channel does not lead to its device; the device look-up answers a miss with
    // -2.
    EXPECT_EQ(OXDIO_LookupIoDeviceByName("Stirrer", &handle), -2);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(lastError(), kEarlierText);
}

// Built as b, a, ab and numbered a, ab, b. The first refused index equals the count: 3 for the
// outputs, and 0 for the inputs, of which there are none.
TEST_F(CDigitalIoApiTest, IndicesFollowTheNameOrderAndTheirRecordsNameTheCount)
{
    CFakeDigitalOutDevice outputs("DO");
    Orx::CDigitalOutChannel b("b", &outputs, 0, false);
    Orx::CDigitalOutChannel a("a", &outputs, 1, false);
    Orx::CDigitalOutChannel ab("ab", &outputs, 2, false);
    EXPECT_EQ(OXDIO_GetNoOfOutputChannels(), 3);
    EXPECT_EQ(OXDIO_GetNoOfInputChannels(), 0);
    dev_hdl handle = 0;
    EXPECT_EQ(OXDIO_GetOutChanHandle(0, &handle), 0);
    EXPECT_EQ(handle, channelHandle(&a));
    EXPECT_EQ(OXDIO_GetOutChanHandle(1, &handle), 0);
    EXPECT_EQ(handle, channelHandle(&ab));
    EXPECT_EQ(OXDIO_GetOutChanHandle(2, &handle), 0);
    EXPECT_EQ(handle, channelHandle(&b));

    CLogCapture records("CApiLogger");
    handle = -1;
    EXPECT_EQ(OXDIO_GetOutChanHandle(3, &handle), -513);
    EXPECT_EQ(handle, 0);
    handle = -1;
    EXPECT_EQ(OXDIO_GetInChanHandle(0, &handle), -513);
    EXPECT_EQ(handle, 0);
    // The messages are expected in the order of the calls. The list stands in parentheses because
    // the macro would otherwise take the comma between its two strings for one between arguments.
    EXPECT_EQ(records.messages(),
              (std::vector<std::string>{"Invalid digital out channel index 3 (max. index: 3)",
                                        "Invalid digital input channel index 0 (max. index: 0)"}));
    EXPECT_EQ(lastError(), kEarlierText);

    // The array is not preset, but all three bytes are compared, so the call must write both
    // letters and the zero after them.
    char name[3];
    EXPECT_EQ(OXDIO_GetChanName(channelHandle(&ab), name, 3), 0);
    EXPECT_EQ(std::string(name, 3), std::string("ab\0", 3));
}

} // namespace
} // namespace OrxTest
