// Object-dictionary access of a device: an additional base of device classes
// that own an object dictionary. Failures are reported as exceptions; the
// returned byte counts are informational.
#pragma once

#include "orlix/core/orlix_core_export.h"

namespace Orx {

class CCommunicationStateRequest;

class ORLIX_CORE_EXPORT IObjectDictionaryInterface
{
public:
    IObjectDictionaryInterface() = default;
    IObjectDictionaryInterface(const IObjectDictionaryInterface&) = default;
    IObjectDictionaryInterface(IObjectDictionaryInterface&&) = default;
    IObjectDictionaryInterface& operator=(const IObjectDictionaryInterface&) = default;
    IObjectDictionaryInterface& operator=(IObjectDictionaryInterface&&) = default;

    // adjustEndian selects the byte-order handling of the transfer.
    virtual unsigned int readObjDicEntry(void* data, unsigned int bufSize, unsigned short index,
                                         unsigned char subIndex, bool adjustEndian) = 0;
    virtual unsigned int writeObjDicEntry(const void* data, unsigned int bufSize,
                                          unsigned short index, unsigned char subIndex,
                                          bool adjustEndian) = 0;
    virtual void setCommState(const CCommunicationStateRequest& request) = 0;

    // CiA 301 store-parameters command: "save" to 1010h sub-index 1.
    void storeParameters();

protected:
    // Never owned or deleted through this type.
    ~IObjectDictionaryInterface() = default;
};

} // namespace Orx
