// Scope in which a node's SDO transfers use the bus's pre-operational time-out
// (short, for probing objects a node may not have); the default time-out is
// back on every way out of the scope.
#pragma once

#include "parlo/sdo/SDOClient.h"

namespace Zub {

class CPreopSdoTimeout
{
public:
    explicit CPreopSdoTimeout(CSDOClient* node) : m_node(node)
    {
        if (m_node != nullptr)
            m_node->setSdoTransferTimeoutPreop();
    }
    ~CPreopSdoTimeout()
    {
        if (m_node != nullptr)
            m_node->setSdoTransferTimeoutDefault();
    }
    CPreopSdoTimeout(const CPreopSdoTimeout&) = delete;
    CPreopSdoTimeout& operator=(const CPreopSdoTimeout&) = delete;

private:
    CSDOClient* m_node;
};

} // namespace Zub
