#include "orlix/common/FileSearcher.h"

#include "orlix/common/Exceptions.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <vector>

namespace Orx {

class CFileSearcherPrivate
{
public:
    std::vector<std::string> folders;
};

CFileSearcher::CFileSearcher()
    : d(new CFileSearcherPrivate())
{
}

CFileSearcher::~CFileSearcher() = default;

void CFileSearcher::addSearchPath(const std::string& folder)
{
    d->folders.push_back(folder);
}

void CFileSearcher::clearSearchPaths()
{
    d->folders.clear();
}

void CFileSearcher::findFilePath(const std::string& fileName, std::string* result) const
{
    CNullPointerException::throwIfNull(result, "CFileSearcher::findFilePath: result is null");
    result->clear();
    for (const std::string& folder : d->folders)
    {
        boost::filesystem::path candidate(folder);
        // operator/ inserts a separator only where the folder lacks one.
        if (!fileName.empty())
            candidate /= fileName;
        // Throws for anything but absence, e.g. a folder we may not enter.
        const boost::filesystem::file_status status = boost::filesystem::status(candidate);
        if (boost::filesystem::exists(status))
        {
            *result = candidate.make_preferred().string();
            return;
        }
    }
}

} // namespace Orx
