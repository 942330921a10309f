// The private part shared by the outputs that write to one I/O channel: the
// channel, bound under the output's own element lock.
#pragma once

#include "orlix/driver/local/controller/common/BoundIoChannel_p.h"

namespace Orx {

template <class TChannel> class CChannelLoopOutPrivate
{
public:
    // element may be attached later (see CElementLock).
    CChannelLoopOutPrivate(const IControlLoopElement* element, const char* owner)
        : lock(element), channel(lock, owner)
    {
    }
    virtual ~CChannelLoopOutPrivate() = default;

    CElementLock lock;
    CBoundIoChannel<TChannel, CElementLock> channel;
};

} // namespace Orx
