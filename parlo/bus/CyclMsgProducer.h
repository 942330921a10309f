// Frames a local node sends on a fixed period (SYNC, heartbeat): one frame
// written through the node every time an alarm timer fires.
#pragma once

#include "parlo/parlo_export.h"
#include "zub/AlarmHandler.h"

#include <atomic>
#include <memory>

namespace Zub {

class CAlarmTimer;
class CCANMsg;
class CSlaveDevice;

class PARLO_EXPORT ICyclMsgProducer
{
public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

protected:
    ~ICyclMsgProducer() = default;
};

class PARLO_EXPORT CCyclMsgProducer : public ICyclMsgProducer, public IAlarmHandler
{
public:
    // The timer is named "Zub::CyclMsgProducer_Node_<node id>" and not started.
    CCyclMsgProducer(unsigned int intervalMs, CCANMsg* frame, CSlaveDevice* node);
    // Stops the timer and waits for an alarm under way, so no alarm reaches a
    // half-destroyed producer. Never destroy it while holding a lock that the
    // node's writeCANMsg takes.
    virtual ~CCyclMsgProducer();
    CCyclMsgProducer(const CCyclMsgProducer&) = delete;
    CCyclMsgProducer& operator=(const CCyclMsgProducer&) = delete;

    // Active; with a non-zero interval one frame at once, then one per interval.
    void start() override;
    void stop() override;
    bool isActive() const override;

    // Only while stopped: the alarm thread reads the frame.
    void setTxCanMsg(CCANMsg* frame);

protected:
    virtual int sendMsg();
    bool processAlarm(CAlarmTimer* timer) override;

    // Ends the timer for good, waiting for an alarm under way; subclasses
    // whose parts the alarm reads call it first in their destructor.
    void shutdownTimer();

    CAlarmTimer* cycleTimer() const;
    CSlaveDevice* node() const;
    CCANMsg* txCanMsg() const;

private:
    class CCycleTimer;
    std::unique_ptr<CCycleTimer> m_pCycleTimer;
    CCANMsg* m_frame;
    CSlaveDevice* m_node;
    std::atomic<bool> m_active{false};
};

// Sends the SYNC object (identifier 80h, no data) every period.
class PARLO_EXPORT CSyncProducer : public CCyclMsgProducer
{
public:
    CSyncProducer(unsigned int intervalMs, CSlaveDevice* node);
    ~CSyncProducer() override;

private:
    std::unique_ptr<CCANMsg> m_syncMsg;
};

} // namespace Zub
