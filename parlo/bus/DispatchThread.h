// "CAN Dispatch": reads the bus's current controller and hands every
// received frame to the bus; posts read errors as data-link stack events.
#pragma once

#include "zub/Thread.h"

namespace Zub {

class CCANopenBus;

class CDispatchThread : public CThread
{
public:
    explicit CDispatchThread(CCANopenBus* bus);
    ~CDispatchThread() override;
    void run() override;

private:
    CCANopenBus* m_bus;
    unsigned int m_errCnt = 0;
    int m_lastResult = 0;
};

} // namespace Zub
