// NMT states of a node and the NMT commands of CiA 301.
#pragma once

namespace Zub {

enum eNmtState : unsigned char {
    NMT_STATE_BOOTUP = 0,
    NMT_STATE_STOPPED = 4,
    NMT_STATE_OPERATIONAL = 5,
    NMT_STATE_PREOPERATIONAL = 127
};

namespace NmtRequest {
enum eNmtCmdId : unsigned char {
    NMT_START = 1,
    NMT_STOP = 2,
    NMT_ENTER_PREOPERATIONAL = 128,
    NMT_RESET_NODE = 129,
    NMT_RESET_COMMUNICATION = 130
};
} // namespace NmtRequest

} // namespace Zub
