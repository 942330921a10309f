#include "platform/timerkit/PausableQTimer.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace QtOrlix {

class CPausableQTimerPrivate
{
public:
    enum class eState { Idle, Counting, Paused };

    explicit CPausableQTimerPrivate(CPausableQTimer* q)
        : timer(q)  // a child, so it follows the owner into other threads
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
    }

    void run(int ms)
    {
        runLength = std::max(ms, 0);
        clock.start();
        timer.start(runLength);
        state = eState::Counting;
    }

    int timeLeft() const
    {
        const qint64 left = runLength - clock.elapsed();
        return static_cast<int>(std::max<qint64>(left, 0));
    }

    QTimer timer;
    QElapsedTimer clock;        // since the current count started
    eState state = eState::Idle;
    int interval = 0;
    int runLength = 0;          // length of the current count
    int pausedLeft = 0;         // kept by pause()
};

CPausableQTimer::CPausableQTimer(QObject* parent)
    : QObject(parent)
    , d(new CPausableQTimerPrivate(this))
{
    connect(&d->timer, &QTimer::timeout, this, [this] {
        d->state = CPausableQTimerPrivate::eState::Idle;
        Q_EMIT timeout();
    });
}

CPausableQTimer::~CPausableQTimer()
{
    // The inner timer is a member as well as a child: stop it before the
    // QObject part would try to delete it as a child.
    d->timer.stop();
    d->timer.setParent(nullptr);
}

void CPausableQTimer::setInterval(int ms)
{
    d->interval = std::max(ms, 0);
}

int CPausableQTimer::interval() const
{
    return d->interval;
}

void CPausableQTimer::start(eStartMode mode)
{
    if (mode == CONTINUE_PAUSED && d->state == CPausableQTimerPrivate::eState::Paused)
        d->run(d->pausedLeft);
    else
        d->run(d->interval);
}

void CPausableQTimer::pause()
{
    if (d->state != CPausableQTimerPrivate::eState::Counting)
        return;
    d->pausedLeft = d->timeLeft();
    d->timer.stop();
    d->state = CPausableQTimerPrivate::eState::Paused;
}

void CPausableQTimer::stop()
{
    d->timer.stop();
    d->state = CPausableQTimerPrivate::eState::Idle;
}

bool CPausableQTimer::isActive() const
{
    return d->state != CPausableQTimerPrivate::eState::Idle;
}

bool CPausableQTimer::isPaused() const
{
    return d->state == CPausableQTimerPrivate::eState::Paused;
}

int CPausableQTimer::remainingTime() const
{
    switch (d->state) {
    case CPausableQTimerPrivate::eState::Counting:
        return d->timeLeft();
    case CPausableQTimerPrivate::eState::Paused:
        return d->pausedLeft;
    case CPausableQTimerPrivate::eState::Idle:
        break;
    }
    return 0;
}

} // namespace QtOrlix
