// Puts a remote node's emergency COB-ID back to its default, in the device
// layer's error style (CDeviceAccessException for a failed transfer).
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>

namespace Zub {
class CCANopenBus;
}

namespace Orx {

class CEmcyMsgConfigPrivate;

class ORLIX_CANOPEN_EXPORT CEmcyMsgConfig
{
public:
    explicit CEmcyMsgConfig(Zub::CCANopenBus* bus);
    virtual ~CEmcyMsgConfig();
    CEmcyMsgConfig(const CEmcyMsgConfig&) = delete;
    CEmcyMsgConfig& operator=(const CEmcyMsgConfig&) = delete;

    // The node addressed by SDO, and the node id of the default COB-ID.
    void setNodeId(unsigned char sdoNodeId, unsigned char cobIdNodeId);
    void restoreDefaultCOBID();

private:
    std::unique_ptr<CEmcyMsgConfigPrivate> d;
};

} // namespace Orx
