/*
 * Stores a set of node ids as 128 bits in four 32-bit words, id / 32 choosing the word and id % 32
 * the bit. A count is kept beside the bits, so the size needs no scan; adding and removing change
 * it only when a bit really flips. Iteration shifts through a copy of one word at a time, started
 * by getFirstId and carried on by getNextId, so one object supports a single walk at a time. Range
 * queries test the stored bits directly and leave that walk alone.
 */
#include "parlo/bus/NodeIdList.h"

#include "parlo/common/StackDiag.h"

#include <algorithm>

namespace Zub {

namespace {
constexpr unsigned int kIdCount = 128;

bool validId(unsigned int id)
{
    return PARLO_CHECK(id < kIdCount, "nodeId < 128");
}

// Bounds of 128 and more are taken as 127.
unsigned int clampBound(unsigned int bound)
{
    return std::min(bound, kIdCount - 1);
}
} // namespace

INodeIdList::~INodeIdList() = default;

CNodeIdListBitfield::CNodeIdListBitfield() : m_ids{0, 0, 0, 0}, m_count(0), m_wordIndex(0), m_bitIndex(0), m_unvisited(0)
{
}

CNodeIdListBitfield::~CNodeIdListBitfield() = default;

short CNodeIdListBitfield::getFirstId()
{
    if (m_count == 0)
        return -1;
    m_wordIndex = 0;
    m_bitIndex = 0;
    m_unvisited = m_ids[0];
    return getNextId();
}

short CNodeIdListBitfield::getNextId()
{
    while (m_wordIndex < 4) {
        // With ids 3 and 40, word 0 is 8: three shifts bring its bit down and 3 is returned. The
        // copy is then zero, so the bit index jumps to 32 and word 1 gives 40 after eight shifts.
        if (m_unvisited != 0) {
            while ((m_unvisited & 1u) == 0) {
                m_unvisited >>= 1;
                ++m_bitIndex;
            }
            const short id = m_bitIndex;
            // Uses up the bit just found, or the next call would return the same id again.
            m_unvisited >>= 1;
            ++m_bitIndex;
            return id;
        }
        ++m_wordIndex;
        if (m_wordIndex < 4) {
            m_bitIndex = static_cast<std::uint8_t>(32 * m_wordIndex);
            m_unvisited = m_ids[m_wordIndex];
        }
    }
    return -1;
}

bool CNodeIdListBitfield::containsId(unsigned char id) const
{
    if (!validId(id))
        return false;
    return (m_ids[id / 32] & (1u << (id % 32))) != 0;
}

void CNodeIdListBitfield::addId(unsigned char id)
{
    if (!validId(id))
        return;
    const std::uint32_t bit = 1u << (id % 32);
    if ((m_ids[id / 32] & bit) == 0) {
        m_ids[id / 32] |= bit;
        ++m_count;
    }
}

void CNodeIdListBitfield::removeId(unsigned char id)
{
    if (!validId(id))
        return;
    const std::uint32_t bit = 1u << (id % 32);
    if ((m_ids[id / 32] & bit) != 0) {
        m_ids[id / 32] &= ~bit;
        --m_count;
    }
}

void CNodeIdListBitfield::clear()
{
    std::fill(m_ids, m_ids + 4, 0u);
    m_count = 0;
}

unsigned char CNodeIdListBitfield::size() const
{
    return m_count;
}

void CNodeIdListBitfield::getNodeIdBitfield(CNodeIdListBitfield& target) const
{
    // The assignment copies the walk position along with the bits and the count.
    target = *this;
}

short CNodeIdListBitfield::getLowestNodeId() const
{
    return getLowestNodeIdInRange(0, kIdCount - 1);
}

short CNodeIdListBitfield::getHighestNodeId() const
{
    return getHighestNodeIdInRange(0, kIdCount - 1);
}

short CNodeIdListBitfield::getLowestNodeIdInRange(unsigned char lower, unsigned char upper) const
{
    const unsigned int hi = clampBound(upper);
    for (unsigned int id = lower; id <= hi; ++id)
        if (m_ids[id / 32] & (1u << (id % 32)))
            return static_cast<short>(id);
    return -1;
}

short CNodeIdListBitfield::getHighestNodeIdInRange(unsigned char lower, unsigned char upper) const
{
    // The counter has to be signed: with lower 0 and no match it must reach -1 to end the loop,
    // which an unsigned one could not do.
    for (int id = static_cast<int>(clampBound(upper)); id >= static_cast<int>(lower); --id)
        if (m_ids[id / 32] & (1u << (id % 32)))
            return static_cast<short>(id);
    return -1;
}

unsigned char CNodeIdListBitfield::getNoOfNodesInRange(unsigned char lower, unsigned char upper) const
{
    unsigned char n = 0;
    const unsigned int hi = clampBound(upper);
    for (unsigned int id = lower; id <= hi; ++id)
        if (m_ids[id / 32] & (1u << (id % 32)))
            ++n;
    return n;
}

} // namespace Zub
