// Named worker thread with a fixed priority and a cooperative run flag.
// Subclasses implement run() as a loop that continues while isActive().
#pragma once

#include "zub/zub_export.h"

#include <cstdint>
#include <memory>

namespace Zub {

class CThreadPrivate;

class ZUB_EXPORT CThread
{
public:
    // priority is a QThread::Priority value (0 idle ... 6 time-critical,
    // 7 inherit). The thread does not start yet.
    CThread(const char* name, int priority);

    // The body; runs on the thread. Declared first: it is the first virtual
    // slot, the destructor the second.
    virtual void run() = 0;

    // Clears the run flag and waits for the body to end; a body still running
    // after 100 ms is logged as "terminate" and waited for (never killed).
    // Owners stop and wait for the thread before deleting a subclass object,
    // as the subclass part is gone by the time this runs.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Sets the run flag and starts the thread (no effect while it still runs).
    void start();
    // Clears the run flag; does not wait.
    void requestStop();
    bool isActive() const;
    // True when the thread has ended within ms milliseconds, or never ran.
    bool waitForCompletion(unsigned int ms);
    // The platform id of the thread; 0 until it has run.
    std::uint64_t getId() const;

    static std::uint64_t currentThreadId();
    static void sleep(unsigned int ms);

private:
    friend class CThreadPrivate;
    // Shared with the running thread, which keeps it alive until it ends.
    std::shared_ptr<CThreadPrivate> d;
};

} // namespace Zub
