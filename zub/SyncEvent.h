// Manually reset event: once set it stays signalled until reset; pulse wakes
// the threads waiting at that moment and leaves it cleared.
#pragma once

#include "zub/zub_export.h"

#include <memory>

namespace Zub {

class CSyncEventPrivate;

class ZUB_EXPORT CSyncEvent
{
public:
    CSyncEvent();
    ~CSyncEvent();
    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    bool set();
    bool reset();
    bool pulse();

    // True only when the event was signalled within ms milliseconds.
    bool wait(unsigned int ms);
    // Waits without limit.
    bool wait();

private:
    std::unique_ptr<CSyncEventPrivate> d;
};

} // namespace Zub
