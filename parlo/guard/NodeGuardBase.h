// Common part of the supervising node-state listeners: a life-time alarm timer
// named "NodeLifeTimer_Node_<id>", re-armed by every state message.
#pragma once

#include "parlo/guard/NodeStateListener.h"
#include "zub/AlarmHandler.h"

#include <memory>
#include <string>

namespace Zub {

class CAlarmTimer;

class PARLO_EXPORT CNodeGuardBase : public CNodeStateListener, public IAlarmHandler
{
public:
    CNodeGuardBase(CRemoteNode* node, unsigned short timeMs);
    ~CNodeGuardBase() override;

    void processRxMsg(const CCANMsg& msg) override;
    // A null bus (the listener left its bus) also stops the timer.
    void setBus(CCANopenBus* bus) override;
    unsigned char getNodeState() override;
    void setDesiredNodeState(unsigned char state) override;
    bool isStarted() const;
    unsigned int timerInterval() const;
    std::string timerName() const;

protected:
    int start() override;
    virtual void notifyNodeStateReceived(unsigned char state) = 0;
    // Subclasses call it first in their destructors, so no alarm reaches a
    // half-destroyed object.
    void stopTimer();

    std::unique_ptr<CAlarmTimer> m_timer;
};

} // namespace Zub
