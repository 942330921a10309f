// The object dictionary of a simulated device: a store in memory of the bytes
// last written to each index and sub-index. Nothing interprets the values;
// there is no data type, access right or default value.
#pragma once

#include "orlix/driver/sim/orlix_sim_export.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Orx {

class ORLIX_SIM_EXPORT CSimObjectDictionary
{
public:
    CSimObjectDictionary();
    CSimObjectDictionary(const CSimObjectDictionary&) = delete;
    CSimObjectDictionary& operator=(const CSimObjectDictionary&) = delete;
    virtual ~CSimObjectDictionary();

    // Copies min(size, stored length) bytes of the entry to data; an entry
    // that was never written leaves data untouched. A null data pointer with
    // a non-zero size throws CNullPointerException.
    void readObjDicEntry(void* data, unsigned int size, unsigned short index,
                         unsigned char subIndex) const;
    // The entry holds exactly these size bytes afterwards. A null data pointer
    // with a non-zero size throws CNullPointerException.
    void writeObjDicEntry(const void* data, unsigned int size, unsigned short index,
                          unsigned char subIndex);

    // The packing of the CANopen object-dictionary address.
    static std::uint32_t key(unsigned short index, unsigned char subIndex)
    {
        return (std::uint32_t(index) << 16) | subIndex;
    }

private:
    // Reads and writes from different threads see whole entries.
    mutable std::mutex m_Mutex;
    std::map<std::uint32_t, std::vector<unsigned char>> m_Entries;
};

} // namespace Orx
