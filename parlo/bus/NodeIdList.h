// Sets of CANopen node ids 0 to 127: the interface, and its 128-bit field.
#pragma once

#include "parlo/parlo_export.h"

#include <cstdint>

namespace Zub {

class CNodeIdListBitfield;

// Id results are -1 when there is no id to return.
class PARLO_EXPORT INodeIdList
{
public:
    virtual ~INodeIdList();
    virtual short getFirstId() = 0;
    virtual short getNextId() = 0;
    virtual bool containsId(unsigned char id) const = 0;
    virtual void addId(unsigned char id) = 0;
    virtual void removeId(unsigned char id) = 0;
    virtual void clear() = 0;
    virtual unsigned char size() const = 0;
    virtual void getNodeIdBitfield(CNodeIdListBitfield& target) const = 0;
    virtual short getLowestNodeId() const = 0;
    virtual short getHighestNodeId() const = 0;
    virtual short getLowestNodeIdInRange(unsigned char lower, unsigned char upper) const = 0;
    virtual short getHighestNodeIdInRange(unsigned char lower, unsigned char upper) const = 0;
    virtual unsigned char getNoOfNodesInRange(unsigned char lower, unsigned char upper) const = 0;

    bool isEmpty() const { return size() == 0; }
};

// Ids of 128 and more have no bit: they are logged and left out.
class PARLO_EXPORT CNodeIdListBitfield : public INodeIdList
{
public:
    CNodeIdListBitfield();
    ~CNodeIdListBitfield() override;
    CNodeIdListBitfield(const CNodeIdListBitfield&) = default;
    CNodeIdListBitfield& operator=(const CNodeIdListBitfield&) = default;

    // Ascending; a word changed after the iteration entered it is not seen.
    short getFirstId() override;
    short getNextId() override;
    bool containsId(unsigned char id) const override;
    void addId(unsigned char id) override;
    void removeId(unsigned char id) override;
    // The iteration state stays.
    void clear() override;
    unsigned char size() const override;
    void getNodeIdBitfield(CNodeIdListBitfield& target) const override;
    short getLowestNodeId() const override;
    short getHighestNodeId() const override;
    short getLowestNodeIdInRange(unsigned char lower, unsigned char upper) const override;
    short getHighestNodeIdInRange(unsigned char lower, unsigned char upper) const override;
    unsigned char getNoOfNodesInRange(unsigned char lower, unsigned char upper) const override;

private:
    std::uint32_t m_ids[4];
    std::uint8_t m_count;
    std::uint8_t m_wordIndex;
    std::uint8_t m_bitIndex;
    std::uint32_t m_unvisited;
};

} // namespace Zub
