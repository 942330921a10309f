// Private part of a local PDO; the transmit PDO derives its own from it.
#pragma once

#include "parlo/pdo/SlavePDO.h"

#include <cstdint>

namespace Zub {

class CLocalObjDicEntry;
class CSlaveDevice;

class CSlavePDOPrivate
{
public:
    // receive: the mappable bit and the object ranges of a receive PDO.
    CSlavePDOPrivate(CSlaveDevice* node, unsigned char number, bool receive);
    virtual ~CSlavePDOPrivate() = default;

    CSlaveDevice* node;
    // Objects 1600h/1A00h sub 0: what the configuration says is mapped.
    std::uint8_t count = 0;
    // How many entries are resolved and may be touched by the cycle; the
    // count may run ahead of it (programmatic mapping, a restored image)
    // until the next init().
    std::uint8_t resolvedCount = 0;
    CLocalObjDicEntry* entries[CSlavePDO::MAX_MAPPED_OBJECTS] = {};
    std::uint32_t mappingValues[CSlavePDO::MAX_MAPPED_OBJECTS] = {};
    std::uint32_t cobId;
    std::uint8_t number;
    std::uint8_t transmissionType = CSlavePDO::EVENT_DRIVEN;
    bool receive;
};

} // namespace Zub
