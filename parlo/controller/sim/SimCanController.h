// The interface card of the in-process CAN cable: a controller attached to
// one simulated bus, with its own receive queue and software identifier filter.
#pragma once

#include "parlo/controller/CANBurstWriter.h"
#include "parlo/controller/CANController.h"

#include <memory>

namespace Zub {

class CSimCanBus;
class CSimCanBusLink;
class CStdCanIdFilter;
class CSimCanControllerPrivate;

class PARLO_EXPORT CSimCanController : public ICANController, public ICANBurstWriter
{
public:
    // Attaches to the bus; a full bus leaves the controller detached.
    explicit CSimCanController(CSimCanBus* bus);
    // Detaches from its bus first, so the delivery thread never calls a
    // destroyed controller, nor waits for it.
    ~CSimCanController() override;

    // Sends whether open or not; -770 when the bus queue stayed full for the
    // bus's room wait (200 ms by default).
    int writeMsg(const CCANMsg& msg) override;
    // A burst in one hand-over to the bus queue (putMsgsToBus); -770 for the
    // first frame that found no room within the bus's room wait.
    int writeMsgs(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                  const std::function<bool()>& giveUp) override;
    // -790 when no frame came within the read time-out or the software filter
    // rejected the one that came (it is consumed); -775 once after frames
    // were lost to a full receive queue, at most once per batch of frames
    // taken from it.
    int readEvent(CCANMsg& msg, unsigned int* devErrData) override;
    int setTimeouts(unsigned int readMs, unsigned int writeMs) override;
    int getTimeouts(unsigned int& readMs, unsigned int& writeMs) override;
    int open(eBaudRate rate) override;
    // A delivery waiting for room in the receive queue gives up at once.
    int close() override;
    eBaudRate getBaudRate() const override;

    CStdCanIdFilter& SwMsgFilter();
    bool isAttached() const;
    // Frames lost so far because the receive queue (1024 frames) stayed full
    // while the delivery waited the bus's room wait for room.
    unsigned int overrunCount() const;

protected:
    // Called by the delivery thread: while open, stamps the frame with this
    // controller's clock and queues a copy, waiting up to the bus's room
    // wait for room, else counts it lost; a closed controller takes nothing.
    void receiveMsg(CCANMsg* msg);

private:
    // The delivery thread's batch form, in two steps: receiveMsgs stamps and
    // queues what fits at once and returns how many frames it took (all of
    // them when closed); receiveRest waits up to waitMs for room for the
    // rest, unless the reader let an earlier wait run out and has not read
    // since, and counts what still finds no room as lost.
    unsigned int receiveMsgs(CCANMsg* msgs, unsigned int count);
    void receiveRest(CCANMsg* msgs, unsigned int count, unsigned int waitMs);
    friend class CSimCanBus;
    friend class CSimCanBusPrivate;
    void detachedFromBus();

    std::unique_ptr<CSimCanControllerPrivate> d;
};

} // namespace Zub
