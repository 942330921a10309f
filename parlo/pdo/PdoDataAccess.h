// Scope lock of a PDO host's process data image.
#pragma once

#include "parlo/pdo/PdoHost.h"

namespace Zub {

class CPdoDataAccess
{
public:
    explicit CPdoDataAccess(const IPdoHost* host) : m_host(host)
    {
        if (m_host != nullptr)
            m_host->beginPdoDataAccess();
    }
    ~CPdoDataAccess()
    {
        if (m_host != nullptr)
            m_host->endPdoDataAccess();
    }
    CPdoDataAccess(const CPdoDataAccess&) = delete;
    CPdoDataAccess& operator=(const CPdoDataAccess&) = delete;

private:
    const IPdoHost* m_host;
};

} // namespace Zub
