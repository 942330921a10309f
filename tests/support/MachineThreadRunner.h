// Runs calls of a test on a Qt object's thread, such as a state machine's.
// Header-only, so only the test executables that use Qt link it.
#pragma once

#include "tests/support/Gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace OrxTest {

// Runs calls on the machine's thread, in order, behind what waits there
// already; one step of the machine runs to its end before the loop takes the
// next call. The caller posts under a lock that the machine's thread takes
// before it runs the call, so the race detector sees the hand-over (Qt makes
// it under locks the detector cannot see). Let go of the thread and delete
// the runner once that thread ended.
class CMachineThreadRunner : public QObject
{
public:
    explicit CMachineThreadRunner(QThread* thread) { moveToThread(thread); }

    void post(std::function<void()> call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
        QCoreApplication::postEvent(this, new QEvent(callEventType()));
    }

    // Holds the thread until the gate opens, or until letGo().
    void hold(const std::shared_ptr<CGate>& gate)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held.push_back(gate);
        }
        post([gate] { gate->pass(); });
    }

    // Opens every gate the thread was held at: a case that ended early, on a
    // failed assertion, leaves none closed, so the thread can still end.
    void letGo()
    {
        std::vector<std::shared_ptr<CGate>> held;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            held.swap(m_held);
        }
        for (const std::shared_ptr<CGate>& gate : held)
            gate->open();
    }

    // Whether the thread came back to its loop, within a generous limit:
    // everything it was doing at the call has ended.
    bool roundTrip()
    {
        auto back = std::make_shared<CGate>();
        back->open();
        post([back] { back->pass(); });
        return back->waitForArrivals();
    }

    bool event(QEvent* event) override
    {
        // The event of a call was made under the lock: its type is read under it too.
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (event->type() == callEventType()) {
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
        }
        if (!call)
            return QObject::event(event);
        call();
        return true;
    }

private:
    static QEvent::Type callEventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    std::vector<std::shared_ptr<CGate>> m_held;
};

} // namespace OrxTest
