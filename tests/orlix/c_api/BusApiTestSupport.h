// Common ground of the bus C API tests: a temporary home folder (so the
// documents folder holds no property file of the user), quiet default
// logging, the test configuration, and readers of the C API's answers.
#pragma once

#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/common/NameServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace OrxTest {

// The folder of the test configuration: a simulated drive marked
// "Simulated", a syringe pump "Syringe" on it, an analog-input device
// "Sensors" with an object dictionary and a channel "Pressure" on it.
std::string busApiConfigFolder();

// The home folder of this test process, with an empty "Documents" folder.
const std::string& testHome();

// The calling thread's last-error string, read through the C API.
std::string lastError();

// The handle of an object's name-served part, as the C APIs make it.
inline dev_hdl handleOf(const Orx::INameServedObject* object)
{
    return Orx::CApi::handleOf(object);
}

template <class T> dev_hdl deviceHandleOf(T* device)
{
    return Orx::CApi::handleOf(device);
}

// The object part that a handle of the current configuration names.
template <class T> T* partOfHandle(dev_hdl handle)
{
    return static_cast<T*>(const_cast<void*>(Orx::CApi::addressOfHandle(handle)));
}

// Each test starts and ends without an open configuration.
class CBusApiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// The test configuration, opened and started once per suite.
class CStartedConfigurationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Handles of the configuration's objects, taken from their name servers.
    static dev_hdl driveHandle();     // name-served axis part of "Drive"
    static dev_hdl pumpHandle();      // pump "Syringe"
    static dev_hdl sensorsHandle();   // analog-input part of "Sensors"
    static dev_hdl channelHandle();   // channel "Pressure": name-served, no device
};

} // namespace OrxTest
