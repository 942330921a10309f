/*
 * Maps a numeric folder id to a path taken from the XDG environment variables, from $HOME or from
 * Qt's standard paths. GetSpecialFolder picks one helper per id and trims trailing separators from
 * its result. A candidate that does not start with '/' is dropped, and an empty result means that
 * no folder was found. The environment is read anew on each call; nothing is cached here.
 */
#include "zub/SpecialFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>

namespace Zub {

namespace {

std::string envValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string withoutTrailingSeparators(std::string path)
{
    // Stops at one character, so that the root folder "/" stays "/" instead of becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The user's home folder, or "" when $HOME is missing or relative: folders
// below it would then depend on the working directory (or, in Qt's fallback,
// lie below the root folder).
std::string homeFolder()
{
    const std::string home = envValue("HOME");
    return isAbsolute(home) ? home : std::string();
}

std::string commonAppData()
{
    const std::string dirs = envValue("XDG_DATA_DIRS");
    std::string::size_type begin = 0;
    // The first absolute entry wins: "data::/opt/share" skips "data" and the empty entry and gives
    // "/opt/share".
    while (begin <= dirs.size()) {
        std::string::size_type end = dirs.find(':', begin);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string entry = dirs.substr(begin, end - begin);
        if (isAbsolute(entry))
            return entry;
        begin = end + 1;
    }
    return "/usr/local/share";
}

std::string appData()
{
    const std::string configHome = envValue("XDG_CONFIG_HOME");
    if (isAbsolute(configHome))
        return configHome;
    std::string home = withoutTrailingSeparators(homeFolder());
    if (home.empty())
        return std::string();
    // Cleared so that a home of "/" gives "/.config", not "//.config".
    if (home == "/")
        home.clear();
    return home + "/.config";
}

std::string documents()
{
    if (homeFolder().empty())
        return std::string();
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const std::string path = QDir::cleanPath(location).toStdString();
    return isAbsolute(path) ? path : std::string();
}

} // namespace

std::string GetSpecialFolder(int folderId)
{
    switch (folderId) {
    case SPECIAL_FOLDER_APPDATA:
        return withoutTrailingSeparators(appData());
    case SPECIAL_FOLDER_COMMON_APPDATA:
        return withoutTrailingSeparators(commonAppData());
    case SPECIAL_FOLDER_COMMON_DOCUMENTS:
        return withoutTrailingSeparators(documents());
    default:
        return std::string();
    }
}

} // namespace Zub
