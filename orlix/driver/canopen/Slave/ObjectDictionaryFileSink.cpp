/*
 * Binds a file to entries of an object dictionary, so that bytes downloaded by a client are
 * written to disk. registerObjDicEntries sets up the entries and their write hooks; the name comes
 * from setFileName or, in mode 1, from a client through fileNameWritten. uploadWritten then writes
 * the data to the path that targetPath forms from the current name. Name and origin flag are
 * shared with the hooks, which is why the program's accessors take the dictionary's lock.
 */
#include "orlix/driver/canopen/Slave/ObjectDictionaryFileSink.h"

#include "orlix/common/Loggers.h"
#include "orlix/core/Environment.h"
#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "zub/ErrorCodes.h"

#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace Orx {

namespace {

constexpr unsigned char SUB_COUNT = 0;
constexpr unsigned char SUB_FILE_NAME = 1;
constexpr unsigned char SUB_DATA = 2;
constexpr unsigned int MODE_NAMED_BY_CLIENT = 1;

// A name a client may give: one file, no folder, nothing that climbs out.
bool isPlainFileName(const std::string& name)
{
    // "fw.bin" passes, while "../fw.bin", "sub/fw.bin" and an empty name fail.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool fileExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

CObjectDictionaryFileSink::CObjectDictionaryFileSink()
{
    // The array has one byte more than the longest name, so a zeroed buffer stays terminated even
    // with 128 characters in it.
    std::memset(m_fileName, 0, sizeof m_fileName);
}

CObjectDictionaryFileSink::CObjectDictionaryFileSink(const std::string& folder) : CObjectDictionaryFileSink()
{
    m_folder = folder;
}

int CObjectDictionaryFileSink::setFileName(const std::string& name)
{
    if (name.size() > MAX_FILE_NAME)
        return -ZUB_ERR_EOVERFLOW;
    // Before registration there is no dictionary to lock and no hook that could run at the same
    // time.
    std::optional<Zub::CObjDicAccessGuard> guard;
    if (m_dictionary != nullptr)
        guard.emplace(*m_dictionary);
    // Without clearing, "fw" written over "update.bin" would read "fwdate.bin".
    std::memset(m_fileName, 0, sizeof m_fileName);
    std::memcpy(m_fileName, name.data(), name.size());
    // Marks the name as the program's, so targetPath uses it without the folder.
    m_clientNamed = false;
    return 0;
}

std::string CObjectDictionaryFileSink::fileName() const
{
    std::optional<Zub::CObjDicAccessGuard> guard;
    if (m_dictionary != nullptr)
        guard.emplace(*m_dictionary);
    return std::string(m_fileName);
}

// Takes no guard itself; uploadWritten calls it with the dictionary's lock already held. With
// folder "/data", a client's "fw.bin" becomes "/data/fw.bin", while a program's "/tmp/fw.bin"
// stays as it is.
std::string CObjectDictionaryFileSink::targetPath() const
{
    const std::string name(m_fileName);
    return m_clientNamed ? m_folder + "/" + name : name;
}

int CObjectDictionaryFileSink::registerObjDicEntries(Zub::CLocalObjDictionary* dictionary, unsigned short index,
                                                     int mode)
{
    // From here on setFileName and fileName lock this dictionary, so it must stay alive while they
    // are used.
    m_dictionary = dictionary;
    const Zub::ObjDicEntryWriteCallback upload(this, &CObjectDictionaryFileSink::uploadWritten);
    // Any mode other than 1 takes this branch. The entry has no storage of its own; the bytes
    // reach the sink only through the hook's parameter.
    if (mode != MODE_NAMED_BY_CLIENT) {
        Zub::CLocalObjDicEntry* data = dictionary->addObjDicEntry(index, 0, nullptr, 0, Zub::CANOPEN_DOMAIN,
                                                                 Zub::ENDIAN_INSENSITIVE,
                                                                 Zub::OBJDIC_ACCESS_WRITE_ONLY,
                                                                 Zub::OBJDIC_PDO_MAPPING_NONE);
        data->setEntryWriteCallback(upload);
        return 0;
    }
    // A folder given to the constructor wins. Otherwise the environment must know its data path by
    // now, since a later change is not picked up.
    if (m_folder.empty())
        m_folder = CEnvironment::getInstance()->dataPath();
    dictionary->addConstObjDicEntry(index, SUB_COUNT, 2, Zub::CANOPEN_UNSIGNED8, Zub::ENDIAN_INSENSITIVE,
                                    Zub::OBJDIC_ACCESS_READ_ONLY);
    // The entry's storage is m_fileName itself, so a client reading it also sees a name set by the
    // program.
    Zub::CLocalObjDicEntry* name = dictionary->addObjDicEntry(
        index, SUB_FILE_NAME, m_fileName, sizeof m_fileName, Zub::CANOPEN_VISIBLE_STRING, Zub::ENDIAN_INSENSITIVE,
        Zub::OBJDIC_ACCESS_READ_WRITE, Zub::OBJDIC_PDO_MAPPING_NONE);
    name->setEntryWriteCallback(Zub::ObjDicEntryWriteCallback(this, &CObjectDictionaryFileSink::fileNameWritten));
    Zub::CLocalObjDicEntry* data = dictionary->addObjDicEntry(index, SUB_DATA, nullptr, 0, Zub::CANOPEN_DOMAIN,
                                                             Zub::ENDIAN_INSENSITIVE, Zub::OBJDIC_ACCESS_WRITE_ONLY,
                                                             Zub::OBJDIC_PDO_MAPPING_NONE);
    data->setEntryWriteCallback(upload);
    return 0;
}

// Checks a client's name before it touches the sink's state: a refusal sets an abort code and
// leaves this hook's name and flag as they were.
bool CObjectDictionaryFileSink::fileNameWritten(Zub::CLocalObjDicEntry*, Zub::CObjDicWriteParam& param)
{
    const auto* text = static_cast<const char*>(param.newData);
    // A short write arrives zero-filled to the entry's size.
    const std::size_t limit = param.transferredBytes != 0 ? param.transferredBytes : sizeof m_fileName;
    // The name ends at the first zero byte or at the limit. 129 bytes without a zero give a length
    // of 129, which the next check refuses.
    const std::string name(text, strnlen(text, limit));
    if (name.size() > MAX_FILE_NAME) {
        param.abortCode = Zub::SDO_ABORT_LENGTH_TOO_HIGH;
        return false;
    }
    // A client's name must not choose where the file goes.
    if (!isPlainFileName(name)) {
        LOG4CPLUS_WARN(cfgLogger(), "File name refused: " << name << " is no plain file name");
        param.abortCode = Zub::SDO_ABORT_VALUE_RANGE;
        return false;
    }
    std::memset(m_fileName, 0, sizeof m_fileName);
    std::memcpy(m_fileName, name.data(), name.size());
    m_clientNamed = true;
    return true;
}

bool CObjectDictionaryFileSink::uploadWritten(Zub::CLocalObjDicEntry*, Zub::CObjDicWriteParam& param)
{
    // An expedited download does not tell the hook its length: nothing to
    // write a file from.
    if (param.transferredBytes == 0 || m_fileName[0] == '\0') {
        param.abortCode = Zub::SDO_ABORT_GENERAL;
        return false;
    }
    const std::string path = targetPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        param.abortCode = Zub::SDO_ABORT_GENERAL;
        return false;
    }
    const bool written = std::fwrite(param.newData, 1, param.transferredBytes, file) == param.transferredBytes;
    // Closed whatever fwrite returned, and checked as well, because buffered bytes may fail only
    // when they are flushed here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || !fileExists(path)) {
        param.abortCode = Zub::SDO_ABORT_GENERAL;
        return false;
    }
    return true;
}

} // namespace Orx
