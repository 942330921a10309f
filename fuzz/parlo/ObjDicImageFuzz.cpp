// Fuzz target: stored parameter images into the restore of a local
// dictionary through an in-memory storage. A refused image must leave every
// entry and the stored default image as they were; an accepted one must
// store and restore again.
//
// Input: byte 0 selects the storage (bit 0: copies instead of handing out in
// place) and the image kind (bit 1: default image); the rest is the image.
#include "fuzz/parlo/FuzzTargets.h"

#include "parlo/objdic/BinaryObjDicSerializer.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "tests/support/parlo/MemoryObjDicStorage.h"

#include <cstring>
#include <vector>

namespace {

using Zub::IObjDicSerializer;

// Counts what the serializer hands to the owner of an entry.
class CCountingOwner : public Zub::IRemotelyAccessible
{
public:
    void registerObjDicEntries(Zub::CLocalObjDictionary&) override {}
    void restoreData(Zub::CLocalObjDicEntry* entry, const void* source) override
    {
        ++restores;
        Zub::IRemotelyAccessible::restoreData(entry, source);
    }
    int restores = 0;
};

class CFuzzSerializer : public Zub::CBinaryObjDicSerializer
{
public:
    using Zub::CBinaryObjDicSerializer::CBinaryObjDicSerializer;
    using Zub::CBinaryObjDicSerializer::deserializeParameters;
    using Zub::CBinaryObjDicSerializer::serializeParameters;
};

struct Values
{
    std::uint8_t u8 = 0x11;
    std::int16_t i16 = -1234;
    std::uint32_t u32 = 0xDEADBEEF;
    std::uint64_t u64 = 0x0102030405060708ull;
    char text[9] = "abcdefgh";
    std::uint32_t served = 77;
    std::uint32_t readOnly = 5;
};

std::vector<std::uint8_t> snapshot(const Zub::CLocalObjDictionary& dictionary)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& item : dictionary.entries()) {
        std::vector<std::uint8_t> value(item.second->dataSize());
        item.second->storeData(value.data());
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    return bytes;
}

} // namespace

bool ParloFuzz::objDicImage(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return true;
    const bool copying = (data[0] & 1) != 0;
    const auto kind = (data[0] & 2) ? IObjDicSerializer::DEFAULT_PARAMETERS : IObjDicSerializer::PARAMETERS;
    const std::vector<char> image(data + 1, data + size);

    Values values;
    CCountingOwner owner;
    Zub::CLocalObjDictionary dictionary(nullptr);
    dictionary.addObjDicEntry(0x2000, 0, &values.u8, 1, Zub::CANOPEN_UNSIGNED8, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_BOTH);
    dictionary.addObjDicEntry(0x2001, 1, &values.i16, 2, Zub::CANOPEN_INTEGER16, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_WRITE_ONLY, Zub::OBJDIC_PDO_MAPPING_NONE);
    dictionary.addObjDicEntry(0x2001, 2, &values.u32, 4, Zub::CANOPEN_UNSIGNED32, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
    dictionary.addObjDicEntry(0x2002, 0, &values.u64, 8, Zub::CANOPEN_UNSIGNED64, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
    dictionary.addObjDicEntry(0x2003, 0, values.text, 8, Zub::CANOPEN_VISIBLE_STRING, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
    dictionary.addObjDicEntry(0x2004, 0, &values.served, 4, Zub::CANOPEN_UNSIGNED32, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE, &owner);
    dictionary.addObjDicEntry(0x2005, 0, &values.readOnly, 4, Zub::CANOPEN_UNSIGNED32, Zub::ENDIAN_CANOPEN,
                              Zub::OBJDIC_ACCESS_READ_ONLY, Zub::OBJDIC_PDO_MAPPING_NONE);
    dictionary.addConstObjDicEntry(0x2006, 0, 0x12345678, Zub::CANOPEN_UNSIGNED32, Zub::ENDIAN_CANOPEN,
                                   Zub::OBJDIC_ACCESS_READ_ONLY);
    auto* storage = new ParloTest::CMemoryObjDicStorage(!copying);
    auto* serializer = new CFuzzSerializer(storage);
    dictionary.setObjDicSerializer(serializer);

    const std::vector<std::uint8_t> before = snapshot(dictionary);
    storage->setImage(kind, image);
    const int result = serializer->deserializeParameters(kind, nullptr);
    if (result != 0) {
        // Refused: nothing changed, no owner was handed data.
        if (snapshot(dictionary) != before || owner.restores != 0 || storage->image(kind) != image)
            return false;
        if (values.readOnly != 5)
            return false;
    } else {
        // Accepted: the values must store and restore as they are.
        if (serializer->serializeParameters(IObjDicSerializer::PARAMETERS) != 0)
            return false;
        const std::vector<std::uint8_t> accepted = snapshot(dictionary);
        if (serializer->deserializeParameters(IObjDicSerializer::PARAMETERS, nullptr) != 0)
            return false;
        if (snapshot(dictionary) != accepted)
            return false;
    }

    // The restore of a node's reset never drops a stored default image.
    storage->setImage(kind, image);
    const bool hadDefaults = storage->hasImage(IObjDicSerializer::DEFAULT_PARAMETERS);
    const std::vector<char> defaults = storage->image(IObjDicSerializer::DEFAULT_PARAMETERS);
    dictionary.restoreParameters();
    if (hadDefaults && storage->image(IObjDicSerializer::DEFAULT_PARAMETERS) != defaults)
        return false;
    dictionary.restoreDefaultParameters();
    if (hadDefaults && storage->image(IObjDicSerializer::DEFAULT_PARAMETERS) != defaults)
        return false;
    return values.readOnly == 5;
}

#ifdef ORLIX_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!ParloFuzz::objDicImage(data, size))
        __builtin_trap();
    return 0;
}
#endif
