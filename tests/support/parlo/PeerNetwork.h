// A simulated CAN network for the master's tests: the master's CANopen bus
// and controller and any number of test peers, every controller attached
// before the buses connect, all closed in the right order. The master's SDO
// time-outs allow for late answers (PeerSdoTimeouts.h).
#pragma once

#include "tests/support/parlo/RateRefusingCanController.h"
#include "tests/support/parlo/TestSdoServer.h"

#include <memory>
#include <vector>

namespace ParloTest {

class CPeerNetwork
{
public:
    // One peer per node id.
    explicit CPeerNetwork(std::vector<unsigned char> peerIds);
    ~CPeerNetwork();
    CPeerNetwork(const CPeerNetwork&) = delete;
    CPeerNetwork& operator=(const CPeerNetwork&) = delete;

    // Connects the peers and then the master; false when one fails.
    bool connect();
    void close();

    Zub::CCANopenBus& master() { return *m_master; }
    // The master's controller, which refuses the rates a test names.
    CRateRefusingCanController& controller() { return *m_controller; }
    CTestSdoServer& peer(std::size_t i) { return *m_peers.at(i); }
    Zub::CSimCanBus& simBus() { return *m_simBus; }

private:
    std::unique_ptr<Zub::CSimCanBus> m_simBus;
    std::unique_ptr<CRateRefusingCanController> m_controller;
    std::unique_ptr<Zub::CCANopenBus> m_master;
    std::vector<std::unique_ptr<CTestSdoServer>> m_peers;
};

} // namespace ParloTest
