// Puts a remote node's EMCY COB-ID (1014h) back to its default 80h + node id
// by SDO, keeping whether the EMCY was valid.
#pragma once

#include "parlo/parlo_export.h"

#include <memory>

namespace Zub {

class CCANopenBus;
class CEmcyMsgConfigPrivate;

class PARLO_EXPORT CEmcyMsgConfig
{
public:
    explicit CEmcyMsgConfig(CCANopenBus* bus);
    virtual ~CEmcyMsgConfig();
    CEmcyMsgConfig(const CEmcyMsgConfig&) = delete;
    CEmcyMsgConfig& operator=(const CEmcyMsgConfig&) = delete;

    // The node addressed by SDO, and the node id of the default COB-ID.
    void setNodeId(unsigned char sdoNodeId, unsigned char cobIdNodeId);
    int restoreDefaultCOBID();

private:
    std::unique_ptr<CEmcyMsgConfigPrivate> d;
};

} // namespace Zub
