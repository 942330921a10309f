// The interface card of the in-process CAN cable: a controller attached to
// one simulated bus, with its own receive queue and software identifier filter.
#pragma once

#include "parlo/controller/CANController.h"

#include <memory>

namespace Zub {

class CSimCanBus;
class CSimCanBusLink;
class CStdCanIdFilter;
class CSimCanControllerPrivate;

class PARLO_EXPORT CSimCanController : public ICANController
{
public:
    // Attaches to the bus; a full bus leaves the controller detached.
    explicit CSimCanController(CSimCanBus* bus);
    // Detaches from its bus first, so the delivery thread never calls a
    // destroyed controller.
    ~CSimCanController() override;

    // Sends whether open or not; -770 when the bus queue stayed full 200 ms.
    int writeMsg(const CCANMsg& msg) override;
    // -790 when no frame came within the read time-out or the software filter
    // rejected the one that came (it is consumed); -775 once after frames
    // were lost to a full receive queue.
    int readEvent(CCANMsg& msg, unsigned int* devErrData) override;
    int setTimeouts(unsigned int readMs, unsigned int writeMs) override;
    int getTimeouts(unsigned int& readMs, unsigned int& writeMs) override;
    int open(eBaudRate rate) override;
    int close() override;
    eBaudRate getBaudRate() const override;

    CStdCanIdFilter& SwMsgFilter();
    bool isAttached() const;
    // Frames lost so far because the receive queue (1024 frames) was full.
    unsigned int overrunCount() const;

protected:
    // Called by the delivery thread: while open, stamps the frame with this
    // controller's clock and queues a copy, or counts it lost when the queue
    // is full; a closed controller takes nothing.
    void receiveMsg(CCANMsg* msg);

private:
    // The delivery thread's batch form of receiveMsg: one stamp, one lock.
    void receiveMsgs(CCANMsg* msgs, unsigned int count);
    friend class CSimCanBus;
    friend class CSimCanBusPrivate;
    void detachedFromBus();

    std::unique_ptr<CSimCanControllerPrivate> d;
};

} // namespace Zub
