// A small random-access store in an existing file: fixed-length records at
// byte offsets. Internal to the base library (the hour meter keeps its count
// in one).
#pragma once

#include <memory>
#include <string>

namespace Zub {

class CFileStoragePrivate;

class CFileStorage
{
public:
    static constexpr int NO_SUCH_FILE = -2;
    static constexpr int IO_ERROR = -5;
    static constexpr int INVALID_ARGUMENT = -22;

    // size: number of bytes that format() clears. Nothing is opened yet.
    explicit CFileStorage(int size);
    virtual ~CFileStorage();
    CFileStorage(const CFileStorage&) = delete;
    CFileStorage& operator=(const CFileStorage&) = delete;

    // Opens an existing file for reading and writing, unchanged and without
    // creating it. 0; -2 when the path does not exist; -5 when it cannot be
    // opened or a file is already open (that one stays open and usable).
    int open(const std::string& path);
    void close();
    bool isOpen() const;

    // Writes size zero bytes from offset 0. 0, or -5 when no file is open or
    // the write fails.
    int format();

    // 0 when all length bytes were read; -5 when no file is open or fewer
    // bytes could be read (the destination then holds no valid record);
    // -22 for a null destination or a negative length or offset.
    int read(void* destination, int length, int offset);
    // 0 when all bytes reached the file; -5 when no file is open or the write
    // fails; -22 for a null source or a negative length or offset.
    int write(const void* source, int length, int offset);

private:
    std::unique_ptr<CFileStoragePrivate> d;
};

} // namespace Zub
