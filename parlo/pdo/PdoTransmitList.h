// Sends the RxPDOs of a logical device whose mapped data changed, the one
// with the most changed data first.
#pragma once

#include "parlo/parlo_export.h"

#include <vector>

namespace Zub {

class CPdoList;
class IRemoteRxPDO;

class PARLO_EXPORT CPdoTransmitList
{
public:
    // The PDOs of the list that need transmission; null PDOs and PDOs that
    // are no RxPDO are skipped.
    explicit CPdoTransmitList(CPdoList* rxPdos);
    virtual ~CPdoTransmitList();

    // Stops at the first send error and returns it; the rest stays unsent.
    int transmit();
    std::size_t size() const { return m_pdos.size(); }

private:
    bool addPdo(IRemoteRxPDO* pdo);
    static bool lessPriority(const IRemoteRxPDO* a, const IRemoteRxPDO* b);
    void sort();
    IRemoteRxPDO* popPdoWithHighestPriority();
    void updateList();

    std::vector<IRemoteRxPDO*> m_pdos;
};

} // namespace Zub
