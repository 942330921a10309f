#include "orlix/c_api/support/ProcessLogging.h"

#include "zub/Diag.h"
#include "zub/SpecialFolder.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

namespace Orx {
namespace CApi {

namespace {

// log4cplus, given a file it cannot read, complains on stderr and leaves the
// process with no configuration at all, so every later record would be lost;
// such a file counts as missing.
bool isReadableFile(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return std::ifstream(path).good();
}

void setUpFromPropertyFile()
{
    const std::string file = diagnosticsPropertyFile();
    try {
        Zub::Diag::init(isReadableFile(file) ? file : std::string());
    } catch (const std::runtime_error& e) {
        // The built-in configuration is in force again; the call goes on.
        try {
            log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("DiagLogger"));
            LOG4CPLUS_ERROR(logger, e.what());
        } catch (...) {
        }
    }
}

} // namespace

std::string diagnosticsPropertyFile()
{
    const std::string documents = Zub::GetSpecialFolder(Zub::SPECIAL_FOLDER_COMMON_DOCUMENTS);
    if (documents.empty())
        return std::string();
    return documents + "/Orlix/diaglogger.properties";
}

void setUpProcessLogging()
{
    // Each C API library has its own copy of this code; the flag that says
    // whether any of them set up already is the base library's.
    Zub::Diag::initOnce(&setUpFromPropertyFile);
}

} // namespace CApi
} // namespace Orx
