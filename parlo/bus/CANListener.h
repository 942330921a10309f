// Base of every protocol object that consumes the frames of one 11-bit CAN
// identifier on a CANopen bus.
#pragma once

#include "parlo/parlo_export.h"

#include <atomic>

namespace Zub {

class CCANMsg;
class CCANopenBus;

class PARLO_EXPORT CCANListener
{
public:
    enum eListenerTypes { SDO = 0, PDO = 1, NODE_STATE = 2, EMCY = 3, NMT = 4, LSS = 5 };

    // Logs an identifier of 800h or more and keeps it; such a listener has
    // no slot on a bus.
    CCANListener(unsigned int canId, eListenerTypes type);
    explicit CCANListener(eListenerTypes type = SDO);
    CCANListener(const CCANListener& other);
    CCANListener& operator=(const CCANListener& other);

    // Does not unregister: the owner removes the listener from its bus first.
    virtual ~CCANListener();
    // Runs on the bus's dispatch thread with the bus mutex held.
    virtual void processRxMsg(const CCANMsg& msg) = 0;
    virtual void setBus(CCANopenBus* bus);

    unsigned int getCanId() const { return m_CanID; }
    eListenerTypes getTypId() const { return m_type; }
    CCANopenBus* getBus() const { return m_bus.load(std::memory_order_acquire); }

    // Moves a registered listener to its new slot on its bus.
    void setCanId(unsigned int canId);
    bool isRegisteredOnBus() const;

protected:
    unsigned int m_CanID;

private:
    eListenerTypes m_type;
    // Set when the listener is filed (re-filed by any thread), read by its users.
    std::atomic<CCANopenBus*> m_bus{nullptr};
};

} // namespace Zub
