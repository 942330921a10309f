// Common ground of the simulation tests: a fresh environment in which the
// simulation plug-in has registered its factories and "SimulatedBus".
#pragma once

#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimPlugin.h"

#include <gtest/gtest.h>

#include <string>

namespace OrxTest {

// What an exception of type E thrown by action says, or "" when action
// returns normally.
template <class E, class F> std::string simMessageOf(F&& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.what();
    }
    return std::string();
}

class CSimTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Orx::CEnvironment::getInstance()->shutdown();
        Orx::registerSimPlugin();
        Orx::CEnvironment::getInstance()->registerFactories()();
    }

    void TearDown() override { Orx::CEnvironment::getInstance()->shutdown(); }

    static Orx::CEnvironment* environment() { return Orx::CEnvironment::getInstance(); }

    static Orx::CSimBus* simBus()
    {
        return environment()->getBus<Orx::CSimBus>("SimulatedBus");
    }

    static const std::string& notConnectedText()
    {
        static const std::string text = "Data link layer error - bus SimulatedBus not connected";
        return text;
    }
};

} // namespace OrxTest
