// An alarm clock that stands still until the test moves it. It keeps the due
// times that timer threads sleep towards, so a test reads what a timer armed
// and steps to it: an alarm comes exactly when the test moves the clock to
// its due time, however late the machine runs the timer's thread.
#pragma once

#include "zub/AlarmClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace OrxTest {

class CSteppedAlarmClock : public Zub::CAlarmClock
{
public:
    // Far from the epoch, so that no time a timer computes goes below it.
    static constexpr Clock::duration START = std::chrono::hours(1);

    Clock::time_point now() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }

    void sleepUntil(const std::atomic<std::uint32_t>& wakeCount, std::uint32_t ticket,
                    Clock::time_point due) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_sleeping.push_back(due);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_now >= due || wakeCount.load() != ticket; });
        m_sleeping.erase(std::find(m_sleeping.begin(), m_sleeping.end(), due));
    }

    void wake(std::atomic<std::uint32_t>&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }

    // Waits until a thread sleeps towards a time still to come on this
    // clock: the earliest such due time, or none within the limit.
    std::optional<Clock::time_point> waitForSleeper(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Clock::time_point> due;
        m_changed.wait_for(lock, limit, [&] {
            due.reset();
            for (const Clock::time_point t : m_sleeping)
                if (t > m_now && (!due || t < *due))
                    due = t;
            return due.has_value();
        });
        return due;
    }

    // Never backwards.
    void advanceTo(Clock::time_point t)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now = std::max(m_now, t);
        m_changed.notify_all();
    }
    void advanceBy(Clock::duration d) { advanceTo(now() + d); }

    // The time on this clock the given time after it was made, and back.
    static Clock::time_point at(Clock::duration sinceStart) { return Clock::time_point() + START + sinceStart; }
    static Clock::duration sinceStart(Clock::time_point t) { return t - at(Clock::duration::zero()); }
    Clock::duration sinceStart() const { return sinceStart(now()); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Clock::time_point m_now = at(Clock::duration::zero());
    std::vector<Clock::time_point> m_sleeping;   // one entry per sleeping thread
};

} // namespace OrxTest
