// Joins the virtual CAN network of the stand-in driver libraries with a
// simulated CAN bus: frames sent on the network go onto the simulated bus and
// back, so a bus on a vendor controller talks to one on a simulated
// controller. The simulated bus hands the bridge its own frames back; those
// echoes are dropped.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/controller/sim/SimCanController.h"
#include "platform/can/net/VirtualCanNet.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace ParloTest {

class CVirtualCanBridge
{
public:
    explicit CVirtualCanBridge(Zub::CSimCanBus* simBus) : m_sim(simBus)
    {
        m_sim.open(Zub::BAUDRATE_500K);
        vcan_identity identity = {};
        identity.kind = 0; // seen by no driver
        std::strncpy(identity.hwid, "SIM-BRIDGE", sizeof identity.hwid - 1);
        const int64_t id = vcanAddInterface(&identity);
        vcanPortOpen(id, 4096, 4096, &m_port);
        m_toSim = std::thread([this] { networkToSim(); });
        m_toNetwork = std::thread([this] { simToNetwork(); });
    }
    ~CVirtualCanBridge()
    {
        m_stop = true;
        m_toSim.join();
        m_toNetwork.join();
        vcanPortClose(m_port);
    }

private:
    static bool same(const Zub::CCANMsg& a, const Zub::CCANMsg& b)
    {
        return a.getIdWord() == b.getIdWord() && a.getDataLen() == b.getDataLen() &&
               a.readData().qword == b.readData().qword;
    }

    void networkToSim()
    {
        while (!m_stop) {
            vcan_frame f;
            if (vcanPortReceive(m_port, &f, 10, nullptr) != VCAN_OK)
                continue;
            Zub::CCANMsg msg(f.id, f.len, f.remote ? Zub::CAN_REMOTE_FRAME : Zub::CAN_DATA_FRAME,
                             f.extended ? Zub::CAN_ID_29BIT : Zub::CAN_ID_11BIT);
            msg.setData(reinterpret_cast<const char*>(f.data), 0, 8);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_echoes.push_back(msg);
            }
            m_sim.writeMsg(msg);
        }
    }

    void simToNetwork()
    {
        while (!m_stop) {
            Zub::CCANMsg msg;
            if (m_sim.readEvent(msg, nullptr) != 0)
                continue;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_echoes.empty() && same(m_echoes.front(), msg)) {
                    m_echoes.pop_front();
                    continue;
                }
            }
            vcan_frame f = {};
            f.id = msg.getID();
            f.extended = msg.isExtended() ? 1 : 0;
            f.remote = msg.isRTR() ? 1 : 0;
            f.len = msg.getDataLen() > 8 ? 8 : msg.getDataLen();
            std::memcpy(f.data, msg.readData().bytes, 8);
            vcanPortSend(m_port, &f, 100);
        }
    }

    Zub::CSimCanController m_sim;
    int m_port = 0;
    std::mutex m_mutex;
    std::deque<Zub::CCANMsg> m_echoes;
    std::atomic<bool> m_stop{false};
    std::thread m_toSim;
    std::thread m_toNetwork;
};

} // namespace ParloTest
