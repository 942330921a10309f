/*
 * Checks the simulated bus by itself, without the device fixture: its connected state, the refusal
 * of work while it is down, its trace lines, and the factory that builds it from a property tree.
 * Tests make their own bus or factory, so no bus state passes from one to the next. What the code
 * logs is read through captures tied to a logger name, which have to exist before the call whose
 * lines they collect.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/Bus/SimBusFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "tests/support/LogCapture.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Orx::CSimBus;
using OrxTest::CLogCapture;

// The check of a bus that is down: exact text, code 515, and the ERROR line
// written before the exception's own WARN line.
void expectRefused(const CSimBus& bus)
{
    // A capture made afresh on every call lets the whole message list be compared below: the
    // second refusal in a test does not see the two lines of the first.
    CLogCapture exceptions("ExceptionLogger");
    const std::string text = "Data link layer error - bus " + bus.getName() + " not connected";
    try {
        bus.writeData();
        FAIL() << "writeData passed on a bus that is not connected";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(text, e.what());
        EXPECT_EQ(515, e.getErrorCode());
    }
    const std::vector<std::string> expected = {
        "Exception CDeviceAccessException thrown: " + text, "Exception: " + text};
    EXPECT_EQ(expected, exceptions.messages());
}

TEST(SimBus, RefusesWorkUntilConnectedAndAgainAfterDisconnect)
{
    CSimBus bus("SimulatedBus");
    EXPECT_FALSE(bus.isConnected());
    expectRefused(bus);

    bus.connect();
    EXPECT_TRUE(bus.isConnected());
    EXPECT_NO_THROW(bus.writeData());

    bus.disconnect();
    EXPECT_FALSE(bus.isConnected());
    expectRefused(bus);
}

TEST(SimBus, ConnectTwiceAndDisconnectWhenDownChangeNothingElse)
{
    CSimBus bus("B");
    EXPECT_NO_THROW(bus.disconnect());
    EXPECT_FALSE(bus.isConnected());
    bus.connect();
    bus.connect();
    EXPECT_TRUE(bus.isConnected());
}

TEST(SimBus, TracesEveryOperationWithItsName)
{
    // Made before the bus, because the constructor already writes the first expected line.
    CLogCapture sim("SimLogger");
    {
        CSimBus bus("B1");
        bus.init();
        bus.connect();
        bus.requestCommunicationStateChange(Orx::CCommunicationStateRequest::START);
        bus.disconnect();
        // The bus is down again by now, and the request is still traced rather than refused.
        bus.requestCommunicationStateChange(Orx::CCommunicationStateRequest::SET_PREOPERATIONAL);
        bus.shutdown();
    }
    // The bus has been destroyed at this point, so the list also shows that its destructor writes
    // nothing to this logger.
    const std::vector<std::string> expected = {
        "Creating CSimBus with name B1",
        "CSimBus B1 init",
        "CSimBus B1 connect",
        "CSimBus B1 request comm. state START",
        "CSimBus B1 disconnect",
        "CSimBus B1 request comm. state SET_PREOPERATIONAL",
        "CSimBus B1 shutdown",
    };
    EXPECT_EQ(expected, sim.messages());
    for (const auto& record : sim.records())
        EXPECT_EQ(log4cplus::TRACE_LOG_LEVEL, record.level) << record.message;
}

TEST(SimBus, RequestsAndPropertiesLeaveNameAndStateAlone)
{
    CSimBus bus("B");
    boost::property_tree::ptree tree;
    // Differs from the constructor's name, so a setProperties that took over BusName would show up
    // in the getName check.
    tree.put("BusName", "Other");
    bus.setProperties(tree);
    // START must not connect the bus, just as STOP further down must not disconnect it; connect
    // and disconnect do that.
    bus.requestCommunicationStateChange(Orx::CCommunicationStateRequest::START);
    EXPECT_EQ("B", bus.getName());
    EXPECT_FALSE(bus.isConnected());

    bus.connect();
    bus.requestCommunicationStateChange(Orx::CCommunicationStateRequest::STOP);
    EXPECT_TRUE(bus.isConnected());
    EXPECT_EQ("Orx::CSimBus", bus.getBusTypeName());
}

TEST(SimBus, NoBusIsRefusedLikeADisconnectedOne)
{
    CLogCapture exceptions("ExceptionLogger");
    try {
        // With no bus there is no bus name to report, so the text names the device instead, while
        // the code stays 515 as for a bus that is down.
        CSimBus::checkConnected(nullptr, "Dev");
        FAIL() << "a device on no bus was let through";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(515, e.getErrorCode());
        EXPECT_STREQ("Data link layer error - device Dev is on no simulated bus", e.what());
    }
    EXPECT_EQ(1, exceptions.countContaining("Exception CDeviceAccessException thrown: "));

    CSimBus bus("B");
    EXPECT_THROW(CSimBus::checkConnected(&bus, "Dev"), Orx::CDeviceAccessException);
    bus.connect();
    EXPECT_NO_THROW(CSimBus::checkConnected(&bus, "Dev"));
}

TEST(SimBusFactory, BuildsABusNamedByBusName)
{
    Orx::CSimBusFactory factory;
    EXPECT_EQ("Orx::CSimBus", factory.getTypeName());

    boost::property_tree::ptree tree;
    tree.put("BusName", "Sim2");
    std::unique_ptr<Orx::IBus> bus(factory.createObject(tree));
    // A null result from the factory also casts to null, so this stops the test before bus is
    // dereferenced.
    ASSERT_NE(nullptr, dynamic_cast<CSimBus*>(bus.get()));
    EXPECT_EQ("Sim2", bus->getName());
    EXPECT_FALSE(bus->isConnected());
}

TEST(SimBusFactory, RefusesAnEntryWithoutBusName)
{
    Orx::CSimBusFactory factory;
    boost::property_tree::ptree tree;
    // The tree is not empty: a name under another key must not stand in for BusName.
    tree.put("Name", "Sim2");
    try {
        std::unique_ptr<Orx::IBus> bus(factory.createObject(tree));
        FAIL() << "a bus was built without BusName";
    } catch (const boost::property_tree::ptree_bad_path& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("No such node (BusName)"));
    }
}

TEST(SimBusFactory, TracesItsDestruction)
{
    CLogCapture ctorDtor("CtorDtorLogger");
    { Orx::CSimBusFactory factory; }
    const auto messages = ctorDtor.messages();
    ASSERT_FALSE(messages.empty());
    // A derived destructor body runs before that of its base, which fixes the order of the last
    // two lines.
    EXPECT_EQ("DTOR CSimBusFactory", messages[messages.size() - 2]);
    EXPECT_EQ("DTOR IBusFactory", messages.back());
}

} // namespace
