// An in-process CAN cable: controllers attach to it, and one delivery thread
// hands every frame written by any of them to all of them, the writer too, in
// attachment order.
#pragma once

#include "parlo/parlo_export.h"

#include <functional>
#include <memory>

namespace Zub {

class CCANMsg;
class CSimCanController;
class CThread;
class CSimCanBusPrivate;
class CSimCanBusLink;

class PARLO_EXPORT CSimCanBus
{
public:
    static constexpr unsigned int MAX_CONTROLLERS = 127;
    // How long a writer waits for room in the bus queue, and the delivery
    // for room in a receive queue, unless the bus is built with another.
    static constexpr unsigned int ROOM_WAIT_DEFAULT_MS = 200;

    // Starts the delivery thread "CSimCanBus" at once. Tests whose peers
    // share the process with the bus may wait longer for room: a stall of
    // the whole process stops the readers that would make it.
    explicit CSimCanBus(unsigned int roomWaitMs = ROOM_WAIT_DEFAULT_MS);
    // Stops the delivery thread and detaches the controllers still attached.
    virtual ~CSimCanBus();

    CSimCanBus(const CSimCanBus&) = delete;
    CSimCanBus& operator=(const CSimCanBus&) = delete;

    // False when 127 controllers are attached already.
    bool addSimCanController(CSimCanController* controller);
    // Takes a controller off the bus; once this returns the delivery thread
    // no longer calls it. False when it was not attached.
    bool removeSimCanController(CSimCanController* controller);
    // Queues a copy, waiting up to the room wait for room; false when the
    // queue stayed full. The queue fills when a receiving controller's reader lags:
    // the delivery thread waits for it, so writers wait too and no frame is
    // lost. A thread that reads a simulated controller itself never waits
    // (the delivery may be waiting for it): its frames go beyond the queue,
    // into a reserve of another 1024 frames and then into a list that grows.
    bool putMsgToBus(const CCANMsg* msg);
    // Queues copies of count frames in order, under one lock for every run
    // of free entries, each wait for room again up to the room wait; returns
    // how many were queued. A writer with more to send hands them over at once,
    // instead of meeting the delivery thread at the queue once per frame.
    // giveUp, when set, ends a wait for room early (asked under the queue's
    // lock).
    unsigned int putMsgsToBus(const CCANMsg* msgs, unsigned int count,
                              const std::function<bool()>& giveUp = std::function<bool()>());
    // Stops delivery for good.
    void close();
    CThread* getThreadObj() const;
    unsigned int controllerCount() const;
    // What controllers hold of the bus: it outlives the bus and tells them
    // when the bus is gone.
    std::shared_ptr<CSimCanBusLink> link() const;

protected:
    // Hands the frame to every attached controller, first attached first.
    void receiveMsg(CCANMsg* msg);

private:
    friend class CSimCanBusPrivate;
    std::unique_ptr<CSimCanBusPrivate> d;
};

} // namespace Zub
