// A simulated CAN network for tests of local nodes: one in-process CAN bus,
// a master CANopen bus that records every frame it sees, and local nodes,
// each on its own CANopen bus and simulated controller, cycling on their
// device threads. Buses are closed before the nodes go. The master's SDO
// time-outs allow for late answers (PeerSdoTimeouts.h).
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanController.h"
#include "parlo/slave/HeartbeatProducer.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/PeerSdoTimeouts.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ParloTest {

// Keeps every frame the master bus receives, and when it came.
class CFrameRecorder
{
public:
    using Clock = std::chrono::steady_clock;

    void record(const Zub::CCANMsg& frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_recording) {
            m_frames.push_back(frame);
            m_arrivals.push_back(Clock::now());
        }
    }
    // A long run (a benchmark) turns recording off: a record that grows
    // without end holds up the master's dispatch thread as it grows.
    void setRecording(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recording = on;
        if (!on) {
            m_frames.clear();
            m_arrivals.clear();
        }
    }
    std::vector<Zub::CCANMsg> frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::vector<Zub::CCANMsg> framesWithId(unsigned int id) const
    {
        std::vector<Zub::CCANMsg> out;
        for (const auto& frame : frames())
            if (frame.getID() == id)
                out.push_back(frame);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
        m_arrivals.clear();
    }
    // Waits until a frame matches; the first match, and when it came.
    bool waitForFrame(const std::function<bool(const Zub::CCANMsg&)>& match, Zub::CCANMsg* found = nullptr,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
                      Clock::time_point* arrived = nullptr) const
    {
        return OrxTest::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (std::size_t i = 0; i < m_frames.size(); ++i)
                    if (match(m_frames[i])) {
                        if (found != nullptr)
                            *found = m_frames[i];
                        if (arrived != nullptr)
                            *arrived = m_arrivals[i];
                        return true;
                    }
                return false;
            },
            limit);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Zub::CCANMsg> m_frames;
    std::vector<Clock::time_point> m_arrivals;   // one per frame
    bool m_recording = true;
};

class CLocalNodeNetwork
{
public:
    CLocalNodeNetwork()
        : m_masterController(&m_simBus)
    {
        m_master.setController(&m_masterController);
        allowLatePeerAnswers(m_master);
        setRecording(true);
        m_master.connectToNetwork(Zub::BAUDRATE_1000K);
    }

    ~CLocalNodeNetwork()
    {
        for (auto& station : m_stations)
            station->bus.close();
        m_master.close();
    }

    // A node on its own bus, cycling every cycleMs on its device thread.
    template <class Node = Zub::CSlaveDevice, class... Args>
    Node& addNode(unsigned int cycleMs, Args&&... args)
    {
        auto station = std::make_unique<Station>(&m_simBus);
        auto node = std::make_unique<Node>(std::forward<Args>(args)...);
        Node& result = *node;
        station->bus.setController(&station->controller);
        station->bus.addListener(result);
        result.setProcessCycleTime(cycleMs);
        station->node = std::move(node);
        m_stations.push_back(std::move(station));
        return result;
    }

    void start(Zub::CSlaveDevice& node) { node.startProcessing(Zub::CSlaveDevice::DEVICE_THREAD); }

    // Waits for the node's boot-up and its pre-operational state.
    bool startAndWaitForPreOperational(Zub::CSlaveDevice& node)
    {
        start(node);
        return OrxTest::waitFor([&] { return node.getNmtState() == 127; });
    }

    int sendFromMaster(unsigned int id, std::vector<std::uint8_t> bytes)
    {
        Zub::CCANMsg frame(id, static_cast<unsigned char>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
            frame[static_cast<unsigned char>(i)] = bytes[i];
        return m_master.writeMsg(frame);
    }

    Zub::CCANopenBus& master() { return m_master; }
    Zub::CSimCanBus& simBus() { return m_simBus; }
    CFrameRecorder& recorder() { return m_recorder; }
    // Off, the master bus hands its frames to no recorder at all: a
    // benchmark measures the stack, not the test's bookkeeping.
    void setRecording(bool on)
    {
        m_recorder.setRecording(on);
        m_master.setCANRxCallback(on ? Zub::CCANopenBus::MsgCallback(&m_recorder, &CFrameRecorder::record)
                                     : Zub::CCANopenBus::MsgCallback());
    }
    Zub::CCANopenBus& busOf(const Zub::CSlaveDevice& node)
    {
        for (auto& station : m_stations)
            if (station->node.get() == &node)
                return station->bus;
        return m_master;
    }

private:
    struct Station
    {
        explicit Station(Zub::CSimCanBus* simBus) : controller(simBus) {}
        ~Station()
        {
            bus.close();
            // The node's own destructor comes after a derived node's parts
            // are gone: its device thread and heartbeat stop before that.
            if (node) {
                node->stopProcessing();
                if (Zub::CHeartbeatProducer* heartbeat = node->heartbeatProducer())
                    heartbeat->stop();
            }
            node.reset();
        }
        Zub::CSimCanController controller;
        Zub::CCANopenBus bus;
        std::unique_ptr<Zub::CSlaveDevice> node;
    };

    Zub::CSimCanBus m_simBus;
    CFrameRecorder m_recorder;
    Zub::CSimCanController m_masterController;
    Zub::CCANopenBus m_master;
    std::vector<std::unique_ptr<Station>> m_stations;
};

} // namespace ParloTest
