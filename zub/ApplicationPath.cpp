#include "zub/ApplicationPath.h"

#include <unistd.h>

#include <new>
#include <vector>

namespace Zub {

namespace {

std::string executablePath()
{
    try {
        // readlink does not say whether it truncated, so grow the buffer
        // until the answer no longer fills it.
        std::vector<char> buffer(260);
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n <= 0)
                return std::string();
            if (static_cast<size_t>(n) < buffer.size()) {
                std::string path(buffer.data(), static_cast<size_t>(n));
                return path.front() == '/' ? path : std::string();
            }
            buffer.resize(buffer.size() * 2);
        }
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

} // namespace

std::string getApplicationFilePath()
{
    return executablePath();
}

std::string getApplicationDirPath()
{
    const std::string path = executablePath();
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash);
}

} // namespace Zub
