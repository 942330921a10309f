// Keeps a dictionary's storable entries as one binary parameter image,
// "OD_START", then one record per entry (key, size, data bytes, all
// little-endian, ascending keys), then "_OD_END_". The storage keeps two
// such images apart: the parameters and the default parameters.
//
// Stored images are outside input: an image is checked whole before any
// entry takes a value from it, so a refused image changes nothing.
#pragma once

#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/parlo_export.h"

#include <memory>
#include <vector>

namespace Zub {

class CLocalObjDicEntry;
class ISerializedObjDicStorage;

class PARLO_EXPORT CBinaryObjDicSerializer : public IObjDicSerializer
{
public:
    static constexpr const char* SIGNATURE_START = "OD_START";
    static constexpr const char* SIGNATURE_END = "_OD_END_";
    static constexpr unsigned int STORAGE_BYTES_SIGNATURE_START = 8;
    static constexpr unsigned int STORAGE_BYTES_SIGNATURE_END = 8;

    // Takes ownership of the storage (null: every operation answers -38).
    explicit CBinaryObjDicSerializer(ISerializedObjDicStorage* storage);
    ~CBinaryObjDicSerializer() override;

    // Stores the parameter image (kind 1), whatever kinds says.
    int storeParameters(int kinds) override;
    // Bit 2: the default image becomes the parameters (and the stored
    // parameter image); bit 1: the parameter image is restored, and when
    // there is none or it is refused, the current values are stored as
    // parameters (and as defaults when no default image is stored).
    int restoreParameters(int kinds) override;

protected:
    int serializeParameters(int kinds);
    // Fetches the image of one kind, checks it and restores its entries.
    // keptImage, when given, receives the image.
    int deserializeParameters(eParamTypeFlags kind, std::vector<char>* keptImage);
    int restoreDefaultParameters();
    // The image size for the entries the dictionary holds now.
    unsigned int parameterBufferSize() const;
    static unsigned int serializedDataSize(const CLocalObjDicEntry* entry);

private:
    int fetchImage(eParamTypeFlags kind, std::vector<char>& image);
    bool hasStoredImage(eParamTypeFlags kind);

    std::unique_ptr<ISerializedObjDicStorage> m_storage;
};

} // namespace Zub
