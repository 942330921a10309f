// Recursive mutex used to guard shared state throughout the SDK; normally
// taken through Zub::CGuard.
#pragma once

#include "zub/zub_export.h"

#include <memory>

class QMutex;

namespace Zub {

class ZUB_EXPORT CMutex
{
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // The holding thread may lock again; it must unlock as often as it locked.
    void lock();
    void unlock();

private:
    std::unique_ptr<QMutex> m_mutex;
};

} // namespace Zub
