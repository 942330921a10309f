// What node guarding and heartbeat supervision report about a remote node.
#pragma once

namespace Zub {

enum eGuardEvent {
    NODEGUARD_ERR_OCCURED = 0,
    NODEGUARD_ERR_RESOLVED = 1,
    HEARTBEAT_ERR_OCCURED = 2,
    HEARTBEAT_ERR_RESOLVED = 3,
    NODESTATE_ERR = 4,
    NODESTATE_CHANGED = 5,
};

} // namespace Zub
