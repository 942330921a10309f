/*
 * Drives CViciValveInterface over a serial port against a twin that plays the valves, and checks
 * both what the interface reports and what reached the other end. The fixture sets up valves at
 * addresses 1 and 2; the tests open one or more interfaces on the twin's port, send switch, home
 * and read requests and compare the results with the twin's position and request log. Failures
 * show in two places, error() of the object and lastRequestError() of the calling thread, and the
 * tests keep the two apart.
 */
#include "selector_valve_io/ViciValveInterface.h"

#include "tests/support/WaitFor.h"
#include "tests/support/serial/ViciValveTwin.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Orx::CViciValveInterface;
using OrxTest::CViciValveTwin;

QString portOf(const CViciValveTwin& twin)
{
    return QString::fromStdString(twin.portPath());
}

class ViciValveInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(twin.ok());
        // Valve 1 has six positions and valve 2 has four, and the tests lean on these numbers: 7
        // on valve 1 and 5 on valve 2 are refused. Address 9 stays silent because no valve is
        // added there.
        twin.addValve(1, 6);
        twin.addValve(2, 4);
    }

    CViciValveTwin twin;
};

TEST_F(ViciValveInterfaceTest, OpensAndClosesWithItsCodes)
{
    CViciValveInterface interface;
    EXPECT_FALSE(interface.isOpen());
    EXPECT_TRUE(interface.open(portOf(twin)));
    EXPECT_TRUE(interface.isOpen());
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_NONE);
    // A second opener of the same object shares it; the port stays open
    // until both closed.
    EXPECT_TRUE(interface.open(portOf(twin)));
    interface.close();
    EXPECT_TRUE(interface.isOpen());
    EXPECT_EQ(interface.currentPosition(1), 1);
    interface.close();
    EXPECT_FALSE(interface.isOpen());
    // One close more than there were opens leaves the interface closed, nothing else.
    interface.close();
    EXPECT_FALSE(interface.isOpen());

    // Positions count from 1, so 0 marks a failed read and error() holds the reason.
    EXPECT_EQ(interface.currentPosition(1), 0);
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_NOT_OPEN);
}

TEST_F(ViciValveInterfaceTest, FailedOpensSayWhy)
{
    struct SCase
    {
        QString port;
        unsigned code;
        const char* text;
    };
    const SCase cases[] = {
        {QString(), CViciValveInterface::ERR_NO_PORT_NAME, "No serial port name given"},
        {QStringLiteral("/dev/no-such-valve-port"), CViciValveInterface::ERR_PORT_NOT_OPENED,
         "Serial port cannot be opened"},
    };
    // Each case gets a fresh interface, so error() cannot carry over from the case before.
    for (const SCase& c : cases) {
        CViciValveInterface interface;
        EXPECT_FALSE(interface.open(c.port)) << c.port.toStdString();
        EXPECT_FALSE(interface.isOpen());
        EXPECT_EQ(interface.error(), c.code);
        EXPECT_EQ(CViciValveInterface::errorToString(c.code).toStdString(), c.text);
    }

    CViciValveInterface interface;
    ASSERT_TRUE(interface.open(portOf(twin)));
    // An open interface is bound to its port: another name gives ERR_OTHER_PORT, not
    // ERR_PORT_NOT_OPENED, and the first port stays open.
    EXPECT_FALSE(interface.open(QStringLiteral("/dev/another-port")));
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_OTHER_PORT);
    EXPECT_TRUE(interface.isOpen());
    interface.close();
    // A code without a text of its own still gets one, with the number in it.
    EXPECT_EQ(CViciValveInterface::errorToString(77).toStdString(), "Unknown valve interface error 77");
}

TEST_F(ViciValveInterfaceTest, SwitchesHomesAndReads)
{
    CViciValveInterface interface;
    ASSERT_TRUE(interface.open(portOf(twin)));
    // The position comes first, then the valve's address: this sends GO 4 to address 1.
    interface.switchToPosition(4, 1);
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_NONE);
    EXPECT_EQ(interface.currentPosition(1), 4);
    EXPECT_EQ(twin.position(1), 4);
    interface.moveToHome(1);
    EXPECT_EQ(interface.currentPosition(1), 1);
    // One line per request: the address after the @, then GO with the position, CP for a read or
    // HM for homing. twin.position() above adds no line, as it asks the twin and not the valve
    // over the port.
    EXPECT_EQ(twin.requests(), (std::vector<std::string>{"@1 GO 4", "@1 CP", "@1 HM", "@1 CP"}));

    // The valve refuses a position it does not have.
    interface.switchToPosition(7, 1);
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_REFUSED);
    // Addresses outside 1 to 99 are not sent.
    interface.switchToPosition(0, 1);
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_BAD_ARGUMENT);
    EXPECT_EQ(interface.currentPosition(100), 0);
    // The four lines above plus GO 7, which was sent and refused. Position 0 and address 100 were
    // turned down before anything went out.
    EXPECT_EQ(twin.requests().size(), 5u);
}

TEST_F(ViciValveInterfaceTest, ReportsThePositionLeftUntilTheMoveEnds)
{
    // Far longer than a stall of the test between the switch and the read.
    twin.setMoveTime(std::chrono::seconds(3));
    CViciValveInterface interface;
    ASSERT_TRUE(interface.open(portOf(twin)));
    // The switch returns once the valve has taken the request, not when the move is over, so the
    // read right after it still gives the starting position 1.
    interface.switchToPosition(3, 2);
    EXPECT_EQ(interface.currentPosition(2), 1);
    EXPECT_TRUE(OrxTest::waitFor([&] { return interface.currentPosition(2) == 3; },
                                 std::chrono::seconds(20)));
}

TEST_F(ViciValveInterfaceTest, ASilentValveIsNoAnswer)
{
    CViciValveInterface interface;
    ASSERT_TRUE(interface.open(portOf(twin)));
    EXPECT_EQ(interface.currentPosition(9), 0);
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_NO_ANSWER);
    // The next exchange is not confused by the silence.
    EXPECT_EQ(interface.currentPosition(1), 1);
}

TEST_F(ViciValveInterfaceTest, EachRequestTellsItsCallerWhetherItWasTaken)
{
    CViciValveInterface interface;
    ASSERT_TRUE(interface.open(portOf(twin)));
    struct SCase
    {
        const char* name;
        // A plain function pointer will do, since the lambdas capture nothing and the loop hands
        // them the interface.
        void (*request)(CViciValveInterface&);
        unsigned outcome;
    };
    // The order counts: a success comes last, right after homing at address 9 got no answer. The
    // loop therefore ends with ERR_NO_ANSWER in error() and ERR_NONE in lastRequestError(), which
    // the checks below rely on.
    const SCase cases[] = {
        {"a switch taken", [](CViciValveInterface& i) { i.switchToPosition(3, 1); }, CViciValveInterface::ERR_NONE},
        {"a switch refused", [](CViciValveInterface& i) { i.switchToPosition(5, 2); }, CViciValveInterface::ERR_REFUSED},
        {"homing taken", [](CViciValveInterface& i) { i.moveToHome(2); }, CViciValveInterface::ERR_NONE},
        {"a switch unanswered", [](CViciValveInterface& i) { i.switchToPosition(2, 9); },
         CViciValveInterface::ERR_NO_ANSWER},
        {"a read answered", [](CViciValveInterface& i) { i.currentPosition(1); }, CViciValveInterface::ERR_NONE},
        {"a switch out of range", [](CViciValveInterface& i) { i.switchToPosition(100, 1); },
         CViciValveInterface::ERR_BAD_ARGUMENT},
        {"homing unanswered", [](CViciValveInterface& i) { i.moveToHome(9); }, CViciValveInterface::ERR_NO_ANSWER},
        {"a switch taken again", [](CViciValveInterface& i) { i.switchToPosition(1, 1); },
         CViciValveInterface::ERR_NONE},
    };
    for (const SCase& c : cases) {
        c.request(interface);
        EXPECT_EQ(interface.lastRequestError(), c.outcome) << c.name;
    }
    // The object's error keeps the last failure; the caller's outcome does not.
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_NO_ANSWER);

    // Another thread's failure on the shared object is not this thread's.
    std::thread other([&] {
        // Valve 2 has only four positions, so 6 is refused.
        interface.switchToPosition(6, 2);
        EXPECT_EQ(interface.lastRequestError(), CViciValveInterface::ERR_REFUSED);
    });
    other.join();
    EXPECT_EQ(interface.error(), CViciValveInterface::ERR_REFUSED);
    // Still the outcome of the table's last case: it is kept per thread, while error() is shared
    // by the threads that use the object.
    EXPECT_EQ(interface.lastRequestError(), CViciValveInterface::ERR_NONE);
    interface.close();
}

TEST_F(ViciValveInterfaceTest, ALineLeftOnThePortIsNotTakenForTheNextAnswer)
{
    struct SCase
    {
        const char* name;
        // Leaves a line waiting at the port; returns its length with the CR.
        std::size_t (*leaveLine)(CViciValveInterface&, CViciValveTwin&);
        // Where valve 1 must report to be once the stray line is out of the way, and where the
        // loop sends it back to at its end.
        int standsAt;
    };
    const SCase cases[] = {
        {"a late answer",
         [](CViciValveInterface& interface, CViciValveTwin& twin) -> std::size_t {
             twin.holdNextAnswer();
             // The valve makes the move although its answer is held back, so it stands at 4 while
             // the interface reports no answer.
             interface.switchToPosition(4, 1);
             EXPECT_EQ(interface.error(), CViciValveInterface::ERR_NO_ANSWER);
             EXPECT_TRUE(twin.sendHeldAnswer());
             return std::string("@1 OK\r").size();
         },
         4},
        {"a line the valve sent unasked",
         [](CViciValveInterface&, CViciValveTwin& twin) -> std::size_t {
             // Nothing is switched here: valve 1 still stands at 4 from the end of the first case,
             // so the order of the two cases matters.
             EXPECT_TRUE(twin.sendLine("Valve ready"));
             return std::string("Valve ready\r").size();
         },
         4},
    };
    CViciValveInterface interface;
    ASSERT_TRUE(interface.open(portOf(twin)));
    for (const SCase& c : cases) {
        const std::size_t length = c.leaveLine(interface, twin);
        // The whole line, 6 bytes in the first case and 12 in the second, must lie at the port
        // before the next request. Otherwise the request could be answered first and the test
        // would pass without meeting the stray line.
        ASSERT_TRUE(OrxTest::waitFor([&] { return twin.unreadAtPort() == length; })) << c.name;

        EXPECT_EQ(interface.currentPosition(1), c.standsAt) << c.name;
        // A refusal is read as one, not as the OK of the earlier request.
        interface.switchToPosition(7, 1);
        EXPECT_EQ(interface.lastRequestError(), CViciValveInterface::ERR_REFUSED) << c.name;
        // An accepted switch returns only after the valve received it.
        interface.switchToPosition(2, 1);
        EXPECT_EQ(interface.lastRequestError(), CViciValveInterface::ERR_NONE) << c.name;
        // Checked before the next read, which would add its own CP line at the end of the log.
        EXPECT_EQ(twin.requests().back(), "@1 GO 2") << c.name;
        EXPECT_EQ(interface.currentPosition(1), 2) << c.name;
        interface.switchToPosition(c.standsAt, 1);
        EXPECT_EQ(interface.currentPosition(1), c.standsAt) << c.name;
    }
    interface.close();
}

TEST_F(ViciValveInterfaceTest, TwoValvesShareOnePort)
{
    // On the heap because their lives end differently: first is deleted halfway through the test,
    // second outlives it.
    auto* first = new CViciValveInterface;
    auto* second = new CViciValveInterface;
    EXPECT_EQ(CViciValveInterface::interfaceForPort(portOf(twin)), nullptr);
    ASSERT_TRUE(first->open(portOf(twin)));
    EXPECT_EQ(CViciValveInterface::interfaceForPort(portOf(twin)), first);
    ASSERT_TRUE(second->open(portOf(twin)));
    // Both have the port open now, and the lookup keeps naming the one that opened it first.
    EXPECT_EQ(CViciValveInterface::interfaceForPort(portOf(twin)), first);

    first->switchToPosition(5, 1);
    second->switchToPosition(2, 2);
    // Each interface reads the valve that the other one switched.
    EXPECT_EQ(second->currentPosition(1), 5);
    EXPECT_EQ(first->currentPosition(2), 2);

    // The line stays open for the second after the first closed it.
    first->close();
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(second->currentPosition(1), 5);
    // A closed interface still answers for its port, so it is shared again.
    EXPECT_EQ(CViciValveInterface::interfaceForPort(portOf(twin)), first);
    delete first;
    // The lookup does not fall back to second, although that one still has the port open.
    EXPECT_EQ(CViciValveInterface::interfaceForPort(portOf(twin)), nullptr);
    second->close();
    // second is left to the library, which deletes it when it unloads.
}

TEST_F(ViciValveInterfaceTest, ThreadsOnOneLineGetTheirOwnAnswers)
{
    CViciValveInterface first;
    CViciValveInterface second;
    ASSERT_TRUE(first.open(portOf(twin)));
    ASSERT_TRUE(second.open(portOf(twin)));
    auto drive = [](CViciValveInterface* interface, int index, int positions, int* mismatches) {
        for (int round = 0; round < 40; ++round) {
            // Runs from 1 to positions and starts over. In round 4 the valve with six positions
            // goes to 5 and the one with four goes back to 1, so answers that were swapped between
            // the threads show up as mismatches.
            const int position = round % positions + 1;
            interface->switchToPosition(position, index);
            if (interface->currentPosition(index) != position)
                ++*mismatches;
        }
    };
    // One counter per thread, read only after the joins, so plain ints are enough.
    int mismatchesFirst = 0;
    int mismatchesSecond = 0;
    std::thread a(drive, &first, 1, 6, &mismatchesFirst);
    std::thread b(drive, &second, 2, 4, &mismatchesSecond);
    a.join();
    b.join();
    EXPECT_EQ(mismatchesFirst, 0);
    EXPECT_EQ(mismatchesSecond, 0);
    first.close();
    second.close();
}

} // namespace
