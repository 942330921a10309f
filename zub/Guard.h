// Scope guard for Zub::CMutex: locks on construction, unlocks on destruction.
#pragma once

#include "zub/zub_export.h"

namespace Zub {

class CMutex;

class ZUB_EXPORT CGuard
{
public:
    explicit CGuard(CMutex& mutex);
    explicit CGuard(CMutex* mutex);
    virtual ~CGuard();
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;

private:
    CMutex* m_mutex;
};

} // namespace Zub
