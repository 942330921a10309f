// Writes the writable entries of a dictionary as numbers into an INI file,
// "ObjDic.ini" (parameters) or "DefaultObjDic.ini" in a folder, one key
// "<index>sub<sub>" per entry in the section "ObjectDictionary". It has no
// reader: restoring changes nothing.
#pragma once

#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/parlo_export.h"

#include <string>

namespace Zub {

class PARLO_EXPORT CIniFileObjDicSerializer : public IObjDicSerializer
{
public:
    explicit CIniFileObjDicSerializer(const std::string& folder);

    int storeParameters(int kinds) override;
    // Reads nothing; 0.
    int restoreParameters(int kinds) override;

private:
    std::string m_folder;
};

} // namespace Zub
