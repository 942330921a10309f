// The two listeners of an I/O object's input changes, one for its digital
// and one for its analog inputs. They are set by callers of any thread and
// called on "CAN Event"; a listener must stay valid while it is set.
#pragma once

#include "zub/EventListener.h"

#include <atomic>

namespace Zub {

class CInputEventListeners
{
public:
    // Event 1 (input changed) with the channel in bits 8-15.
    static constexpr int inputChangedEvent(unsigned int channel) { return 1 + 256 * static_cast<int>(channel); }

    void setDigital(IEventListener* listener) { m_digital = listener; }
    void setAnalog(IEventListener* listener) { m_analog = listener; }
    // Nothing without a listener.
    void emitDigital(int event) const { emit(m_digital, event); }
    void emitAnalog(int event) const { emit(m_analog, event); }

private:
    static void emit(const std::atomic<IEventListener*>& listener, int event)
    {
        if (IEventListener* target = listener.load())
            target->deviceEvent(event);
    }

    std::atomic<IEventListener*> m_digital{nullptr};
    std::atomic<IEventListener*> m_analog{nullptr};
};

} // namespace Zub
