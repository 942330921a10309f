// "CAN Event": takes stack events from its queue and delivers them, one at a
// time in posting order.
#pragma once

#include "parlo/bus/StackEvent.h"
#include "zub/BoundedQueue.h"
#include "zub/Thread.h"

#include <memory>

namespace Zub {

class CCANopenBus;

class CStackEventThread : public CThread
{
public:
    CStackEventThread(CCANopenBus* bus, std::shared_ptr<CBoundedQueue<CStackEventData>> queue);
    ~CStackEventThread() override;
    void run() override;

private:
    void deliver(const CStackEventData& event);

    std::shared_ptr<CBoundedQueue<CStackEventData>> m_queue;
    CCANopenBus* m_bus;
};

} // namespace Zub
