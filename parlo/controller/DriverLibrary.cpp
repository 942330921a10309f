/*
 * Loads a shared library on the first acquire, looks up its functions by name into a table and
 * unloads it when the last reference is released. Each binding has its own mutex; another one
 * guards the process-wide folder. acquire takes the folder mutex while holding its own, so no code
 * may take them in the reverse order.
 */
#include "parlo/controller/DriverLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

namespace Zub {

namespace {

std::mutex& folderMutex()
{
    static std::mutex m;
    return m;
}

std::string& folderOverride()
{
    static std::string folder;
    return folder;
}

std::string ownFolder()
{
    Dl_info info;
    // dladdr finds the binary that contains this very function: /a/b/libparlo.so gives /a/b, and a
    // name without a slash gives the current folder.
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string path(info.dli_fname);
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool isPlainFileName(const char* name)
{
    const std::string text(name ? name : "");
    return !text.empty() && text.find('/') == std::string::npos && text.find('\\') == std::string::npos &&
           text.find("..") == std::string::npos;
}

} // namespace

class CDriverLibraryPrivate
{
public:
    const char* fileName;
    const char* const* names;
    std::size_t count;
    mutable std::mutex mutex; // guards everything below
    void* handle = nullptr;
    int references = 0;
    std::vector<void*> functions;
};

CDriverLibrary::CDriverLibrary(const char* fileName, const char* const* functionNames, std::size_t functionCount)
    : d(new CDriverLibraryPrivate)
{
    d->fileName = fileName;
    d->names = functionNames;
    d->count = functionCount;
    d->functions.assign(functionCount, nullptr);
}

CDriverLibrary::~CDriverLibrary()
{
    // Process-wide bindings live to the end; a handle still held is closed.
    if (d->handle != nullptr)
        dlclose(d->handle);
}

// FUNCTION_MISSING still counts as a reference that the caller has to release; NOT_FOUND takes
// none.
CDriverLibrary::eLoadResult CDriverLibrary::acquire()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->references > 0) {
        ++d->references;
        return hasAllFunctions() ? LOADED : FUNCTION_MISSING;
    }
    if (!isPlainFileName(d->fileName))
        return NOT_FOUND;
    const std::string path = driverFolder() + "/" + d->fileName;
    // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
    // driver's symbols from serving libraries loaded later.
    d->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (d->handle == nullptr)
        return NOT_FOUND;
    d->references = 1;
    bool complete = true;
    for (std::size_t i = 0; i < d->count; ++i) {
        d->functions[i] = dlsym(d->handle, d->names[i]);
        complete = complete && d->functions[i] != nullptr;
    }
    return complete ? LOADED : FUNCTION_MISSING;
}

bool CDriverLibrary::release()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->references > 1) {
        --d->references;
        return false;
    }
    if (d->references == 1) {
        // Cleared before unloading, so function() gives null and not an address inside an unmapped
        // library.
        d->functions.assign(d->count, nullptr);
        dlclose(d->handle);
        d->handle = nullptr;
        d->references = 0;
    }
    return true;
}

bool CDriverLibrary::isLoaded() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->handle != nullptr;
}

// Takes no lock because acquire calls it with the mutex held, and one thread must not lock a
// std::mutex twice.
bool CDriverLibrary::hasAllFunctions() const
{
    // Called with or without the lock held by acquire: reads only.
    for (void* f : d->functions)
        if (f == nullptr)
            return false;
    return d->handle != nullptr;
}

void* CDriverLibrary::function(std::size_t index) const
{
    return index < d->count ? d->functions[index] : nullptr;
}

int CDriverLibrary::referenceCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->references;
}

// Affects later loads only; a library already loaded stays until its last release.
void CDriverLibrary::setDriverFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(folderMutex());
    folderOverride() = folder;
}

std::string CDriverLibrary::driverFolder()
{
    {
        std::lock_guard<std::mutex> lock(folderMutex());
        if (!folderOverride().empty())
            return folderOverride();
    }
    return ownFolder();
}

} // namespace Zub
