// Watches the volume timers of a continuous-flow pump, the timers that end
// the final stroke of a volume request: for every time-out, the interval the
// timer was armed with, and the span from its syringe's way into dispensing
// to the end of the time-out, on the steady clock. The stroke that the timer
// ends runs within that span, so a stroke stopped late by a machine that was
// stalled shows the same lateness in the span, and one stopped late by a
// timer armed long shows it in the interval.
#pragma once

#include <QMetaObject>

#include <memory>
#include <vector>

namespace Orx {
class CDuofluxPump;
}

namespace OrxTest {

struct CVolumeTimeout
{
    int armed_ms = 0;
    // From the last state of the syringe's pumping state that was left, or
    // its entry, whichever came later, to the end of the time-out's
    // handling; -1 when the watch saw neither.
    double span_s = -1.0;
    // The fill level of the slot's syringe once the time-out had been
    // handled, in the syringe's own unit; -1 when it could not be read. A
    // stroke that the time-out stopped keeps it to its end.
    double fillLevel = -1.0;
};

class CVolumeTimerWatch
{
public:
    // Made before the request it watches; throws std::logic_error when the
    // pump has no such timers.
    explicit CVolumeTimerWatch(Orx::CDuofluxPump& pump);
    // Disconnects; a time-out that is being recorded meanwhile finishes on
    // its own record.
    ~CVolumeTimerWatch();
    CVolumeTimerWatch(const CVolumeTimerWatch&) = delete;
    CVolumeTimerWatch& operator=(const CVolumeTimerWatch&) = delete;

    // The time-outs of the pumping state of slot 0 or 1, oldest first.
    std::vector<CVolumeTimeout> timeouts(int slot) const;

private:
    struct CRecord;
    std::shared_ptr<CRecord> m_record;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace OrxTest
