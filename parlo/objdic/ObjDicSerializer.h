// Storage of a local dictionary's storable entries. The dictionary owns its
// serializer and calls it for the store (1010h) and restore (1011h) commands
// and at every application reset of its node.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CLocalObjDicEntry;
class CLocalObjDictionary;

class PARLO_EXPORT IObjDicSerializer
{
public:
    enum eParamTypeFlags {
        PARAMETERS = 1,
        DEFAULT_PARAMETERS = 2,
        ALL_PARAMETERS = 3,
    };

    IObjDicSerializer() = default;
    IObjDicSerializer(const IObjDicSerializer&) = delete;
    IObjDicSerializer& operator=(const IObjDicSerializer&) = delete;
    virtual ~IObjDicSerializer();

    // 0 or a negative SDK code; kinds are eParamTypeFlags bits.
    virtual int storeParameters(int kinds) = 0;
    virtual int restoreParameters(int kinds) = 0;

    void setObjectDictionary(CLocalObjDictionary* dictionary) { m_dictionary = dictionary; }
    CLocalObjDictionary* objectDictionary() const { return m_dictionary; }

protected:
    // The entry's value in its stored form, through the object that owns the
    // entry when there is one.
    static void storeEntryData(CLocalObjDicEntry* entry, void* destination);
    static void restoreEntryData(CLocalObjDicEntry* entry, const void* source);

    CLocalObjDictionary* m_dictionary = nullptr;
};

} // namespace Zub
