#include "zub/FileStorage.h"

#include <fstream>
#include <vector>

#include <boost/filesystem.hpp>

namespace Zub {

class CFileStoragePrivate
{
public:
    std::fstream stream;
    int size = 0;

    // 0 when an access of length bytes at offset may go ahead, else its error.
    // A short read before leaves eof/fail set; every access starts clean.
    int prepare(const void* buffer, int length, int offset)
    {
        if (!stream.is_open())
            return CFileStorage::IO_ERROR;
        if (buffer == nullptr || length < 0 || offset < 0)
            return CFileStorage::INVALID_ARGUMENT;
        stream.clear();
        return 0;
    }
};

CFileStorage::CFileStorage(int size)
    : d(new CFileStoragePrivate)
{
    d->size = size;
}

CFileStorage::~CFileStorage()
{
    close();
}

int CFileStorage::open(const std::string& path)
{
    boost::system::error_code ec;
    if (!boost::filesystem::exists(boost::filesystem::status(path, ec)))
        return CFileStorage::NO_SUCH_FILE;
    if (d->stream.is_open())
        return CFileStorage::IO_ERROR;
    d->stream.clear();
    // in|out without trunc: the file must exist and keeps its contents.
    d->stream.open(path, std::ios::in | std::ios::out | std::ios::binary);
    return d->stream.is_open() ? 0 : CFileStorage::IO_ERROR;
}

void CFileStorage::close()
{
    if (d->stream.is_open())
        d->stream.close();
}

bool CFileStorage::isOpen() const
{
    return d->stream.is_open();
}

int CFileStorage::format()
{
    if (!d->stream.is_open())
        return CFileStorage::IO_ERROR;
    if (d->size <= 0)
        return 0;
    const std::vector<char> zeros(static_cast<size_t>(d->size), '\0');
    return write(zeros.data(), d->size, 0);
}

int CFileStorage::read(void* destination, int length, int offset)
{
    if (const int error = d->prepare(destination, length, offset))
        return error;
    d->stream.seekg(offset, std::ios::beg);
    d->stream.read(static_cast<char*>(destination), length);
    if (d->stream.fail() || d->stream.gcount() != length) {
        d->stream.clear();
        return CFileStorage::IO_ERROR;
    }
    return 0;
}

int CFileStorage::write(const void* source, int length, int offset)
{
    if (const int error = d->prepare(source, length, offset))
        return error;
    d->stream.seekp(offset, std::ios::beg);
    d->stream.write(static_cast<const char*>(source), length);
    // Flush so that a record survives a crash of the process.
    d->stream.flush();
    if (!d->stream.good()) {
        d->stream.clear();
        return CFileStorage::IO_ERROR;
    }
    return 0;
}

} // namespace Zub
