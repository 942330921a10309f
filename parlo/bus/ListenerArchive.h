// The listeners of one bus, in a flat table indexed by the 11-bit CAN
// identifier, with the ordered set of registered identifiers that can be
// handed to the controller as its receive filter.
#pragma once

#include "parlo/parlo_export.h"

#include <set>

namespace Zub {

class CCANListener;
class CCANopenBus;

class PARLO_EXPORT CListenerArchive
{
public:
    static constexpr unsigned int SLOT_COUNT = 0x800;

    explicit CListenerArchive(CCANopenBus* bus);
    CListenerArchive(const CListenerArchive&) = delete;
    CListenerArchive& operator=(const CListenerArchive&) = delete;

    // Files the listener in its slot (a listener already there is displaced
    // and logged); the controller is not told.
    void addListener(CCANListener* listener);
    CCANListener* removeListener(unsigned int canId);
    // Empties the slot of the listener's identifier, whichever listener it holds.
    bool removeListener(CCANListener* listener);
    // Asks the controller to drop the filter of a replaced listener, then
    // puts the given one (or none) into the slot. The identifier set stays.
    CCANListener* replaceListener(CCANListener* listener, unsigned int canId);
    // Inline: one index per received frame.
    CCANListener* getListener(unsigned int canId) const
    {
        if (canId >= SLOT_COUNT)
            return badId();
        return m_Listeners[canId];
    }
    bool containsListener(const CCANListener* listener) const;
    void clear();

    void enableCANRxFilterSupport(bool enable);
    bool isCANRxFilterSupportEnabled() const { return m_filterUpkeep; }
    int setAllCANRxFilters();
    const std::set<unsigned int>& registeredIds() const { return m_ids; }

private:
    int addCANRxFilter(unsigned int canId);
    int removeCANRxFilter(unsigned int canId);
    CCANListener* badId() const;

    CCANListener* m_Listeners[SLOT_COUNT];
    CCANopenBus* m_bus;
    bool m_filterUpkeep = false;
    std::set<unsigned int> m_ids;
};

} // namespace Zub
