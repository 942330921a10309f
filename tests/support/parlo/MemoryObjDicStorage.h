// A parameter storage that keeps the two images of a local node in memory,
// for tests and fuzzing. It can hand images out in place (getParamBuffer) or
// only copy them (restoreParam), as the file storage does.
#pragma once

#include "parlo/objdic/SerializedObjDicStorage.h"

#include <map>
#include <mutex>
#include <vector>

namespace ParloTest {

// Keeps at most one image per kind in a map, next to a count of store attempts and a result the
// test can force. storeParam and setImage fill the map; getParamBuffer lends out the stored bytes,
// restoreParam copies them into the caller's buffer, and image() gives the test a copy of its own.
// One mutex guards the images and the counts.
class CMemoryObjDicStorage : public Zub::ISerializedObjDicStorage
{
public:
    using Kind = Zub::IObjDicSerializer::eParamTypeFlags;

    explicit CMemoryObjDicStorage(bool inPlace = true) : m_inPlace(inPlace) {}

    int storeParam(const char* image, unsigned int size, Kind kind) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before the forced result is looked at, so refused attempts count too; a refused
        // store leaves the earlier image as it was.
        ++m_storeCount[kind];
        if (m_storeResult != 0)
            return m_storeResult;
        m_images[kind].assign(image, image + size);
        return 0;
    }

    int getParamBuffer(char*& image, unsigned int& size, Kind kind) override
    {
        if (!m_inPlace)
            return Zub::ISerializedObjDicStorage::getParamBuffer(image, size, kind);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_images.find(kind);
        if (it == m_images.end())
            return -2;
        // The pointer leads into the stored vector and outlives the lock: a later storeParam or
        // setImage of the same kind can move or overwrite those bytes.
        image = it->second.data();
        size = static_cast<unsigned int>(it->second.size());
        return 0;
    }

    // Copies up to size bytes, like the file storage.
    int restoreParam(char* buffer, unsigned int size, Kind kind) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_images.find(kind);
        if (it == m_images.end())
            return -2;
        // A 10-byte image read into a 4-byte buffer gives its first 4 bytes; a 4-byte image leaves
        // the last 6 of a 10-byte buffer untouched. Both return 0.
        const std::size_t count = std::min<std::size_t>(size, it->second.size());
        std::copy(it->second.begin(), it->second.begin() + count, buffer);
        return 0;
    }

    void setImage(Kind kind, std::vector<char> image)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_images[kind] = std::move(image);
    }
    bool hasImage(Kind kind) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_images.count(kind) != 0;
    }
    std::vector<char> image(Kind kind) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_images.find(kind);
        // Empty stands for no image as well as for an image without bytes; hasImage tells the two
        // apart.
        return it != m_images.end() ? it->second : std::vector<char>();
    }
    int storeCount(Kind kind) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_storeCount.find(kind);
        return it != m_storeCount.end() ? it->second : 0;
    }
    void setStoreResult(int result) { m_storeResult = result; }

private:
    mutable std::mutex m_mutex;
    bool m_inPlace;
    int m_storeResult = 0;
    std::map<Kind, std::vector<char>> m_images;
    std::map<Kind, int> m_storeCount;
};

} // namespace ParloTest
