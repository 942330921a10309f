// Where a serializer keeps its parameter images: one image per kind
// (parameters, default parameters). Implemented by the file storage of the
// CANopen plug-in and by in-memory storages.
#pragma once

#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/parlo_export.h"

namespace Zub {

class PARLO_EXPORT ISerializedObjDicStorage
{
public:
    ISerializedObjDicStorage() = default;
    ISerializedObjDicStorage(const ISerializedObjDicStorage&) = delete;
    ISerializedObjDicStorage& operator=(const ISerializedObjDicStorage&) = delete;

    // Keeps a copy of the image under the kind. 0 or a negative code.
    virtual int storeParam(const char* image, unsigned int size, IObjDicSerializer::eParamTypeFlags kind) = 0;
    // Hands out the stored image in place (the storage keeps owning it) and
    // its size. -95 when the storage cannot do so.
    virtual int getParamBuffer(char*& image, unsigned int& size, IObjDicSerializer::eParamTypeFlags kind);
    // Copies the stored image into the caller's buffer of the given size.
    // -95 when the storage cannot do so.
    virtual int restoreParam(char* buffer, unsigned int size, IObjDicSerializer::eParamTypeFlags kind);
    virtual ~ISerializedObjDicStorage();
};

} // namespace Zub
