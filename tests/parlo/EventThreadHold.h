// Holds a bus's "CAN Event" thread inside a frame of its own, so that the
// frames posted meanwhile stay queued behind it: lets a test destroy their
// handlers while their frames wait, then see the queue through.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "tests/support/Gate.h"
#include "tests/support/WaitFor.h"

#include <atomic>

namespace ParloTest {

class CEventThreadHold : public Zub::IAsyncEventHandler
{
public:
    explicit CEventThreadHold(Zub::CCANopenBus& bus) : m_bus(bus) {}
    // Also where a test ends without release(): "CAN Event" goes on and is
    // out of this object before it goes.
    ~CEventThreadHold()
    {
        m_gate.open();
        m_bus.removeAsyncEvents(this);
    }

    // True once "CAN Event" is held.
    bool hold()
    {
        m_bus.processRxCANMsgAsynchronously(this, Zub::CCANMsg(0x7FF, 0));
        return m_gate.waitForArrivals();
    }

    // Lets the thread go and waits until it has handled everything queued
    // before this call.
    bool release()
    {
        m_gate.open();
        m_bus.processRxCANMsgAsynchronously(this, Zub::CCANMsg(0x7FF, 0));
        return OrxTest::waitFor([this] { return m_markers.load() > 0; });
    }

    void handleAsyncEvent(const Zub::CStackEventData&) override
    {
        if (m_calls.fetch_add(1) == 0)
            m_gate.pass();
        else
            ++m_markers;
    }

private:
    Zub::CCANopenBus& m_bus;
    OrxTest::CGate m_gate;
    std::atomic<int> m_calls{0};
    std::atomic<int> m_markers{0};
};

} // namespace ParloTest
