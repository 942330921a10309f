// State of one SDO access of a local node's server: the transfer buffer, the
// entry, how far the transfer got and how it ended.
#pragma once

#include "parlo/parlo_export.h"

#include <cstdint>

namespace Zub {

class CLocalObjDicEntry;
class CLocalObjDictionary;
class CSDOServer;
struct CObjDicWriteParam;

// Abort code 0: the transfer ended without error.
constexpr std::uint32_t SDO_TRANSFER_COMPLETED = 0;

class PARLO_EXPORT CSdoTransferData
{
public:
    CSdoTransferData();

    // Back to the state of a new transfer: idle, no bytes, no abort.
    void reset();

    bool isWriteAccess() const { return writeParam != nullptr; }
    bool isFirstSegment() const { return transferredBytes == 0; }
    bool isIdle() const { return idle != 0; }
    CSDOServer* SDOServer() const;

    std::uint8_t* data = nullptr;
    std::uint32_t bufferSize = 0;
    CLocalObjDicEntry* entry = nullptr;
    CLocalObjDictionary* dictionary = nullptr;
    std::uint32_t abortCode = SDO_TRANSFER_COMPLETED;
    CObjDicWriteParam* writeParam = nullptr;
    std::uint32_t transferredBytes = 0;
    std::uint8_t idle = 1;
};

} // namespace Zub
