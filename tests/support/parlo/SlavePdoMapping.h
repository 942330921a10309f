// Maps entries of a local node into one of its PDOs, in order, and applies
// the mapping, as a node's own application configures its PDOs; a master
// finds it when it reads the node's PDOs.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/ErrorCodes.h"

#include <vector>

namespace ParloTest {

enum ePdoDirection { SLAVE_RX_PDO, SLAVE_TX_PDO };

// 0 or the first failing step's code; -22 for a PDO the node does not have.
inline int mapSlavePdo(Zub::CSlaveDevice& node, ePdoDirection direction, unsigned int number,
                       const std::vector<Zub::CObjDicIndex>& entries)
{
    Zub::CSlavePDO* pdo = direction == SLAVE_TX_PDO ? static_cast<Zub::CSlavePDO*>(node.TxPDO(number))
                                                    : static_cast<Zub::CSlavePDO*>(node.RxPDO(number));
    if (pdo == nullptr)
        return -ZUB_ERR_EINVAL;
    for (const Zub::CObjDicIndex& key : entries)
        if (const int result = pdo->mapProcessData(key); result != 0)
            return result;
    return pdo->init();
}

} // namespace ParloTest
