// A fresh temporary folder for one test, removed with everything in it when
// the object goes out of scope.
#pragma once

#include <string>

namespace OrxTest {

class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;
    // Writes text to path() + "/" + relative, creating folders on the way;
    // returns the full path.
    std::string write(const std::string& relative, const std::string& text) const;
    // Reads a whole file (empty when it cannot be read).
    static std::string read(const std::string& fullPath);

private:
    std::string m_path;
};

} // namespace OrxTest
