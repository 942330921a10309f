// The private part of CLocalControllerChannel. Declared in this order so that
// the connection to the environment goes first, then the processor with its
// worker, and the loop last.
#pragma once

#include "orlix/driver/local/LocalControllerChannel.h"
#include "orlix/driver/local/controller/common/TimedLoopProcessor.h"

#include <boost/signals2/connection.hpp>

#include <memory>

namespace Orx {

class CLocalControllerChannelPrivate
{
public:
    CLocalControllerChannelPrivate();
    virtual ~CLocalControllerChannelPrivate();
    CLocalControllerChannelPrivate(const CLocalControllerChannelPrivate&) = delete;
    CLocalControllerChannelPrivate& operator=(const CLocalControllerChannelPrivate&) = delete;

    std::shared_ptr<IControlLoop> loop;
    CTimedLoopProcessor processor;
    // Scoped: the channel never asks the environment again to disconnect,
    // since after a shutdown that would reach another environment.
    boost::signals2::scoped_connection stopOnDisconnect;
};

} // namespace Orx
