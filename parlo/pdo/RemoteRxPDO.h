// A PDO the master sends to a remote node. It is itself the frame it
// transmits, filled from the node's process data image just before sending.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/pdo/GenericPDOImpl.h"

namespace Zub {

class PARLO_EXPORT IRemoteRxPDO
{
public:
    virtual ~IRemoteRxPDO() = default;
    virtual void updatePriority() = 0;
    virtual signed char priority() const = 0;
    virtual bool needsTransmission() const = 0;
    virtual int transmit() = 0;
};

class PARLO_EXPORT CRemoteRxPDO : public CCANMsg, public CGenericPDOImpl, public IRemoteRxPDO
{
public:
    // Default COB-ID with bit 30 (no RTR); the frame takes its identifier.
    CRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber, ePDOTransmissionType transmissionType);
    ~CRemoteRxPDO() override;

    // The COB-ID becomes exactly this value; the frame identifier follows.
    void setCOBID(CCobId cobId);

    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;
    // On success the frame's data length becomes the number of mapped bytes.
    int mapProcessData(unsigned char dataBytes, unsigned short index, unsigned char subIndex) override;
    // Sends the mapped data and clears their changed flags; -22 (nothing
    // sent) while the PDO has no usable COB-ID.
    int transmit() override;

    void updatePriority() override;
    signed char priority() const override { return m_priority; }
    bool needsTransmission() const override;

    // Length bytes of the frame data from the offset, only inside the eight.
    void getData(void* buffer, unsigned char offset, unsigned char length);

protected:
    void copyMappedProcessDataToPDO();
    // Clears the changed flag of every mapped entry that still holds the
    // value sent.
    void setMappedDataTransmitted(const uCANMsgData& sent);

private:
    void takeIdentifierFromCobId();

    signed char m_priority = 0;
};

} // namespace Zub
