// The heartbeat of a local node: its NMT state byte on 700h + node id every
// heartbeat period (object 1017h, 0 = off).
#pragma once

#include "parlo/bus/CyclMsgProducer.h"
#include "parlo/objdic/RemotelyAccessible.h"
#include "parlo/parlo_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Zub {

class CCANMsg;

class PARLO_EXPORT CHeartbeatProducer : public CCyclMsgProducer, public IRemotelyAccessible
{
public:
    CHeartbeatProducer(std::uint16_t heartbeatTimeMs, CSlaveDevice* node);
    ~CHeartbeatProducer() override;

    void registerObjDicEntries(CLocalObjDictionary& dictionary) override;
    // Applies a heartbeat time written by SDO.
    void finishDataAccess(CSdoTransferData& transfer) override;

    // Takes the heartbeat time as the period, then starts.
    void start() override;
    void setHeartbeatTimeMsecs(std::uint16_t ms);
    std::uint16_t heartbeatTimeMsecs() const;
    // Back to 700h + node id.
    void setDefaultCOBID();

protected:
    int sendMsg() override;
    // 0 stops the timer (the producer stays active); otherwise a running
    // producer without running timer sends once at once and starts it.
    void setTimer(std::uint16_t ms);

private:
    // Guards the frame, which the timer's thread and an SDO write both send;
    // innermost: nothing is called while it is held.
    std::mutex m_sendMutex;
    std::unique_ptr<CCANMsg> m_frame;
    std::uint16_t m_heartbeatTime;
};

} // namespace Zub
