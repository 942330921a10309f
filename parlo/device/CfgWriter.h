// Writer of configuration entries into a remote node; it writes an entry only
// when the node holds another value. The remote device implements it.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CRemoteObjDicEntry;

class PARLO_EXPORT ICfgWriter
{
public:
    virtual ~ICfgWriter() = default;
    // 0 or a negative SDK code; sets changed when the node's value was replaced.
    virtual int writeCfgEntryToDevice(CRemoteObjDicEntry& entry, bool& changed, bool byteOrder) = 0;
};

// An object whose configuration can be written into its node.
class PARLO_EXPORT IConfigurable
{
public:
    virtual ~IConfigurable() = default;
    virtual int writeCfgToDev(ICfgWriter* writer, bool& changed) = 0;
};

} // namespace Zub
