// The TRACE records that a C API library writes on the diagnostics logger
// when it is loaded and unloaded. One static object per library, defined in
// the library's own source, writes them.
#pragma once

namespace Orx {
namespace CApi {

class CLoadRecords
{
public:
    // exportedName names a function that only this library exports; it
    // tells a library that came in with the process ("DLL_PROCESS_ATTACH
    // (static load)") from one loaded later ("DLL_PROCESS_ATTACH (dynamic
    // load)"). The object must have static storage in the library itself.
    // The records carry file and line.
    CLoadRecords(const char* exportedName, const char* file, int line) noexcept;
    // "DLL_PROCESS_DETACH".
    ~CLoadRecords();
    CLoadRecords(const CLoadRecords&) = delete;
    CLoadRecords& operator=(const CLoadRecords&) = delete;

private:
    const char* m_file;
    int m_line;
};

} // namespace CApi
} // namespace Orx
