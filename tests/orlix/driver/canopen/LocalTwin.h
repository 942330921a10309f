// A local-node twin (a CiA 402 drive, an encoder, ...) on the simulated CAN
// bus of a configured CANopen network: its own stack bus and simulated
// controller, cycling on its device thread from construction on. The bus
// closes and the node stops before the twin goes.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanController.h"
#include "parlo/slave/HeartbeatProducer.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/WaitFor.h"

#include <memory>
#include <utility>
#include <vector>

namespace CANopenTest {

template <class Node>
class CLocalTwin
{
public:
    static constexpr unsigned int CYCLE_MS = 5;

    template <class... Args>
    explicit CLocalTwin(Zub::CSimCanBus& simBus, Args&&... args)
        : m_controller(&simBus)
        , m_node(std::make_unique<Node>(std::forward<Args>(args)...))
    {
        m_bus.setController(&m_controller);
        m_bus.addListener(*m_node);
        m_node->setProcessCycleTime(CYCLE_MS);
    }

    ~CLocalTwin()
    {
        m_bus.close();
        m_node->stopProcessing();
        if (Zub::CHeartbeatProducer* heartbeat = m_node->heartbeatProducer())
            heartbeat->stop();
        m_node.reset();
    }

    CLocalTwin(const CLocalTwin&) = delete;
    CLocalTwin& operator=(const CLocalTwin&) = delete;

    // Boots the node; true once it is pre-operational.
    bool start()
    {
        m_node->startProcessing(Zub::CSlaveDevice::DEVICE_THREAD);
        return OrxTest::waitFor([&] { return m_node->getNmtState() == Zub::CNmtSlave::PRE_OPERATIONAL; });
    }

    // Sends a frame as the node does (an EMCY, say).
    int send(unsigned int canId, const std::vector<std::uint8_t>& bytes)
    {
        Zub::CCANMsg frame(canId, static_cast<unsigned char>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
            frame[static_cast<unsigned char>(i)] = bytes[i];
        return m_bus.writeMsg(frame);
    }

    Node& node() { return *m_node; }

private:
    Zub::CSimCanController m_controller;
    Zub::CCANopenBus m_bus;
    std::unique_ptr<Node> m_node;
};

} // namespace CANopenTest
