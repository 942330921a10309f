// The serial selector valve over the valve twin.
#include "orlix/driver/vici/ViciValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "selector_valve_io/ViciValveInterface.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtMessageCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/serial/ViciValveTwin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orx::CViciValve;
using OrxTest::CViciValveTwin;

// These are the three keys that setProperties requires. ConfigurationErrors starts from the same
// tree and erases or overwrites one key per case, so a new mandatory key belongs here as well.
boost::property_tree::ptree entry(const std::string& port, int index, int positions)
{
    boost::property_tree::ptree properties;
    properties.put("ValveDeviceIndex", index);
    properties.put("SerialPort", port);
    properties.put("NumberOfPositions", positions);
    return properties;
}

class ViciValveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(twin.ok());
        // The twin is given indexes 1 and 2, with 6 and 4 positions. Tests count on index 3
        // staying unanswered and on valve 2 refusing a position above 4 on the line.
        twin.addValve(1, 6);
        twin.addValve(2, 4);
    }

    // A configured, connected valve.
    std::unique_ptr<CViciValve> connected(const std::string& name, int index, int positions)
    {
        // The port path is part of the properties, so they must be set before connectToDevice can
        // open the port. The name matters too: it shows up in the exception texts that tests
        // compare.
        auto valve = std::make_unique<CViciValve>(name);
        valve->setProperties(entry(twin.portPath(), index, positions));
        valve->connectToDevice();
        return valve;
    }

    // The requests the twin received since the last call.
    std::vector<std::string> newRequests()
    {
        std::vector<std::string> all = twin.requests();
        // Relies on the twin's list growing and never being cleared: m_seen is its length at the
        // last call, and what follows is new. With 2 requests seen and 3 in the list, the third
        // alone is returned.
        std::vector<std::string> fresh(all.begin() + long(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }

    // As a fixture member the twin outlives the valves, which are locals of the test bodies.
    CViciValveTwin twin;
    std::size_t m_seen = 0;
};

TEST_F(ViciValveTest, SendsEachPositionPlusOne)
{
    auto valve = connected("ViciSend", 1, 6);
    // Positions count from 0 in the driver and from 1 on the line. The cases cover both ends of a
    // 6-position valve, 0 as GO 1 and 5 as GO 6, and one in between.
    const std::pair<int, std::string> cases[] = {{0, "@1 GO 1"}, {5, "@1 GO 6"}, {2, "@1 GO 3"}};
    for (const auto& c : cases) {
        valve->switchToPosition(c.first);
        // Comparing the whole list also shows that a switch sends one request and no extra read.
        EXPECT_EQ(newRequests(), std::vector<std::string>{c.second});
        EXPECT_EQ(valve->actualValvePosition(), c.first);
    }
    valve->disconnectFromDevice();
}

TEST_F(ViciValveTest, ReadsThePositionOnceAndThenRemembersTheCommand)
{
    // Far longer than a stall of the test between the switch and the check
    // that the valve is still moving.
    twin.setMoveTime(std::chrono::seconds(3));
    auto valve = connected("ViciRemember", 1, 6);
    // Nothing has been commanded yet, so the valve is asked with CP. The twin stands at 1 on the
    // line, which the driver gives as 0.
    EXPECT_EQ(valve->actualValvePosition(), 0);
    EXPECT_EQ(newRequests(), std::vector<std::string>{"@1 CP"});
    valve->switchToPosition(3);
    // Drops the GO request, so that the emptiness check below sees only what actualValvePosition
    // sends.
    newRequests();
    // Still moving, but no read: the command is the answer.
    EXPECT_EQ(valve->actualValvePosition(), 3);
    EXPECT_TRUE(newRequests().empty());
    // Reaching the position is read every time.
    EXPECT_FALSE(valve->isSwitchingPositionReached());
    // The limit of 20 seconds leaves ample room for the 3 second move.
    EXPECT_TRUE(OrxTest::waitFor([&] { return valve->isSwitchingPositionReached(); },
                                 std::chrono::seconds(20)));
    valve->disconnectFromDevice();
}

TEST_F(ViciValveTest, TogglesAroundAndHomes)
{
    auto valve = connected("ViciToggle", 2, 4);
    // Start at the last of the 4 positions: toggle steps to the next one modulo the count, (3 + 1)
    // % 4 = 0, which is 1 on the line. The second toggle then gives 1.
    valve->switchToPosition(3);
    valve->toggle();
    EXPECT_EQ(valve->actualValvePosition(), 0);
    EXPECT_EQ(twin.position(2), 1);
    valve->toggle();
    EXPECT_EQ(valve->actualValvePosition(), 1);
    // Three unlike argument pairs, negative values included, must lead to the same HM request:
    // neither argument reaches the line.
    for (const auto& arguments : {std::pair<int, int>{0, 0}, {3, 7}, {-1, -5}}) {
        // Move off 0 first, or the position 0 after homing would prove nothing.
        valve->switchToPosition(2);
        newRequests();
        valve->initializeHardware(arguments.first, arguments.second);
        EXPECT_EQ(newRequests(), std::vector<std::string>{"@2 HM"});
        EXPECT_EQ(valve->actualValvePosition(), 0);
    }
    EXPECT_EQ(valve->getObjectDictionaryInterface(), nullptr);
    valve->disconnectFromDevice();
}

TEST_F(ViciValveTest, ToggleWithoutAKnownPositionIsRefusedAndSendsNothing)
{
    // The port is never opened, so there is neither a command to remember nor an answer to read.
    // Toggle needs a current position to step from, and throws with code 517 before sending
    // anything.
    auto valve = std::make_unique<CViciValve>("ViciClosed");
    valve->setProperties(entry(twin.portPath(), 1, 6));
    EXPECT_EQ(valve->actualValvePosition(), Orx::IValve::POSITION_UNKNOWN);
    try {
        valve->toggle();
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "toggle with an unknown position passed";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(e.getErrorCode(), 517);
    }
    EXPECT_TRUE(twin.requests().empty());
}

TEST_F(ViciValveTest, ValvesOnOnePortShareOneInterface)
{
    auto first = connected("ViciShareA", 1, 6);
    auto second = connected("ViciShareB", 2, 4);
    // Both entries carry the same port path, so both valves hold the same interface object. The
    // index in each request tells the valves apart on the line.
    EXPECT_EQ(first->valveInterface(), second->valveInterface());
    first->switchToPosition(4);
    second->switchToPosition(2);
    EXPECT_EQ(twin.position(1), 5);
    EXPECT_EQ(twin.position(2), 3);
    // One valve disconnecting leaves the other's line open.
    first->disconnectFromDevice();
    second->switchToPosition(1);
    EXPECT_EQ(twin.position(2), 2);
    second->disconnectFromDevice();
    // The last user's disconnect closes the line. The valve still holds its interface afterwards,
    // which is why isOpen can be asked here.
    EXPECT_FALSE(second->valveInterface()->isOpen());
}

TEST_F(ViciValveTest, ValvesOnOnePortAreCalledFromTwoThreads)
{
    auto first = connected("ViciThreadA", 1, 6);
    auto second = connected("ViciThreadB", 2, 4);
    // Each thread steps its valve through its positions in turn: 30 rounds are five full circles
    // for the 6-position valve and seven and a half for the 4-position one. A check follows each
    // switch, so requests of both valves can interleave on the shared line.
    auto drive = [](CViciValve* valve, int* misses) {
        for (int round = 0; round < 30; ++round) {
            valve->switchToPosition(round % valve->numberOfValvePositions());
            // A miss means that the valve is not reported at the position just commanded, as would
            // happen if one thread got the reply meant for the other.
            if (!valve->isSwitchingPositionReached())
                ++*misses;
        }
    };
    // Each thread writes a counter of its own and the test reads them after join, so plain ints
    // are enough.
    int missesFirst = 0;
    int missesSecond = 0;
    std::thread a(drive, first.get(), &missesFirst);
    std::thread b(drive, second.get(), &missesSecond);
    a.join();
    b.join();
    EXPECT_EQ(missesFirst, 0);
    EXPECT_EQ(missesSecond, 0);
    first->disconnectFromDevice();
    second->disconnectFromDevice();
}

TEST_F(ViciValveTest, ASwitchTheValveDoesNotTakeFailsAndLeavesThePositionUnknown)
{
    // Valve 2 has 4 positions on the line but is configured with 6; no
    // valve answers to index 3.
    struct SCase
    {
        const char* name;
        int index;
        bool connect;
        unsigned code;
        const char* text;
        // What actualValvePosition gives after the failure: the valve read
        // again, or nothing when it cannot be read.
        int actualAfter;
    };
    // The loop switches to position 4, which is 5 on the line and beyond the 4 positions of valve
    // 2. The configured count of 6 lets it past the driver, so the refusal comes from the valve
    // itself.
    const SCase cases[] = {
        {"ViciRefused", 2, true, 7, "Valve refused the command", 0},
        {"ViciUnanswered", 3, true, 5, "Valve did not answer in time", Orx::IValve::POSITION_UNKNOWN},
        {"ViciNotOpen", 2, false, 4, "Serial port is not open", Orx::IValve::POSITION_UNKNOWN},
    };
    for (const SCase& c : cases) {
        // A new capture per case, so that the count of 1 below covers this case alone.
        OrxTest::CLogCapture exceptions("ExceptionLogger");
        auto valve = std::make_unique<CViciValve>(c.name);
        valve->setProperties(entry(twin.portPath(), c.index, 6));
        if (c.connect) {
            // Passes for index 3 as well: opening the port does not need an answer from the valve.
            valve->connectToDevice();
            // A known position that the failed switch must not leave behind
            // (a valve that does not answer cannot be homed either).
            if (c.actualAfter != Orx::IValve::POSITION_UNKNOWN)
                valve->initializeHardware(0, 0);
        }
        // The text carries the position as the caller gave it, counted from 0, followed by the
        // device error. For the first case it ends in "to position 4 - Error 7 - Valve refused the
        // command".
        const std::string message = std::string("Cannot switch ") + c.name + " on " + twin.portPath() +
                                    " to position 4 - Error " + std::to_string(c.code) + " - " + c.text;
        try {
            valve->switchToPosition(4);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would end the
            // test.
            ADD_FAILURE() << c.name << ": the switch passed";
        } catch (const Orx::CDeviceAccessException& e) {
            // The exception has code 515 for each of these failures. The device's own code is kept
            // apart and comes from readLastDevErr.
            EXPECT_EQ(e.getErrorCode(), 515) << c.name;
            EXPECT_EQ(std::string(e.what()), message) << c.name;
        }
        EXPECT_EQ(exceptions.count("Exception CDeviceAccessException thrown: " + message), 1) << c.name;
        EXPECT_EQ(valve->readLastDevErr(), c.code) << c.name;
        // Asked after readLastDevErr, because this call can send a request of its own.
        EXPECT_EQ(valve->actualValvePosition(), c.actualAfter) << c.name;
        if (c.connect) {
            valve->disconnectFromDevice();
        }
    }
    EXPECT_EQ(twin.position(2), 1) << "the refused valve stays where it was";

    // A toggle goes through the same switch.
    auto refused = connected("ViciToggleRefused", 2, 6);
    refused->switchToPosition(3);
    // With 6 positions configured toggle goes to (3 + 1) % 6 = 4, which is 5 on the line, and the
    // 4-position valve refuses it. The position is then read back from the valve, which still
    // stands at 4 on the line, so the driver gives 3.
    EXPECT_THROW(refused->toggle(), Orx::CDeviceAccessException);
    EXPECT_EQ(refused->actualValvePosition(), 3);
    // After a failure a switch the valve takes is remembered again.
    refused->switchToPosition(1);
    newRequests();
    EXPECT_EQ(refused->actualValvePosition(), 1);
    EXPECT_TRUE(newRequests().empty());
    refused->disconnectFromDevice();
}

TEST_F(ViciValveTest, AHomingTheValveDoesNotTakeFailsAndLeavesThePositionUnknown)
{
    // No valve answers to index 3.
    struct SCase
    {
        const char* name;
        bool connect;
        unsigned code;
        const char* text;
    };
    // Both cases use index 3 and differ in whether the port is open, so the same call fails once
    // by timeout and once without reaching the line.
    const SCase cases[] = {
        {"ViciHomeUnanswered", true, 5, "Valve did not answer in time"},
        {"ViciHomeNotOpen", false, 4, "Serial port is not open"},
    };
    for (const SCase& c : cases) {
        OrxTest::CLogCapture exceptions("ExceptionLogger");
        auto valve = std::make_unique<CViciValve>(c.name);
        valve->setProperties(entry(twin.portPath(), 3, 6));
        if (c.connect)
            valve->connectToDevice();
        // Unlike the switch text, this one names no target position.
        const std::string message = std::string("Cannot home ") + c.name + " on " + twin.portPath() +
                                    " - Error " + std::to_string(c.code) + " - " + c.text;
        try {
            valve->initializeHardware(0, 0);
            ADD_FAILURE() << c.name << ": the homing passed";
        } catch (const Orx::CDeviceAccessException& e) {
            EXPECT_EQ(e.getErrorCode(), 515) << c.name;
            EXPECT_EQ(std::string(e.what()), message) << c.name;
        }
        EXPECT_EQ(exceptions.count("Exception CDeviceAccessException thrown: " + message), 1) << c.name;
        // After a failed homing the driver must not claim position 0, the place a successful one
        // leads to.
        EXPECT_EQ(valve->actualValvePosition(), Orx::IValve::POSITION_UNKNOWN) << c.name;
        if (c.connect)
            valve->disconnectFromDevice();
    }
}

TEST_F(ViciValveTest, AFailedOpenNamesValvePortCodeAndText)
{
    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // The path does not exist, so the open also produces a Qt message, which this capture collects
    // for the check below.
    OrxTest::CQtMessageCapture qt;
    CViciValve valve("Valve1");
    valve.setProperties(entry("/dev/no-such-vici-port", 3, 6));
    const std::string message =
        "Cannot open serial communication to Valve1 on /dev/no-such-vici-port - Error 2 - "
        "Serial port cannot be opened";
    try {
        valve.connectToDevice();
        FAIL() << "open passed";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(e.getErrorCode(), 515);
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(exceptions.count("Exception CDeviceAccessException thrown: " + message), 1);
    EXPECT_EQ(qt.count("opening \"/dev/no-such-vici-port\""), 1);
    // The code in the message, the last device error and the text lookup must agree on 2.
    EXPECT_EQ(valve.readLastDevErr(), 2u);
    EXPECT_EQ(valve.getDevErrMsg(2), "Serial port cannot be opened");
    EXPECT_EQ(valve.actualValvePosition(), Orx::IValve::POSITION_UNKNOWN);
}

TEST_F(ViciValveTest, ConfigurationErrors)
{
    struct SCase
    {
        const char* name;
        // A case either erases a key (removed) or overwrites one (key and value). Null pointers
        // mark the half that is not used.
        const char* removed;
        const char* key;
        const char* value;
        const char* expected;
    };
    // 0 and -3 fail the lower limit, while 100 is turned down by the range of 1 to 99 with a
    // different text.
    const SCase cases[] = {
        {"ViciNoIndex", "ValveDeviceIndex", nullptr, nullptr, "No such node (ValveDeviceIndex)"},
        {"ViciNoPort", "SerialPort", nullptr, nullptr, "No such node (SerialPort)"},
        {"ViciNoCount", "NumberOfPositions", nullptr, nullptr, "No such node (NumberOfPositions)"},
        {"ViciTextIndex", nullptr, "ValveDeviceIndex", "one", "Value \"one\" of ValveDeviceIndex does not convert to int"},
        {"ViciZero", nullptr, "NumberOfPositions", "0", "NumberOfPositions must be at least 1, not 0"},
        {"ViciNegative", nullptr, "NumberOfPositions", "-3", "NumberOfPositions must be at least 1, not -3"},
        {"ViciTooMany", nullptr, "NumberOfPositions", "100",
         "Value \"100\" of NumberOfPositions is not a whole number from 1 to 99"},
    };
    for (const SCase& c : cases) {
        // Each case starts from a fresh valid tree, so the one change made to it is the sole cause
        // of the error.
        boost::property_tree::ptree properties = entry(twin.portPath(), 1, 6);
        if (c.removed)
            properties.erase(c.removed);
        if (c.key)
            properties.put(c.key, c.value);
        CViciValve valve(c.name);
        try {
            valve.setProperties(properties);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::exception& e) {
            // Looks for a part of the text in whatever std::exception arrives, since the cases are
            // not tied to one exception type. The zero case alone must also be a
            // CConfigurationException.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
            if (std::string(c.name).find("Zero") != std::string::npos) {
                EXPECT_NE(dynamic_cast<const Orx::CConfigurationException*>(&e), nullptr);
            }
        }
        // A rejected configuration leaves the valve without an interface, even where the port
        // entry was valid, as in the count cases.
        EXPECT_EQ(valve.valveInterface(), nullptr) << c.name;
    }
}

} // namespace
