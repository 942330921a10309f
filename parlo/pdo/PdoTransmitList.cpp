/*
 * Collects the RxPDOs that have changed data and sends them one at a time, re-evaluating the
 * remainder after each frame. The list holds bare pointers and deletes none, so the PDOs must
 * outlive it.
 */
#include "parlo/pdo/PdoTransmitList.h"

#include "parlo/common/StackDiag.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"

#include <algorithm>

namespace Zub {

CPdoTransmitList::CPdoTransmitList(CPdoList* rxPdos)
{
    if (rxPdos == nullptr)
        return;
    for (IPDO* item : rxPdos->items()) {
        auto* pdo = dynamic_cast<IRemoteRxPDO*>(item);
        if (pdo != nullptr && pdo->needsTransmission())
            addPdo(pdo);
    }
}

CPdoTransmitList::~CPdoTransmitList() = default;

bool CPdoTransmitList::addPdo(IRemoteRxPDO* pdo)
{
    pdo->updatePriority();
    m_pdos.push_back(pdo);
    return true;
}

bool CPdoTransmitList::lessPriority(const IRemoteRxPDO* a, const IRemoteRxPDO* b)
{
    return a->priority() < b->priority();
}

// Ascending order puts the highest priority at the back, where the pop takes it; among equals, the
// later one goes first.
void CPdoTransmitList::sort()
{
    std::stable_sort(m_pdos.begin(), m_pdos.end(), lessPriority);
}

IRemoteRxPDO* CPdoTransmitList::popPdoWithHighestPriority()
{
    IRemoteRxPDO* pdo = m_pdos.back();
    m_pdos.pop_back();
    return pdo;
}

void CPdoTransmitList::updateList()
{
    std::vector<IRemoteRxPDO*> still;
    for (IRemoteRxPDO* pdo : m_pdos)
        if (pdo->needsTransmission()) {
            pdo->updatePriority();
            still.push_back(pdo);
        }
    m_pdos.swap(still);
}

int CPdoTransmitList::transmit()
{
    updateList();
    // Each pass removes the popped PDO for good, so the loop ends even if its data changes again
    // meanwhile.
    while (!m_pdos.empty()) {
        sort();
        const int result = popPdoWithHighestPriority()->transmit();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
        // An entry mapped into several PDOs went out with the first of them.
        updateList();
    }
    return 0;
}

} // namespace Zub
