// Where a local node keeps its parameter images: "ObjDic.dat" (parameters)
// and "DefaultObjDic.dat" (default parameters) in a data folder, each the
// binary image unchanged. A store writes a new file beside the old one and
// renames it over, so a failed store leaves the previous image intact.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "parlo/objdic/SerializedObjDicStorage.h"

#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CObjDicFileSerializer : public Zub::ISerializedObjDicStorage
{
public:
    explicit CObjDicFileSerializer(const std::string& dataFolder);
    ~CObjDicFileSerializer() override;

    // 0, or -5 when the image could not be written completely.
    int storeParam(const char* image, unsigned int size, Zub::IObjDicSerializer::eParamTypeFlags kind) override;
    // Up to size bytes of the stored image; -2 when none is stored.
    int restoreParam(char* buffer, unsigned int size, Zub::IObjDicSerializer::eParamTypeFlags kind) override;

    // The file of a kind: parameters (1) or, for any other kind, the defaults.
    std::string fileName(Zub::IObjDicSerializer::eParamTypeFlags kind) const;

private:
    std::string m_dataFolder;
};

} // namespace Orx
