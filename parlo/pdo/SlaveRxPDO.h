// A receive PDO of a local node: writes the data of each frame on its COB-ID
// into the mapped entries of the node's dictionary while the node is
// operational, with the entries' write hooks and change notification.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/pdo/SlavePDO.h"
#include "parlo/parlo_export.h"

namespace Zub {

class PARLO_EXPORT CSlaveRxPDO : public CCANListener, public CSlavePDO
{
public:
    // Number 0 to 3; listens on 200h + 100h x number + node id.
    CSlaveRxPDO(CSlaveDevice* node, unsigned char number);
    ~CSlaveRxPDO() override;

    // Runs on the bus's dispatch thread. A frame shorter than the mapped
    // data is not applied: its missing bytes would be taken for values.
    void processRxMsg(const CCANMsg& frame) override;

    // Also moves the listener to the COB-ID's identifier.
    int init() override;
    void setCOBID(std::uint32_t cobId) override;

private:
    // Outside the dictionary's mutex: the bus calls in with its own held.
    void moveListener();
};

} // namespace Zub
