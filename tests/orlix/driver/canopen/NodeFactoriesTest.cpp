// The node factories of the plug-in: filled once, in table order, on the
// first request of the process.
#include "orlix/common/FactoryRegistry.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The node types wired so far, in table order.
const std::vector<std::string> kWiredNodeTypes = {};

// The registration lines of the first request, compared in a fresh process.
void fillAndCompare()
{
    OrxTest::CLogCapture log("EnvLogger");
    Orx::canopenNodeFactoryRegistry();
    std::vector<std::string> registered;
    for (const std::string& message : log.messages())
        if (message.rfind("Factory ", 0) == 0)
            registered.push_back(message);
    std::vector<std::string> expected;
    for (const std::string& type : kWiredNodeTypes)
        expected.push_back("Factory " + type + " registered in registry");
    std::exit(registered == expected ? 0 : 1);
}

TEST(CANopenNodeFactoriesTest, TheFirstRequestRegistersEveryNodeTypeInTableOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fillAndCompare(), ::testing::ExitedWithCode(0), "");
    for (const std::string& type : kWiredNodeTypes)
        EXPECT_EQ(type, Orx::canopenNodeFactoryRegistry().get(type)->getTypeName());
}

} // namespace
