// Common ground of the controller and I/O C API tests: test devices whose
// every read can be made to throw, and readers of the C APIs' answers. The
// bus C API tests' support gives the test home and the last-error reader.
#pragma once

#include "tests/orlix/c_api/BusApiTestSupport.h"
#include "tests/support/FakeIoDevices.h"

#include <functional>
#include <string>

namespace OrxTest {

// The folder of config/sim_io: "Pressure" (analog in, scaling 2/1),
// "Heater" (analog out, 0 to 10), "DoorClosed" (digital in, inverted),
// "Stirrer" (digital out) and "Temperature" (controller channel).
std::string simIoConfigFolder();

// The text the tests put into the last-error string before a call that
// must leave it.
extern const char* const kEarlierText;

// Analog inputs whose reads run `failure` first.
class CThrowingAnalogInDevice : public CFakeAnalogInDevice
{
public:
    using CFakeAnalogInDevice::CFakeAnalogInDevice;
    std::function<void()> failure;

    double readInput(unsigned char channel) override;
    unsigned int readStatus(unsigned char channel) override;
};

// A controller whose status reads run `failure` first.
class CThrowingControllerDevice : public CFakeControllerDevice
{
public:
    using CFakeControllerDevice::CFakeControllerDevice;
    std::function<void()> failure;

    unsigned int readStatus(unsigned char channel) override;
};

// Each test starts without an open configuration and with kEarlierText as
// the last-error string.
class CIoApiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

template <class T> dev_hdl channelHandle(T* channel)
{
    return Orx::CApi::handleOf(channel);
}

} // namespace OrxTest
