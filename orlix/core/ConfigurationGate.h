// The gate between the users of the configured objects and the changes of
// what the configuration holds: opening and closing, which replace the
// objects, and the objects that clients build at run time. Client calls from
// any number of threads pass it as uses, side by side; a change passes it
// alone: it waits until the uses inside have ended and holds new ones back
// until it is done, so no object is taken away under a call and none is seen
// half built. A use that meets a change waits for it and then finds what the
// change left.
//
// A thread that is inside already passes again at once, so a call may make
// further calls. A change asked for inside a use is refused (it would wait
// for itself). Nothing here waits for anything but uses and changes: a use
// must end on its own, which every client call does.
#pragma once

#include "orlix/core/orlix_core_export.h"

namespace Orx {

class ORLIX_CORE_EXPORT CConfigurationUse
{
public:
    CConfigurationUse();
    ~CConfigurationUse();
    CConfigurationUse(const CConfigurationUse&) = delete;
    CConfigurationUse& operator=(const CConfigurationUse&) = delete;
};

class ORLIX_CORE_EXPORT CConfigurationChange
{
public:
    // Throws std::logic_error when the calling thread is inside a use.
    CConfigurationChange();
    ~CConfigurationChange();
    CConfigurationChange(const CConfigurationChange&) = delete;
    CConfigurationChange& operator=(const CConfigurationChange&) = delete;
};

} // namespace Orx
