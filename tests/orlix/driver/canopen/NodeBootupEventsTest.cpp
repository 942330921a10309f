// A node that boots while its bus is connected lost what connect configured
// in it: the bus reports it with a communication-state event (value 0,
// "initialising") from the node's device and a WARN line. Boot-ups of nodes
// no device uses, and those while connect() runs, are not reported. A
// bit-rate change keeps the connection, also through a retry after the
// adapter refused a rate, and so the reporting.
#include "orlix/common/Event.h"
#include "orlix/common/Exceptions.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/driver/canopen/Bus/LSSMaster.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/CANController.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/RateRefusingCanController.h"
#include "tests/support/parlo/TestSdoServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace NodeBootupEventsTest {

using CANopenTest::CCANopenNetwork;

constexpr unsigned char EVENT_COMM_STATE = 1;
constexpr unsigned char EVENT_EMERGENCY = 5;

// Node 4 without supervision and node 7 with a heartbeat each carry a
// driver; node 10 is on the network with none.
std::string configuration()
{
    return CANopenTest::configurationXml(CANopenTest::busXml("CAN1"),
                                         CANopenTest::driverXml("Plain4", "CAN1", 4) +
                                             CANopenTest::driverXml("Beat7", "CAN1", 7));
}

std::string bootupWarning(unsigned int nodeId)
{
    return "NodeId " + std::to_string(nodeId) +
           " on bus CAN1 booted again: it is pre-operational with its default configuration";
}

class NodeBootupEventsTest : public ::testing::Test
{
protected:
    NodeBootupEventsTest() : network({4, 7, 10}), warnings("EventLogger")
    {
        network.twin(7).setU16(0x1017, 0, 100);
        network.twin(7).startHeartbeat(100);
    }

    ~NodeBootupEventsTest() override { Orx::CEnvironment::getInstance()->disconnect(); }

    void connect()
    {
        network.configure(configuration());
        Orx::CEnvironment::getInstance()->connect();
        ASSERT_TRUE(CCANopenNetwork::bus()->isConnected());
    }

    // The communication-state events the environment received before an
    // emergency that node 4 sends now: the bus hands events on in the order
    // their frames came in.
    std::vector<std::shared_ptr<Orx::CEvent>> commStateEventsSoFar()
    {
        Zub::CCANMsg emergency(0x084, 8);
        emergency[1] = 0x10;
        EXPECT_EQ(0, network.twin(4).send(emergency));
        std::vector<std::shared_ptr<Orx::CEvent>> taken;
        const bool fenced = OrxTest::waitFor([&] {
            for (const auto& event : CCANopenNetwork::takeEvents())
                taken.push_back(event);
            return std::any_of(taken.begin(), taken.end(),
                               [](const auto& event) { return event->getType() == EVENT_EMERGENCY; });
        });
        EXPECT_TRUE(fenced);
        std::vector<std::shared_ptr<Orx::CEvent>> commState;
        for (const auto& event : taken)
            if (event->getType() == EVENT_COMM_STATE)
                commState.push_back(event);
        return commState;
    }

    // Starts the network and waits until the node runs.
    void startNode(unsigned char nodeId)
    {
        CCANopenNetwork::bus()->requestCommunicationStateChange(Orx::CCommunicationStateRequest::START);
        ASSERT_TRUE(OrxTest::waitFor([&] { return network.twin(nodeId).nmtState() == 5; }));
    }

    CCANopenNetwork network;
    OrxTest::CLogCapture warnings;
};

struct CBootupCase
{
    const char* name;
    unsigned char nodeId;
    const char* device; // null: no device uses the node
};

class NodeBootupWhileConnectedTest : public NodeBootupEventsTest,
                                     public ::testing::WithParamInterface<CBootupCase>
{
protected:
    // The case's node boots: one event and one WARN for a node a device
    // uses, nothing for one no device uses.
    void bootAndExpectReportedOnce()
    {
        const CBootupCase& c = GetParam();
        network.twin(c.nodeId).bootUp();

        const std::vector<std::shared_ptr<Orx::CEvent>> events = commStateEventsSoFar();
        if (c.device == nullptr) {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(0, warnings.countContaining("booted again"));
            return;
        }
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(static_cast<Orx::INamedObject*>(CCANopenNetwork::driver(c.device)), events[0]->getSender());
        EXPECT_EQ(0u, events[0]->getData1());
        EXPECT_EQ(std::string("Communication state event emitted from ") + c.device +
                      " with event value initialising",
                  events[0]->toString());
        EXPECT_EQ(1, warnings.count(bootupWarning(c.nodeId)));
        EXPECT_EQ(1, warnings.countContaining("booted again"));
    }
};

TEST_P(NodeBootupWhileConnectedTest, IsReportedOnceForANodeADeviceUses)
{
    connect();
    startNode(GetParam().nodeId);
    bootAndExpectReportedOnce();
}

TEST_P(NodeBootupWhileConnectedTest, IsReportedOnceAfterTheLssMasterChangedTheBitRate)
{
    connect();
    startNode(GetParam().nodeId);
    // The nodes took the new rate through LSS; the master follows.
    CCANopenNetwork::bus()->lssMaster()->selectBaudRate(Zub::BAUDRATE_250K);
    ASSERT_TRUE(CCANopenNetwork::bus()->canopenBus()->isConnected());
    EXPECT_EQ(Zub::BAUDRATE_250K, CCANopenNetwork::bus()->canopenBus()->CANController()->getBaudRate());
    bootAndExpectReportedOnce();
}

TEST_P(NodeBootupWhileConnectedTest, IsReportedOnceAfterABitRateChangeThatTookARetry)
{
    connect();
    startNode(GetParam().nodeId);
    Zub::CCANopenBus* canopenBus = CCANopenNetwork::bus()->canopenBus();
    auto* controller = dynamic_cast<ParloTest::CRateRefusingCanController*>(canopenBus->CANController());
    ASSERT_NE(nullptr, controller);
    // The adapter does not open at the rate: the change fails and leaves the
    // bus closed; the retry at a rate it takes goes on with the connection.
    controller->refuse(Zub::BAUDRATE_800K);
    EXPECT_THROW(CCANopenNetwork::bus()->lssMaster()->selectBaudRate(Zub::BAUDRATE_800K),
                 Orx::CDeviceAccessException);
    EXPECT_FALSE(canopenBus->isConnected());
    CCANopenNetwork::bus()->lssMaster()->selectBaudRate(Zub::BAUDRATE_250K);
    ASSERT_TRUE(canopenBus->isConnected());
    EXPECT_EQ(Zub::BAUDRATE_250K, canopenBus->CANController()->getBaudRate());
    bootAndExpectReportedOnce();
}

void PrintTo(const CBootupCase& c, std::ostream* os)
{
    *os << c.name;
}

const CBootupCase kBootupCases[] = {
    {"UnsupervisedNode", 4, "Plain4"},
    {"HeartbeatNode", 7, "Beat7"},
    {"NodeWithoutDevice", 10, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Nodes, NodeBootupWhileConnectedTest, ::testing::ValuesIn(kBootupCases),
                         [](const ::testing::TestParamInfo<CBootupCase>& info) { return info.param.name; });

TEST_F(NodeBootupEventsTest, ABootupWhileConnectRunsIsExpectedAndNotReported)
{
    // Node 4 boots just before it answers the presence check of connect.
    network.twin(4).script({ParloTest::CSdoStep{ParloTest::CSdoStep::BOOTUP_FIRST}});
    connect();
    EXPECT_TRUE(OrxTest::waitFor([&] {
        for (const Zub::CCANMsg& frame : network.twin(4).frames())
            if (CANopenTest::isFrame(frame, 0x704, {0x00}))
                return true;
        return false;
    }));
    EXPECT_TRUE(commStateEventsSoFar().empty());
    EXPECT_EQ(0, warnings.countContaining("booted again"));

    // From the end of connect on, a boot-up is news.
    network.twin(4).bootUp();
    EXPECT_EQ(1u, commStateEventsSoFar().size());
    EXPECT_EQ(1, warnings.count(bootupWarning(4)));
}

} // namespace NodeBootupEventsTest
