// A PDO a remote node sends: a listener on its identifier whose frames are
// copied into the node's process data image on the bus's "CAN Event" thread,
// telling the remote device which values changed. Its owner files it on the
// bus only while hasUsableCobId() holds: otherwise its identifier belongs to
// another service of the node (the SDO answers, say).
#pragma once

#include "parlo/bus/AsyncCANListener.h"
#include "parlo/pdo/GenericPDOImpl.h"

namespace Zub {

// Inhibit time callers use by default, in 100 us (100 ms).
PARLO_EXPORT extern const unsigned short defaultInhibitTime100us;

class PARLO_EXPORT CRemoteTxPDO : public CAsyncCANListener, public CGenericPDOImpl
{
public:
    // Transmission type 254, default COB-ID with bit 30, inhibit time 1000.
    CRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber);
    // The COB-ID exactly as given (read from the node), inhibit time 0.
    CRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber, unsigned int cobId);
    // Leaves its bus with its queued frames first.
    ~CRemoteTxPDO() override;

    // The COB-ID becomes exactly this value; the listener identifier follows
    // (a filed PDO moves, or leaves the bus for an identifier it may not use).
    void setCOBID(CCobId cobId);

    // Stored and written with the configuration from now on.
    void setInhibitTime(unsigned short time100us);
    unsigned short getInhibitTime() const { return m_inhibitTime; }
    void setEventTimer_ms(unsigned short ms);
    unsigned short getEventTimer_ms() const { return m_eventTimer; }

    // "CAN Event": a frame carrying every mapped byte goes into the image;
    // shorter frames and remote requests are dropped.
    void handleAsyncEvent(const CStackEventData& event) override;

    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;
    // -201: the master does not send TxPDOs.
    int transmit() override;

    // Length bytes of the last frame taken, from the offset, only inside the eight.
    void getData(void* buffer, unsigned char offset, unsigned char length);

protected:
    int writeInhibitTime(ICfgWriter* writer, bool& changed);
    int writeEventTimer(ICfgWriter* writer, bool& changed);
    // Inhibit time and event timer, when set.
    int writeCommParamExtras(ICfgWriter* writer, bool& changed) override;

private:
    unsigned short m_inhibitTime;
    unsigned short m_eventTimer = 0;
    uCANMsgData m_dataBuffer;
};

} // namespace Zub
