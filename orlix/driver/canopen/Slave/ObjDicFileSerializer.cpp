/*
 * Keeps parameter images as plain files, one name for the parameters and another for the defaults.
 * Storing and restoring both take their path from fileName, so a stored image is found again under
 * the same kind. Failures come back as negative error codes.
 */
#include "orlix/driver/canopen/Slave/ObjDicFileSerializer.h"

#include "orlix/common/Loggers.h"
#include "zub/ErrorCodes.h"

#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace Orx {

namespace {

struct CFileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CFileCloser>;

// Writes the bytes and closes the file; false when any step failed.
bool writeFile(const std::string& path, const char* data, unsigned int size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // An empty image is valid and leaves an empty file; with an element size of 1, fwrite's result
    // counts bytes.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    const bool flushed = std::fflush(file) == 0;
    // fclose stands first in the condition so that the file is closed even after a failed write or
    // flush.
    return std::fclose(file) == 0 && written && flushed;
}

} // namespace

CObjDicFileSerializer::CObjDicFileSerializer(const std::string& dataFolder) : m_dataFolder(dataFolder)
{
}

CObjDicFileSerializer::~CObjDicFileSerializer() = default;

std::string CObjDicFileSerializer::fileName(Zub::IObjDicSerializer::eParamTypeFlags kind) const
{
    return m_dataFolder + (kind == Zub::IObjDicSerializer::PARAMETERS ? "/ObjDic.dat" : "/DefaultObjDic.dat");
}

int CObjDicFileSerializer::storeParam(const char* image, unsigned int size,
                                      Zub::IObjDicSerializer::eParamTypeFlags kind)
{
    const std::string target = fileName(kind);
    LOG4CPLUS_INFO(orxDeviceLogger(), "Storing param of size " << size);
    // Truncating the old file first would lose it when the write fails.
    const std::string temporary = target + ".new";
    // The temporary file lies beside the target, so the rename stays within one folder and
    // replaces the old image in one step.
    if (!writeFile(temporary, image, size) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        // Clears away a partly written file; when none could be created, this call merely fails.
        std::remove(temporary.c_str());
        LOG4CPLUS_ERROR(orxDeviceLogger(), "Parameter image could not be stored in " << target);
        return -ZUB_ERR_EIO;
    }
    return 0;
}

int CObjDicFileSerializer::restoreParam(char* buffer, unsigned int size,
                                        Zub::IObjDicSerializer::eParamTypeFlags kind)
{
    const std::string source = fileName(kind);
    struct stat status;
    if (::stat(source.c_str(), &status) != 0)
        return -ZUB_ERR_ENOENT;
    // A file that exists but cannot be opened gives the same code as a missing one.
    FilePtr file(std::fopen(source.c_str(), "rb"));
    if (!file)
        return -ZUB_ERR_ENOENT;
    // A shorter file leaves the rest of the buffer; the image check refuses it.
    if (size != 0)
        std::fread(buffer, 1, size, file.get());
    return 0;
}

} // namespace Orx
