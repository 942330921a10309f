// Finds a file by name in an ordered list of folders; the first folder that
// holds an entry of that name wins (used to locate plug-in libraries).
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <memory>
#include <string>

namespace Orx {

class CFileSearcherPrivate;

class ORLIX_COMMON_EXPORT CFileSearcher
{
public:
    CFileSearcher();
    ~CFileSearcher();
    CFileSearcher(const CFileSearcher&) = delete;
    CFileSearcher& operator=(const CFileSearcher&) = delete;

    // Folders are searched in the order added; duplicates are kept.
    void addSearchPath(const std::string& folder);
    void clearSearchPaths();

    // Writes the path of the first existing folder/fileName (a file, folder,
    // link or any other entry) to *result, or "" when there is none. An empty
    // fileName matches the folder itself. Errors other than absence (such as
    // access denied) raise boost::filesystem::filesystem_error.
    void findFilePath(const std::string& fileName, std::string* result) const;

private:
    std::unique_ptr<CFileSearcherPrivate> d;
};

} // namespace Orx
