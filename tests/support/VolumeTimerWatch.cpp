#include "tests/support/VolumeTimerWatch.h"

#include "hsmcore/StateEx.h"
#include "orlix/device/pump/DuofluxControlQt.h"
#include "orlix/device/pump/DuofluxPump.h"
#include "orlix/device/pump/DuofluxPumpingState.h"
#include "orlix/device/pump/ISyringePumpInterface.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace OrxTest {

namespace {

// Read on the machine's thread, where no exception may leave a slot.
double fillLevelOf(Orx::ISyringePumpInterface* syringe)
{
    if (syringe == nullptr)
        return -1.0;
    try {
        return syringe->syringeFillLevel();
    } catch (const std::exception&) {
        return -1.0;
    }
}

} // namespace

struct CVolumeTimerWatch::CRecord
{
    using Clock = std::chrono::steady_clock;

    mutable std::mutex mutex;
    // Per slot: the latest moment its pumping state set out towards a
    // stroke, and the time-outs seen.
    bool setOut[2] = {false, false};
    Clock::time_point setOutAt[2];
    std::vector<CVolumeTimeout> timeouts[2];
};

CVolumeTimerWatch::CVolumeTimerWatch(Orx::CDuofluxPump& pump)
    : m_record(std::make_shared<CRecord>())
{
    Orx::CDuofluxControlQt* machine = pump.controlMachine();
    Orx::CDuofluxPumpingState* states[2] = {};
    for (int slot = 0; slot < 2; ++slot) {
        states[slot] = machine->findChild<Orx::CDuofluxPumpingState*>(
            QStringLiteral("SyringePumpPumping") + QString::number(slot));
        QTimer* timer = states[slot] == nullptr
                            ? nullptr
                            : states[slot]->findChild<QTimer*>(QStringLiteral("VolumeTimer"));
        if (timer == nullptr)
            throw std::logic_error("The continuous-flow pump has no volume timer to watch");
        // Connected after the state's own handler, so it runs once the
        // time-out has been handled.
        const std::shared_ptr<CRecord> record = m_record;
        Orx::CDuofluxPumpingState* state = states[slot];
        m_connections.push_back(QObject::connect(
            timer, &QTimer::timeout, timer,
            [record, slot, timer, state] {
                const CRecord::Clock::time_point now = CRecord::Clock::now();
                const double fillLevel = fillLevelOf(state->syringePump());
                std::lock_guard<std::mutex> lock(record->mutex);
                CVolumeTimeout timeout;
                timeout.armed_ms = timer->interval();
                timeout.fillLevel = fillLevel;
                if (record->setOut[slot])
                    timeout.span_s =
                        std::chrono::duration<double>(now - record->setOutAt[slot]).count();
                record->timeouts[slot].push_back(timeout);
            },
            Qt::DirectConnection));
    }
    // A stroke begins in Dispensing, entered from another state of its
    // pumping state, or on the entry of the pumping state itself (its
    // history): both are seen before the stroke's entry activity runs.
    const std::shared_ptr<CRecord> record = m_record;
    const auto setOut = [record, states](QtOrlix::CStateEx* state, bool entered) {
        for (int slot = 0; slot < 2; ++slot) {
            const bool ofSlot =
                entered ? state == states[slot] : state->parentState() == states[slot];
            if (!ofSlot)
                continue;
            const CRecord::Clock::time_point now = CRecord::Clock::now();
            std::lock_guard<std::mutex> lock(record->mutex);
            record->setOut[slot] = true;
            record->setOutAt[slot] = now;
        }
    };
    m_connections.push_back(QObject::connect(
        machine, &QtOrlix::CStateMachine::stateEntered, machine,
        [setOut](QtOrlix::CStateEx* state) { setOut(state, true); }, Qt::DirectConnection));
    m_connections.push_back(QObject::connect(
        machine, &QtOrlix::CStateMachine::stateExited, machine,
        [setOut](QtOrlix::CStateEx* state) { setOut(state, false); }, Qt::DirectConnection));
}

CVolumeTimerWatch::~CVolumeTimerWatch()
{
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
}

std::vector<CVolumeTimeout> CVolumeTimerWatch::timeouts(int slot) const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->timeouts[slot];
}

} // namespace OrxTest
