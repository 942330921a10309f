#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/objdic/SerializedObjDicStorage.h"

namespace Zub {

IObjDicSerializer::~IObjDicSerializer() = default;

int ISerializedObjDicStorage::getParamBuffer(char*&, unsigned int&, IObjDicSerializer::eParamTypeFlags)
{
    return -95;
}

int ISerializedObjDicStorage::restoreParam(char*, unsigned int, IObjDicSerializer::eParamTypeFlags)
{
    return -95;
}

ISerializedObjDicStorage::~ISerializedObjDicStorage() = default;

} // namespace Zub
