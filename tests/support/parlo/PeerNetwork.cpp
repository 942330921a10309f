/*
 * Builds the simulated bus, the master and the peers, connects them and takes them down. Every
 * controller is created on the bus in the constructor, connect() brings the peers up before the
 * master, and the destructor runs close() before it frees anything.
 */
#include "tests/support/parlo/PeerNetwork.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanController.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"

namespace ParloTest {

CPeerNetwork::CPeerNetwork(std::vector<unsigned char> peerIds)
    : m_simBus(new Zub::CSimCanBus)
    , m_controller(new CRateRefusingCanController(m_simBus.get()))
    , m_master(new Zub::CCANopenBus)
{
    m_master->setController(m_controller.get());
    allowLatePeerAnswers(*m_master);
    for (unsigned char id : peerIds)
        m_peers.emplace_back(new CTestSdoServer(*m_simBus, id));
}

CPeerNetwork::~CPeerNetwork()
{
    close();
    // Controllers go only after the simulated bus stopped delivering.
    m_simBus->close();
    m_peers.clear();
    m_master.reset();
    m_controller.reset();
}

// Stops at the first failure and leaves the peers before it connected; close() takes them down.
bool CPeerNetwork::connect()
{
    for (auto& peer : m_peers)
        if (peer->connect() != 0)
            return false;
    return m_master->connectToNetwork(Zub::eBaudRate(7)) == 0;
}

// The destructor calls this again after a test has closed the network itself.
void CPeerNetwork::close()
{
    m_master->close();
    for (auto& peer : m_peers)
        peer->close();
}

} // namespace ParloTest
