#include "zub/Thread.h"
#include "zub/Thread_p.h"

#include "zub/Diag.h"
#include "zub/ThreadName.h"

#include <QThread>

#include <log4cplus/loggingmacros.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

namespace Zub {

namespace {

// QThread::Priority values.
constexpr int IdlePriority = 0;
constexpr int LowestPriority = 1;
constexpr int TimeCriticalPriority = 6;
constexpr int InheritPriority = 7;

void logThreadLine(std::uint64_t id, const std::string& name, const char* what)
{
    char line[256];
    std::snprintf(line, sizeof line, "THREAD: ID: %llu %s %s",
                  static_cast<unsigned long long>(id), name.c_str(), what);
    LOG4CPLUS_TRACE(Diag::diagLogger(), line);
}

// Requests the priority for the calling thread the way QThread does on
// POSIX: idle maps to SCHED_IDLE, the rest is spread over the priority range
// of the current policy. Without real-time rights this changes nothing.
void applyPriority(int priority)
{
    if (priority == InheritPriority || priority < IdlePriority || priority > InheritPriority)
        return;
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return;
#ifdef SCHED_IDLE
    if (priority == IdlePriority) {
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        return;
    }
#endif
    const int low = sched_get_priority_min(policy);
    const int high = sched_get_priority_max(policy);
    if (low < 0 || high < 0)
        return;
    const int value = std::max(priority, LowestPriority);
    param.sched_priority = (value - LowestPriority) * (high - low) / TimeCriticalPriority + low;
    pthread_setschedparam(pthread_self(), policy, &param);
}

} // namespace

CThreadPrivate::CThreadPrivate(CThread* owner_, const char* name_, int priority_)
    : owner(owner_)
    , name(name_ ? name_ : "")
    , priority(priority_)
{
}

void CThreadPrivate::threadMain(std::shared_ptr<CThreadPrivate> self)
{
    self->threadId = CThread::currentThreadId();
    if (!self->name.empty())
        nameThread(pthread_self(), self->name);
    applyPriority(self->priority);
    logThreadLine(self->threadId, self->name, "start");

    CThread* owner;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        owner = self->owner;
    }
    if (owner) {
        try {
            owner->run();
        } catch (const std::exception& e) {
            // An escaping exception would end the process; end the thread.
            LOG4CPLUS_ERROR(Diag::diagLogger(), "THREAD: " << self->name
                            << " ended by exception: " << e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(Diag::diagLogger(), "THREAD: " << self->name
                            << " ended by unknown exception");
        }
    }

    {
        // Together with running, so a start() racing with the end of the body
        // never leaves the flag set on a thread that is gone.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->runFlag = false;
        self->running = false;
    }
    self->finished.notify_all();
}

CThread::CThread(const char* name, int priority)
    : d(std::make_shared<CThreadPrivate>(this, name, priority))
{
}

CThread::~CThread()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->runFlag = false;
    // A body that has not begun yet must not run on this half-destroyed object.
    d->owner = nullptr;

    if (d->thread.joinable() && d->thread.get_id() == std::this_thread::get_id()) {
        // Destroyed by its own body: it cannot wait for itself. The body
        // returns into the thread's entry, which keeps the private state alive.
        d->thread.detach();
        lock.unlock();
        logThreadLine(d->threadId, d->name, "finished");
        return;
    }

    const auto ended = [this] { return !d->running; };
    if (d->finished.wait_for(lock, std::chrono::milliseconds(100), ended)) {
        lock.unlock();
        logThreadLine(d->threadId, d->name, "finished");
    } else {
        lock.unlock();
        logThreadLine(d->threadId, d->name, "terminate");
        // Never cancelled by force, which could leave shared locks held, and
        // never abandoned, as the body may still use this object: wait on.
        lock.lock();
        d->finished.wait(lock, ended);
        lock.unlock();
    }

    lock.lock();
    std::thread thread = std::move(d->thread);
    lock.unlock();
    if (thread.joinable())
        thread.join();
}

void CThread::start()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->runFlag = true;
    if (d->running)
        return;
    if (d->thread.joinable()) {
        // The previous run has returned; collect it before starting anew.
        std::thread previous = std::move(d->thread);
        lock.unlock();
        previous.join();
        lock.lock();
        if (d->running || d->thread.joinable())
            return;     // another caller started it meanwhile
    }
    d->running = true;
    try {
        d->thread = std::thread(&CThreadPrivate::threadMain, d);
    } catch (const std::system_error& e) {
        d->running = false;
        d->runFlag = false;
        lock.unlock();
        LOG4CPLUS_ERROR(Diag::diagLogger(), "THREAD: " << d->name
                        << " could not be started: " << e.what());
    }
}

void CThread::requestStop()
{
    d->runFlag = false;
}

bool CThread::isActive() const
{
    return d->runFlag;
}

bool CThread::waitForCompletion(unsigned int ms)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->finished.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return !d->running; });
}

std::uint64_t CThread::getId() const
{
    return d->threadId;
}

std::uint64_t CThread::currentThreadId()
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(QThread::currentThreadId()));
}

void CThread::sleep(unsigned int ms)
{
    QThread::msleep(ms);
}

} // namespace Zub
