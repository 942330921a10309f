// Load and unload records of the orlix_core library.
//
// A static object is used rather than ELF constructor/destructor functions:
// its destructor runs at exit (or dlclose) before the logging library tears
// down its own statics, which were set up before ours. The ELF loader does
// not tell a library whether it was loaded with the process or later, so
// the load record always reports the static form.
#include "zub/Diag.h"

#include <log4cplus/loggingmacros.h>

namespace {

struct CLibraryHooks
{
    CLibraryHooks()
    {
        LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), "DLL_PROCESS_ATTACH (static load)");
    }
    ~CLibraryHooks() { LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), "DLL_PROCESS_DETACH"); }
};

const CLibraryHooks libraryHooks;

} // namespace
