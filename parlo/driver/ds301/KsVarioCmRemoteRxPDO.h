// A channel-multiplexed PDO the master sends to a KS Vario. Writing an
// object of a channel queues the channel (once, in the order channels became
// pending); a transmission sends one frame per queued channel, byte 0 the
// channel + 1, byte 1 zero, then the channel's current values. The PDO is
// itself the frame it sends.
#pragma once

#include "parlo/driver/ds301/KsVarioChannelMultiplexedPDO.h"
#include "parlo/pdo/RemoteRxPDO.h"

#include <deque>
#include <vector>

namespace Zub {

class PARLO_EXPORT CKsVarioCmRemoteRxPDO : public CCANMsg, public CKsVarioChannelMultiplexedPDO, public IRemoteRxPDO
{
public:
    // The default COB-ID with bit 30 (no remote request).
    CKsVarioCmRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber, unsigned char channels);
    // The COB-ID exactly as given (read from the device).
    CKsVarioCmRemoteRxPDO(IPdoHost* host, unsigned char pdoNumber, CCobId cobId, unsigned char channels);
    ~CKsVarioCmRemoteRxPDO() override;

    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;
    // Also sets the frame length: two bytes per entry.
    int mapChannelProcessData(unsigned char dataBytes, unsigned short index) override;

    // Each channel queued when it starts goes once, in order; a failed send
    // stops it and keeps that channel and the rest queued. A channel written
    // again while its frame was on its way stays queued for the next one.
    // -22 while the PDO has no usable COB-ID.
    int transmit() override;
    // Minus the bytes of every entry, the channel field included.
    void updatePriority() override;
    signed char priority() const override;
    bool needsTransmission() const override;

    // Queues the channel of a written output entry; runs under the image lock.
    void processDataWritten(const CProcessDataEntry* entry) override;
    std::vector<unsigned char> pendingChannels() const;
    // No longer told of writes into its image entries; the owner calls it
    // while the image still exists.
    void detachFromImage();

private:
    void takeIdentifierFromCobId();

    // Guarded by the image lock: client threads queue, transmission takes.
    std::deque<unsigned char> m_queue;
    signed char m_priority = 0;
};

} // namespace Zub
