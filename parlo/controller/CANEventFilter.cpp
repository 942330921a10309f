/*
 * Decides whether a received frame is passed on. The base class asks the next filter in its chain,
 * while the standard filter answers by itself from its mode and a map of 2048 bits.
 */
#include "parlo/controller/CANEventFilter.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"

#include <cstring>

namespace Zub {

ICANEventFilter::~ICANEventFilter() = default;

bool ICANEventFilter::filterEvent(CCANMsg& msg)
{
    return m_next ? m_next->filterEvent(msg) : true;
}

CStdCanIdFilter::CStdCanIdFilter() : m_mode(ACCEPT_ALL)
{
    clearFilterMap();
}

CStdCanIdFilter::~CStdCanIdFilter() = default;

bool CStdCanIdFilter::filterEvent(CCANMsg& msg)
{
    switch (m_mode) {
    case ACCEPT_ALL:
        return true;
    case ACCEPT_BY_MAP: {
        if (msg.isExtended())
            return false;
        const unsigned int id = msg.getID();
        // An 11-bit frame may still carry a wider identifier: it has no bit.
        if (id > CCANMsg::STD_ID_MASK)
            return false;
        // Word id / 32, bit id % 32: identifier 181h is 385, so word 12, bit 1.
        return (m_acceptMap[id / 32] & (1u << (id % 32))) != 0;
    }
    default:
        return false;
    }
}

void CStdCanIdFilter::setAcceptAll()
{
    m_mode = ACCEPT_ALL;
    clearFilterMap();
}

void CStdCanIdFilter::setAcceptNone()
{
    m_mode = ACCEPT_NONE;
    clearFilterMap();
}

void CStdCanIdFilter::setMsgAccept(unsigned short canId, bool accept)
{
    // The mode changes before the range check, so an identifier above 7FFh still ends accept-all.
    // setAcceptAll and setAcceptNone empty the map, so accepting starts from no identifiers.
    m_mode = ACCEPT_BY_MAP;
    if (!PARLO_CHECK(canId <= CCANMsg::STD_ID_MASK, "canId <= 0x7FF"))
        return;
    const unsigned int bit = 1u << (canId % 32);
    if (accept)
        m_acceptMap[canId / 32] |= bit;
    else
        m_acceptMap[canId / 32] &= ~bit;
}

void CStdCanIdFilter::clearFilterMap()
{
    std::memset(m_acceptMap, 0, sizeof m_acceptMap);
}

} // namespace Zub
