// Recursive mutex used to guard shared state throughout the SDK; normally
// taken through Zub::CGuard.
#pragma once

#include "zub/zub_export.h"

#include <mutex>

namespace Zub {

class ZUB_EXPORT CMutex
{
public:
    CMutex() = default;
    ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // The holding thread may lock again; it must unlock as often as it locked.
    // Inline and held by value: every registry and guard takes it on its hot path.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

} // namespace Zub
