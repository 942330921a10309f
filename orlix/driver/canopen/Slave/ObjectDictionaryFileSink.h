// Turns a download into a DOMAIN entry of a local node's dictionary into a
// file: the downloaded bytes become the file the sink names.
//
// Mode 0 gives one write-only DOMAIN entry; the program names the file with
// setFileName. Mode 1 adds the entry count (sub 0, 2), the file name as a
// VISIBLE_STRING (sub 1) and the DOMAIN (sub 2): a client may then name the
// file, but only by a plain file name, which lands in the sink's folder
// (by default the environment's data path when the entries are registered).
//
// Hooks run in the thread that completes the write, under the dictionary's
// lock; the sink must outlive the entries bound to it.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstddef>
#include <string>

namespace Zub {
class CLocalObjDicEntry;
class CLocalObjDictionary;
struct CObjDicWriteParam;
} // namespace Zub

namespace Orx {

class ORLIX_CANOPEN_EXPORT CObjectDictionaryFileSink
{
public:
    static constexpr std::size_t MAX_FILE_NAME = 128;

    CObjectDictionaryFileSink();
    // Client-named files of mode 1 go into folder.
    explicit CObjectDictionaryFileSink(const std::string& folder);
    CObjectDictionaryFileSink(const CObjectDictionaryFileSink&) = delete;
    CObjectDictionaryFileSink& operator=(const CObjectDictionaryFileSink&) = delete;

    // The program names the target file (any path); -37 above 128 characters.
    int setFileName(const std::string& name);
    std::string fileName() const;
    const std::string& folder() const { return m_folder; }

    // Adds the entries of the mode at index; always 0.
    int registerObjDicEntries(Zub::CLocalObjDictionary* dictionary, unsigned short index, int mode);

    // The file an upload goes to: the program's name as given, a client's
    // name inside the folder.
    std::string targetPath() const;

private:
    bool fileNameWritten(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param);
    bool uploadWritten(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param);

    char m_fileName[MAX_FILE_NAME + 1];
    std::string m_folder;
    bool m_clientNamed = false;
    Zub::CLocalObjDictionary* m_dictionary = nullptr;
};

} // namespace Orx
