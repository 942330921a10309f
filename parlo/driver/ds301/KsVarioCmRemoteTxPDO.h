// A channel-multiplexed PDO a KS Vario sends: each frame carries one
// channel's values, named by byte 0 (channel + 1). Frames are copied into
// that channel's image entries on "CAN Dispatch" under the image lock; no
// change is announced. Frames naming no channel of the controller, or
// shorter than the mapping, are logged and dropped.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/driver/ds301/KsVarioChannelMultiplexedPDO.h"

namespace Zub {

class PARLO_EXPORT CKsVarioCmRemoteTxPDO : public CCANListener, public CKsVarioChannelMultiplexedPDO
{
public:
    // The default COB-ID with bit 30; inhibit time in 100 us.
    CKsVarioCmRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber, unsigned char channels,
                          unsigned short inhibitTime100us);
    // The COB-ID exactly as given (read from the device), inhibit time 0.
    CKsVarioCmRemoteTxPDO(IPdoHost* host, unsigned char pdoNumber, CCobId cobId, unsigned char channels);
    ~CKsVarioCmRemoteTxPDO() override;

    void processRxMsg(const CCANMsg& msg) override;
    // One entry of a frame into the entry of the frame's channel; the caller
    // holds the image lock and keeps the channel below the count.
    void updateMappedProcessData(const CCANMsg& msg, unsigned char position);

    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;
    // -201: the master does not send the device's PDOs.
    int transmit() override;
    void processDataWritten(const CProcessDataEntry* entry) override;
    unsigned short getInhibitTime() const { return m_inhibitTime; }

protected:
    // The inhibit time (sub 3).
    int writeCommParamExtras(ICfgWriter* writer, bool& changed) override;

private:
    unsigned short m_inhibitTime;
};

} // namespace Zub
