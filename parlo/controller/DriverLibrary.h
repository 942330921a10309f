// Run-time binding of a vendor CAN driver library: loaded by its plain file
// name from the driver folder, its functions resolved by exact name, shared
// by every controller of one driver class through a reference count.
#pragma once

#include "parlo/parlo_export.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Zub {

class CDriverLibraryPrivate;

class PARLO_EXPORT CDriverLibrary
{
public:
    // The names must outlive the binding (string literals).
    CDriverLibrary(const char* fileName, const char* const* functionNames, std::size_t functionCount);
    ~CDriverLibrary();

    CDriverLibrary(const CDriverLibrary&) = delete;
    CDriverLibrary& operator=(const CDriverLibrary&) = delete;

    enum eLoadResult { LOADED = 0, NOT_FOUND = 1, FUNCTION_MISSING = 2 };
    // Takes a reference; the first one loads the library and resolves every
    // function. A name with a path separator or ".." is refused (NOT_FOUND)
    // and nothing is loaded.
    eLoadResult acquire();
    // Drops a reference; true when this unloaded the library (or no
    // reference was held).
    bool release();

    bool isLoaded() const;
    bool hasAllFunctions() const;
    // The resolved function of that position, null when missing or unloaded.
    void* function(std::size_t index) const;
    int referenceCount() const;

    // The folder the drivers load from: the folder of libparlo.so unless the
    // process set another one; "" restores the default.
    static void setDriverFolder(const std::string& folder);
    static std::string driverFolder();

private:
    std::unique_ptr<CDriverLibraryPrivate> d;
};

} // namespace Zub
