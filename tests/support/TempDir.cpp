/*
 * Creates a randomly named folder below the system's temporary path and resolves relative names
 * against it, until the destructor deletes the whole tree.
 */
#include "tests/support/TempDir.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace OrxTest {

CTempDir::CTempDir()
{
    fs::path dir = fs::temp_directory_path() / fs::unique_path("orlix-test-%%%%-%%%%-%%%%");
    fs::create_directories(dir);
    m_path = dir.string();
}

CTempDir::~CTempDir()
{
    // With an error code to fill, remove_all reports a failed deletion there instead of throwing
    // out of the destructor.
    boost::system::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string CTempDir::file(const std::string& relative) const
{
    return m_path + "/" + relative;
}

std::string CTempDir::write(const std::string& relative, const std::string& text) const
{
    fs::path full = fs::path(m_path) / relative;
    // An ofstream creates a missing file but not its missing folder, so the parents have to exist
    // before it opens.
    fs::create_directories(full.parent_path());
    std::ofstream out(full.string(), std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write test file " + full.string());
    return full.string();
}

std::string CTempDir::read(const std::string& fullPath)
{
    std::ifstream in(fullPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace OrxTest
