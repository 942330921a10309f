/*
 * Turns the storable entries of a local object dictionary into one byte image and back. An image
 * is a start signature, one record per entry (key, data size, data) and an end signature. Storing
 * computes the size, fills the image under the dictionary's guard and hands it to the storage for
 * each requested kind. Restoring fetches an image, checks signatures and records, and only then
 * writes the entries. Both directions rely on parameterBufferSize(), so an image is accepted only
 * while the storable entries still add up to its size.
 */
#include "parlo/objdic/BinaryObjDicSerializer.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/SerializedObjDicStorage.h"
#include "zub/Diag.h"
#include "zub/ErrorCodes.h"
#include "zub/Magnitude.h"

#include <log4cplus/loggingmacros.h>

#include <cstring>

namespace Zub {

namespace {

// Four bytes of key and four of data size, both little-endian.
constexpr unsigned int RECORD_HEADER_BYTES = 8;

void putLe32(char* place, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        place[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Starts at the highest byte. The cast to an unsigned byte keeps a negative char from spreading
// sign bits over the value.
std::uint32_t getLe32(const char* place)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(place[i]);
    return value;
}

void logReturnCode(const char* text, int code)
{
    LOG4CPLUS_ERROR_FMT(Diag::diagLogger(), "%s %d 0x%04x - %s", text, code, magnitude(code),
                        ErrorToString(code));
}

// One checked record of an image.
struct Record
{
    CLocalObjDicEntry* entry;
    // Points into the image, which must therefore stay alive and unchanged until the entries are
    // written.
    const char* data;
};

} // namespace

CBinaryObjDicSerializer::CBinaryObjDicSerializer(ISerializedObjDicStorage* storage)
    : m_storage(storage)
{
}

CBinaryObjDicSerializer::~CBinaryObjDicSerializer() = default;

// An entry with 2 data bytes takes 10 bytes in the image.
unsigned int CBinaryObjDicSerializer::serializedDataSize(const CLocalObjDicEntry* entry)
{
    return entry->dataSize() + RECORD_HEADER_BYTES;
}

unsigned int CBinaryObjDicSerializer::parameterBufferSize() const
{
    // Computed each time, so entries added after the first store are part of
    // every later image.
    std::uint64_t size = STORAGE_BYTES_SIGNATURE_START + STORAGE_BYTES_SIGNATURE_END;
    if (m_dictionary != nullptr) {
        // serializeParameters() and deserializeParameters() already hold this guard when they get
        // here, so one thread must be able to take it repeatedly.
        CObjDicAccessGuard guard(m_dictionary);
        for (const auto& item : m_dictionary->entries()) {
            if (item.second->isStorable())
                size += serializedDataSize(item.second.get());
        }
    }
    return static_cast<unsigned int>(size);
}

int CBinaryObjDicSerializer::storeParameters(int)
{
    return serializeParameters(PARAMETERS);
}

// Builds the image once and stores the same bytes for each kind asked for. Returns 0 or the first
// storage error.
int CBinaryObjDicSerializer::serializeParameters(int kinds)
{
    if (!m_storage) {
        LOG4CPLUS_ERROR(Diag::diagLogger(), "No param serializer registered");
        return -ZUB_ERR_ENOSYS;
    }
    if (m_dictionary == nullptr)
        return -ZUB_ERR_ENOSYS;
    // Held from sizing to storing, so that the size and the records describe the same set of
    // entries.
    CObjDicAccessGuard guard(m_dictionary);
    const unsigned int size = parameterBufferSize();
    std::vector<char> image(size, 0);
    std::memcpy(image.data(), SIGNATURE_START, STORAGE_BYTES_SIGNATURE_START);
    std::uint64_t position = STORAGE_BYTES_SIGNATURE_START;
    const std::uint64_t end = size - STORAGE_BYTES_SIGNATURE_END;
    for (const auto& item : m_dictionary->entries()) {
        CLocalObjDicEntry* entry = item.second.get();
        if (!entry->isStorable())
            continue;
        // Checked before writing, so a record can never reach into the space kept for the end
        // signature.
        const std::uint64_t needed = position + serializedDataSize(entry);
        if (needed > end) {
            LOG4CPLUS_ERROR_FMT(Diag::diagLogger(), "Size of storage %d buffer too small for data of size %lld",
                                static_cast<int>(size), static_cast<long long>(needed + STORAGE_BYTES_SIGNATURE_END));
            return -ZUB_ERR_ENOMEM;
        }
        char* record = image.data() + position;
        putLe32(record, objDicKeyValue(entry->objDicIndex()));
        putLe32(record + 4, entry->dataSize());
        storeEntryData(entry, record + RECORD_HEADER_BYTES);
        position = needed;
    }
    std::memcpy(image.data() + end, SIGNATURE_END, STORAGE_BYTES_SIGNATURE_END);

    int result = 0;
    // The parameters go first; when storing them fails, the defaults are not written.
    if (kinds & PARAMETERS) {
        result = m_storage->storeParam(image.data(), size, PARAMETERS);
        if (result != 0)
            return result;
    }
    if (kinds & DEFAULT_PARAMETERS)
        result = m_storage->storeParam(image.data(), size, DEFAULT_PARAMETERS);
    return result;
}

// Gets the image from the storage's own buffer, or, when that is not supported, has the storage
// fill one of the expected size. On any failure the image is left empty.
int CBinaryObjDicSerializer::fetchImage(eParamTypeFlags kind, std::vector<char>& image)
{
    const unsigned int expected = parameterBufferSize();
    char* stored = nullptr;
    unsigned int storedSize = expected;
    int result = m_storage->getParamBuffer(stored, storedSize, kind);
    if (result == -ZUB_ERR_ENOTSUP) {
        // Zero-filled, so a shorter stored image leaves no stale bytes.
        image.assign(expected, 0);
        storedSize = expected;
        result = m_storage->restoreParam(image.data(), expected, kind);
    } else if (result == 0) {
        // Success without a buffer counts as an empty image, leaving the size comparison below to
        // judge it.
        if (stored == nullptr)
            storedSize = 0;
        image.assign(stored, stored + storedSize);
    }
    if (result != 0) {
        if (result < 0)
            logReturnCode("restoreParamFromBuf returned error", result);
        image.clear();
        return result;
    }
    // The size must match exactly: one more storable entry of 4 bytes raises the expected size by
    // 12, and images stored earlier are then refused.
    if (storedSize != expected) {
        LOG4CPLUS_ERROR_FMT(Diag::diagLogger(), "BufSize %d != parameterBufferSize() %d",
                            static_cast<int>(storedSize), static_cast<int>(expected));
        image.clear();
        return -ZUB_ERR_EIO;
    }
    return 0;
}

int CBinaryObjDicSerializer::deserializeParameters(eParamTypeFlags kind, std::vector<char>* keptImage)
{
    if (!m_storage || m_dictionary == nullptr)
        return -ZUB_ERR_ENOSYS;
    CObjDicAccessGuard guard(m_dictionary);
    std::vector<char> image;
    int result = fetchImage(kind, image);
    if (result != 0)
        return result;

    const std::uint64_t size = image.size();
    // The length test comes first: it keeps the comparison inside the image and the subtraction
    // for the end offset from wrapping.
    if (size < STORAGE_BYTES_SIGNATURE_START + STORAGE_BYTES_SIGNATURE_END
        || std::memcmp(image.data(), SIGNATURE_START, STORAGE_BYTES_SIGNATURE_START) != 0) {
        LOG4CPLUS_ERROR(Diag::diagLogger(), "Wrong object dictionary start signature");
        return -ZUB_ERR_EILSEQ;
    }
    const std::uint64_t end = size - STORAGE_BYTES_SIGNATURE_END;
    if (std::memcmp(image.data() + end, SIGNATURE_END, STORAGE_BYTES_SIGNATURE_END) != 0) {
        LOG4CPLUS_ERROR(Diag::diagLogger(), "Wrong object dictionary end signature");
        return -ZUB_ERR_EILSEQ;
    }

    // Check every record first: a refused image changes no entry.
    std::vector<Record> records;
    std::uint64_t position = STORAGE_BYTES_SIGNATURE_START;
    while (position < end) {
        if (end - position < RECORD_HEADER_BYTES) {
            LOG4CPLUS_ERROR(Diag::diagLogger(), "Object dictionary image ends inside a record");
            return -ZUB_ERR_EIO;
        }
        const char* header = image.data() + position;
        const std::uint32_t key = getLe32(header);
        const std::uint32_t dataSize = getLe32(header + 4);
        // Index in the upper 16 bits, subindex in the lowest 8: key 10180001h is index 1018h,
        // subindex 1. Bits 8 to 15 must be zero, or the record is refused.
        const auto index = static_cast<unsigned short>(key >> 16);
        const auto subIndex = static_cast<unsigned char>(key & 0xFFu);
        CLocalObjDicEntry* entry = (key & 0xFF00u) == 0 ? m_dictionary->findObjDicEntry(index, subIndex) : nullptr;
        if (entry == nullptr || !entry->isStorable()) {
            LOG4CPLUS_ERROR_FMT(Diag::diagLogger(), "Object dictionary entry %x %x not found", index, subIndex);
            return -ZUB_ERR_EIO;
        }
        if (entry->dataSize() != dataSize) {
            LOG4CPLUS_ERROR_FMT(Diag::diagLogger(),
                                "Deserialized data size %d of  object dictionary entry %x %x does not match real size %d",
                                static_cast<int>(dataSize), index, subIndex, static_cast<int>(entry->dataSize()));
            return -ZUB_ERR_EIO;
        }
        // The header is known to fit by now, so the subtraction cannot wrap. With 12 bytes left,
        // at most 4 may be data.
        if (dataSize > end - position - RECORD_HEADER_BYTES) {
            LOG4CPLUS_ERROR(Diag::diagLogger(), "Object dictionary record runs into the end signature");
            return -ZUB_ERR_EIO;
        }
        records.push_back(Record{entry, header + RECORD_HEADER_BYTES});
        position += RECORD_HEADER_BYTES + dataSize;
    }

    for (const Record& record : records)
        restoreEntryData(record.entry, record.data);
    // Handed over only after the loop, since the records point into this image.
    if (keptImage != nullptr)
        *keptImage = std::move(image);
    return 0;
}

// Applies the default image to the entries, then stores those same bytes as the parameters, so a
// later parameter restore yields the defaults. If applying fails, nothing is stored.
int CBinaryObjDicSerializer::restoreDefaultParameters()
{
    if (!m_storage) {
        LOG4CPLUS_ERROR(Diag::diagLogger(), "No param serializer registered");
        return -ZUB_ERR_ENOSYS;
    }
    std::vector<char> image;
    int result = deserializeParameters(DEFAULT_PARAMETERS, &image);
    if (result == 0)
        result = m_storage->storeParam(image.data(), static_cast<unsigned int>(image.size()), PARAMETERS);
    return result;
}

bool CBinaryObjDicSerializer::hasStoredImage(eParamTypeFlags kind)
{
    // Any image the storage holds counts, usable or not: it is not ours to drop.
    char* stored = nullptr;
    unsigned int size = parameterBufferSize();
    int result = m_storage->getParamBuffer(stored, size, kind);
    if (result == -ZUB_ERR_ENOTSUP) {
        std::vector<char> image(size, 0);
        result = m_storage->restoreParam(image.data(), size, kind);
    }
    return result == 0;
}

// Defaults are handled first, so with both flags set the parameter image read afterwards is the
// one just written from the defaults. A negative result there ends the call before the parameters
// are touched.
int CBinaryObjDicSerializer::restoreParameters(int kinds)
{
    if (!m_storage) {
        LOG4CPLUS_WARN(Diag::diagLogger(), "No param serializer registered");
        return -ZUB_ERR_ENOSYS;
    }
    if (kinds & DEFAULT_PARAMETERS) {
        const int result = restoreDefaultParameters();
        if (result < 0) {
            logReturnCode("Return code ", result);
            return Diag::stdErrPrintfError(result);
        }
    }
    if (!(kinds & PARAMETERS))
        return 0;
    if (deserializeParameters(PARAMETERS, nullptr) == 0)
        return 0;
    // No usable parameter image: the current values become the parameters.
    // Stored defaults stay; the first start writes them too.
    CObjDicAccessGuard guard(m_dictionary);
    // An existing default image limits the write to the parameters; otherwise the current values
    // are stored as both kinds.
    const int kindsToStore = hasStoredImage(DEFAULT_PARAMETERS) ? PARAMETERS : ALL_PARAMETERS;
    return serializeParameters(kindsToStore);
}

} // namespace Zub
