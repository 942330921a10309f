// An optional decider of a local transmit PDO: whether the mapped data count
// as changed, and a word after every send. Both run under the dictionary's
// data mutex, so the entries can be read directly.
#pragma once

namespace Zub {

class CLocalObjDicEntry;

class IPDOChecker
{
public:
    enum eAnswer { DATA_CHANGED = 1, COMPARE_DATA = 2, DATA_UNCHANGED = 0 };

    // Asked before a change-driven send: DATA_CHANGED, COMPARE_DATA (the PDO
    // compares the bytes) or anything else for unchanged.
    virtual int checkMappedData(CLocalObjDicEntry* const* entries, unsigned char count) = 0;
    // Told after every send.
    virtual void mappedDataSent(CLocalObjDicEntry* const* entries, unsigned char count) = 0;

protected:
    ~IPDOChecker() = default;
};

} // namespace Zub
