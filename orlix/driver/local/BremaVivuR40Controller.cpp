/*
 * Couples a digital enable line to the enabling of a local control loop. setProperties binds the
 * line by name, and setEnabled writes it before passing the request to the base class, which may
 * start the worker. If the base class throws while enabling, the line is switched off again and
 * the exception goes on.
 */
#include "orlix/driver/local/BremaVivuR40Controller.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/local/LocalControllerChannel_p.h"
#include "orlix/driver/local/controller/common/BoundIoChannel_p.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

namespace Orx {

namespace {

class CBremaVivuR40ControllerPrivate : public CLocalControllerChannelPrivate
{
public:
    // Guards the enable line; held while it is switched.
    Zub::CMutex enableLock;
    // Is constructed with enableLock, so that mutex has to stay declared above it.
    CBoundIoChannel<CDigitalOutChannel, Zub::CMutex> enableOutput{enableLock,
                                                                  "Orx::CBremaVivuR40Controller"};
};

// The unchecked cast holds because the only constructor passes a private part of this type to the
// base class.
CBremaVivuR40ControllerPrivate* vivu(CLocalControllerChannelPrivate* d)
{
    return static_cast<CBremaVivuR40ControllerPrivate*>(d);
}

} // namespace

CBremaVivuR40Controller::CBremaVivuR40Controller(const std::string& name,
                                                 std::shared_ptr<IControlLoop> loop)
    : CLocalControllerChannel(std::make_unique<CBremaVivuR40ControllerPrivate>(), name,
                              std::move(loop))
{
}

CBremaVivuR40Controller::~CBremaVivuR40Controller() = default;

void CBremaVivuR40Controller::setProperties(const boost::property_tree::ptree& properties)
{
    // The base class comes first; if it or either look-up below throws, bind is not reached.
    CLocalControllerChannel::setProperties(properties);
    const std::string name = properties.get<std::string>("PwmOutputEnable");
    vivu(d_func())->enableOutput.bind(CDigitalOutChannel::NameServer.lookup(name));
}

void CBremaVivuR40Controller::setEnabled(bool enabled)
{
    CBremaVivuR40ControllerPrivate* d = vivu(d_func());
    {
        // Held only for this block, so the lock is free again while the base class starts or
        // disables the loop.
        Zub::CGuard guard(d->enableLock);
        // A channel that never had a line bound takes neither branch, and its loop is switched
        // without one.
        if (CDigitalOutChannel* line = d->enableOutput.get())
            line->writeOn(enabled);
        else if (enabled && d->enableOutput.isReleased())
            // Without its enable line the power stage cannot follow the loop.
            throw CDeviceAccessException(ZUB_ERR_ENODEV, "The enable line of local controller "
                                                         "channel " +
                                                             getName() + " no longer exists");
    }
    try {
        CLocalControllerChannel::setEnabled(enabled);
    } catch (...) {
        // When disabling fails, the block above has already written the line off, so only the
        // exception is passed on.
        if (enabled) {
            // The loop did not start: the power stage goes off again.
            Zub::CGuard guard(d->enableLock);
            if (CDigitalOutChannel* line = d->enableOutput.get())
                line->writeOn(false);
        }
        throw;
    }
}

} // namespace Orx
