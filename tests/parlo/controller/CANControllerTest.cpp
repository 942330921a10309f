/*
 * Checks the shared behaviour of a CAN controller through a fake device, and then the filters that
 * decide which frames pass. The controller tests give the fake its results in advance (addResult,
 * removeResult, closeResult, scripted reads and writes) and compare its list of recorded calls
 * with the expected one. So they prove both what the caller gets back and whether the device was
 * touched at all. The identifier filter runs from a table in which a setup function shapes a new
 * filter before it judges one message.
 */
#include "parlo/controller/CANController.h"

#include "parlo/controller/CANEventFilter.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/ParloFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using ParloTest::CFakeController;
using Strings = std::vector<std::string>;

TEST(CANControllerTest, NewControllerDefaults)
{
    CFakeController c;
    // Both start at 0, so the 100 and 500 below can only have come from getTimeouts.
    unsigned int readMs = 0, writeMs = 0;
    EXPECT_EQ(0, c.getTimeouts(readMs, writeMs));
    EXPECT_EQ(100u, readMs);
    EXPECT_EQ(500u, writeMs);
    EXPECT_EQ(0u, c.getState());
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ("", c.deviceName());
    EXPECT_TRUE(c.rxFilterIds().empty());
    EXPECT_EQ("Reading device info not supported for this CAN controller", c.getDeviceInfo());
    EXPECT_EQ(0, c.setTimeouts(7, 9));
    c.getTimeouts(readMs, writeMs);
    EXPECT_EQ(7u, readMs);
    EXPECT_EQ(9u, writeMs);
    c.setDeviceName("HW123");
    EXPECT_EQ("HW123", c.deviceName());
}

TEST(CANControllerTest, SetBusWithNullLogsTheCheck)
{
    ParloTest::CDiagCapture log;
    CFakeController c;
    // The failed check is logged once and the call still returns, so the test can go on.
    c.setBus(nullptr);
    EXPECT_EQ(1, log.count("Assertion failed: pBus"));
}

TEST(CANControllerTest, AddAndRemoveFilterCallTheDeviceOncePerChange)
{
    CFakeController c;
    EXPECT_EQ(0, c.addRxFilter(0x181));
    // 0x181 is already in the set and 0x222 is not, so this add and the next removal have nothing
    // to change. Both succeed without reaching the device.
    EXPECT_EQ(0, c.addRxFilter(0x181));
    EXPECT_EQ(0, c.removeRxFilter(0x222));
    EXPECT_EQ(Strings{"add 181"}, c.calls);
    EXPECT_EQ(0, c.removeRxFilter(0x181));
    EXPECT_EQ((Strings{"add 181", "remove 181"}), c.calls);
    EXPECT_TRUE(c.rxFilterIds().empty());
}

TEST(CANControllerTest, FailingDeviceCallsAreReportedAndLeaveTheSet)
{
    ParloTest::CDiagCapture log;
    CFakeController c;
    // An identifier the device refused must not enter the set, or the set would list a filter that
    // is not in place.
    c.addResult = -770;
    EXPECT_EQ(-770, c.addRxFilter(0x181));
    EXPECT_TRUE(c.rxFilterIds().empty());
    // The hexadecimal part is the code without its sign: 770 is 0x0302.
    EXPECT_EQ(1, log.countContaining("Return code  -770 0x0302 - "));

    c.addResult = 0;
    c.addRxFilter(0x181);
    c.addRxFilter(0x701);
    // A failed removal keeps the identifier in the set, so a later clearRxFilters can try it
    // again.
    c.removeResult = -5;
    EXPECT_EQ(-5, c.removeRxFilter(0x181));
    EXPECT_EQ(-5, c.clearRxFilters());
    EXPECT_EQ((std::set<unsigned int>{0x181, 0x701}), c.rxFilterIds());
    c.removeResult = 0;
    EXPECT_EQ(0, c.clearRxFilters());
    EXPECT_TRUE(c.rxFilterIds().empty());
}

TEST(CANControllerTest, SetRxFiltersClearsThenAddsAscending)
{
    CFakeController c;
    c.addRxFilter(0x300);
    // Drops the record of the add above, so the list below holds only the calls made by
    // setRxFilters.
    c.calls.clear();
    c.addResult = -1; // not looked at by setRxFilters
    // The old 0x300 goes first, then the new identifiers are added in ascending order, although
    // 0x701 is listed first here. Both are recorded in spite of the forced -1.
    EXPECT_EQ(0, c.setRxFilters({0x701, 0x181}));
    EXPECT_EQ((Strings{"remove 300", "add 181", "add 701"}), c.calls);
    EXPECT_EQ((std::set<unsigned int>{0x181, 0x701}), c.rxFilterIds());
    // A failing removal does end the call: 0x1 is not added and the former set stays.
    c.removeResult = -7;
    EXPECT_EQ(-7, c.setRxFilters({0x1}));
    EXPECT_EQ((std::set<unsigned int>{0x181, 0x701}), c.rxFilterIds());
}

TEST(CANControllerTest, ChangeBaudRate)
{
    CFakeController c;
    // A controller that is not open refuses the change without touching the device.
    EXPECT_EQ(-517, c.changeBaudRate(Zub::BAUDRATE_125K));
    EXPECT_TRUE(c.calls.empty());
    c.open(Zub::BAUDRATE_500K);
    c.calls.clear();
    // The rate is the one in use, so there is nothing to close and reopen.
    EXPECT_EQ(0, c.changeBaudRate(Zub::BAUDRATE_500K));
    EXPECT_TRUE(c.calls.empty());
    EXPECT_EQ(0, c.changeBaudRate(Zub::BAUDRATE_125K));
    EXPECT_EQ((Strings{"close", "open 5"}), c.calls);
    EXPECT_EQ(Zub::BAUDRATE_125K, c.getBaudRate());
    // When the close fails, its code is returned and no open follows.
    c.closeResult = -12;
    c.calls.clear();
    EXPECT_EQ(-12, c.changeBaudRate(Zub::BAUDRATE_1000K));
    EXPECT_EQ(Strings{"close"}, c.calls);
}

TEST(CANControllerTest, DisabledReceptionPausesWithoutReading)
{
    CFakeController c;
    // A frame is waiting from the start, so the -790 below is due to the disabled reception and
    // not to an empty device.
    c.scriptRead(0, Zub::CCANMsg(0x181, 1));
    c.disableRx(true);
    Zub::CCANMsg msg;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-790, c.readCANEvent(msg, nullptr));
    // The refused read takes at least 1 ms, which keeps a polling loop from spinning while
    // reception is off.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
    EXPECT_EQ(0, c.reads());
    c.disableRx(false);
    EXPECT_EQ(0, c.readCANEvent(msg, nullptr));
    EXPECT_EQ(0x181u, msg.getID());
}

TEST(CANControllerTest, SelfReceptionReturnsFlaggedFramesFirst)
{
    CFakeController c;
    Zub::CCANMsg flagged(0x123, 1);
    flagged.enableSelfReception(true);
    // Off by default: nothing is kept.
    EXPECT_EQ(0, c.writeCANMessage(flagged));
    Zub::CCANMsg msg;
    EXPECT_EQ(-790, c.readCANEvent(msg, nullptr));

    // A frame is kept for its sender only when self reception is on, the frame carries the flag
    // and the write succeeded. Of the three writes below only the second meets all three
    // conditions.
    c.enableSelfReception(true);
    EXPECT_EQ(0, c.writeCANMessage(Zub::CCANMsg(0x124, 1))); // not flagged
    EXPECT_EQ(0, c.writeCANMessage(flagged));
    c.scriptWrites({-770});
    EXPECT_EQ(-770, c.writeCANMessage(flagged)); // failed: not kept
    // A device frame is ready as well, yet the kept 0x123 has to come out before 0x555.
    c.scriptRead(0, Zub::CCANMsg(0x555, 0));
    EXPECT_EQ(0, c.readCANEvent(msg, nullptr));
    EXPECT_EQ(0x123u, msg.getID());
    EXPECT_EQ(0, c.readCANEvent(msg, nullptr));
    EXPECT_EQ(0x555u, msg.getID());
}

TEST(CANControllerTest, FactoryNamesAndDefaults)
{
    // The entry "x" must be gone afterwards: the call replaces the content of the vector and does
    // not append to it.
    std::vector<std::string> names{"x"};
    Zub::ICANController::platformDefaultControllers(names);
    EXPECT_EQ((Strings{"CVci3CanController", "CSystecUsbCanController"}), names);
    EXPECT_EQ(nullptr, Zub::ICANController::createController("cvci3cancontroller"));
    EXPECT_EQ(nullptr, Zub::ICANController::createController("Unknown"));
}

// One row of the filter table. setup is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct FilterCase
{
    const char* name;
    void (*setup)(Zub::CStdCanIdFilter&);
    unsigned int id;
    bool extended;
    bool accepted;
};

class StdCanIdFilterTest : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(StdCanIdFilterTest, Decides)
{
    const FilterCase& c = GetParam();
    Zub::CStdCanIdFilter filter;
    c.setup(filter);
    // The format is given apart from the number, so a row can pair a number wider than 11 bits
    // with the 11-bit format.
    Zub::CCANMsg msg(c.id, 0, Zub::CAN_DATA_FRAME, c.extended ? Zub::CAN_ID_29BIT : Zub::CAN_ID_11BIT);
    EXPECT_EQ(c.accepted, filter.filterEvent(msg)) << c.name;
}

void accept181(Zub::CStdCanIdFilter& f)
{
    f.setMsgAccept(0x181, true);
}

// A new filter accepts everything; the first setMsgAccept turns it into a map that rejects what is
// not listed. The row with 0x1181 guards against cutting the number to 11 bits: 0x1181 & 0x7FF is
// 0x181, which would wrongly hit the accepted entry.
INSTANTIATE_TEST_SUITE_P(
    Modes, StdCanIdFilterTest,
    ::testing::Values(FilterCase{"new accepts all", [](Zub::CStdCanIdFilter&) {}, 0x1234567, true, true},
                      FilterCase{"map accepts its id", accept181, 0x181, false, true},
                      FilterCase{"map rejects others", accept181, 0x182, false, false},
                      FilterCase{"map rejects 29-bit", accept181, 0x181, true, false},
                      FilterCase{"map rejects wide 11-bit id", accept181, 0x1181, false, false},
                      FilterCase{"bit cleared again",
                                 [](Zub::CStdCanIdFilter& f) {
                                     f.setMsgAccept(0x7FF, true);
                                     // Clearing the last entry leaves an empty map and does not
                                     // bring back the accept-all state.
                                     f.setMsgAccept(0x7FF, false);
                                 },
                                 0x7FF, false, false},
                      FilterCase{"highest id",
                                 [](Zub::CStdCanIdFilter& f) { f.setMsgAccept(0x7FF, true); }, 0x7FF, false,
                                 true},
                      FilterCase{"accept none",
                                 [](Zub::CStdCanIdFilter& f) {
                                     accept181(f);
                                     f.setAcceptNone();
                                 },
                                 0x181, false, false},
                      FilterCase{"accept all clears the map",
                                 [](Zub::CStdCanIdFilter& f) {
                                     accept181(f);
                                     // This forgets 0x181, so the next accept starts a new map
                                     // that holds 0x182 alone.
                                     f.setAcceptAll();
                                     f.setMsgAccept(0x182, true);
                                 },
                                 0x181, false, false}));

TEST(StdCanIdFilterTest, IdentifierBeyondTheMapIsLoggedAndIgnored)
{
    ParloTest::CDiagCapture log;
    Zub::CStdCanIdFilter filter;
    // Cut to 11 bits, 0xFFFF would be 0x7FF, so the refusal of 0x7FF below shows that no such
    // entry was made. It also shows that the filter no longer accepts everything after this call.
    filter.setMsgAccept(0xFFFF, true);
    EXPECT_EQ(1, log.count("Assertion failed: canId <= 0x7FF"));
    Zub::CCANMsg msg(0x7FF, 0);
    EXPECT_FALSE(filter.filterEvent(msg));
}

TEST(CANEventFilterTest, ChainAsksTheNextFilter)
{
    // Accepts the message while it stands alone; once a second filter is chained, that filter's
    // refusal decides.
    Zub::ICANEventFilter head;
    Zub::CStdCanIdFilter next;
    Zub::CCANMsg msg(0x10, 0);
    EXPECT_TRUE(head.filterEvent(msg));
    next.setAcceptNone();
    head.setNextFilter(next);
    EXPECT_FALSE(head.filterEvent(msg));
}

} // namespace
