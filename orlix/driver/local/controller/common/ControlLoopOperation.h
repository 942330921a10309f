// The cycle of one loop on a timed loop processor: a timer on the processor's
// event loop that calls the loop's process() once per sample time.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

#include <memory>

namespace boost {
namespace asio {
class io_context;
}
} // namespace boost

namespace Orx {

class ControlLoopOperationPrivate;
class IControlLoop;

class ORLIX_LOCAL_EXPORT CControlLoopOperation
{
public:
    // Nothing is armed yet.
    CControlLoopOperation(std::shared_ptr<IControlLoop> loop, boost::asio::io_context& eventLoop);
    virtual ~CControlLoopOperation();
    CControlLoopOperation(const CControlLoopOperation&) = delete;
    CControlLoopOperation& operator=(const CControlLoopOperation&) = delete;

    // Arms the first cycle one sample time from now; each cycle arms the next
    // on the grid of sample times: a cycle still running when its successor
    // is due moves the grid (the next comes a sample time after it ended), a
    // cycle woken late skips the points already passed. Only while the
    // event loop does not run.
    void execute();
    // One cycle at the timer's current expiry (at once when that has passed).
    void executeOnce();
    // No cycle starts after this; the pending wait is cancelled on the event
    // loop's thread. Safe from any thread.
    void cancel();

    ControlLoopOperationPrivate* d_func() { return d_ptr.get(); }

private:
    std::unique_ptr<ControlLoopOperationPrivate> d_ptr;
};

} // namespace Orx
