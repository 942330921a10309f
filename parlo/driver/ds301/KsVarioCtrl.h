// The master's profile object of a KS Vario modular controller (logical
// device 0): up to 30 channels, each with set point, process value, PID and
// manual control values, control word and status as 16-bit objects whose
// sub-index is the channel + 1. Channels are 0-based; a channel at or beyond
// the count, or an alarm group above 6, is refused with -513 before any
// access. The node's PDOs multiplex the channels (see
// KsVarioChannelMultiplexedPDO.h); values read through the image come from
// them while the node is operational, everything else goes by SDO.
#pragma once

#include "parlo/common/CobId.h"
#include "parlo/device/LogicalDevice.h"

#include <memory>

namespace Zub {

class CKsVarioCmRemoteRxPDO;
class CKsVarioCmRemoteTxPDO;
class CKsVarioCtrlPrivate;

class PARLO_EXPORT CKsVarioCtrl : public CLogicalDevice
{
public:
    static constexpr unsigned char ChannelsMax = 30;
    // Inhibit time of the default TxPDO, in 100 us (1 s).
    static constexpr unsigned short DEFAULT_TX_INHIBIT_TIME = 10000;

    CKsVarioCtrl(CRemoteDevice* device, unsigned char channels);
    // Detaches its PDOs from the image and the bus.
    ~CKsVarioCtrl() override;

    static unsigned char toDevChannel(unsigned char channel) { return static_cast<unsigned char>(channel + 1); }
    static unsigned char toZeroIndexedChannel(unsigned char channel)
    {
        return static_cast<unsigned char>(channel - 1);
    }

    int getNoOfChannels(unsigned char& channels) const;
    // 2476h by SDO; the write through the image, sent at once.
    int readSetpoint(unsigned char channel, short& value);
    int writeSetpoint(unsigned char channel, short value);
    // 24C0h and 24BFh through the image.
    int readProcessValue(unsigned char channel, short& value);
    int readPIDControlValue(unsigned char channel, short& value);
    // 24C5h, sent at once.
    int writeManualControlValue(unsigned char channel, short value);
    // 24D6h through the image, widened.
    int readStatus(unsigned char channel, unsigned& status);
    // 25DFh through the image; the write sent at once.
    int readCtrlword(unsigned char channel, unsigned short& value);
    int writeCtrlword(unsigned char channel, unsigned short value);
    // The channel's byte of 23A4h + 2 (channel / 2): low for even channels.
    int readAlarmStatus(unsigned char channel, unsigned char& status);
    // Bit channel of 22D4h; false for channels 16 and above.
    int readAnalogInFail(unsigned char channel, bool& failed);
    // Bit channel of 25C2h sub channel + 1; false for channels 16 and above.
    int readInputStatus(unsigned char channel, bool& set);
    // 25C4h sub group + 1, groups 0 to 6.
    int readGroupAlarm(unsigned char group, unsigned short& alarms);
    // Whether alarm group 0 has any bit set; false when the read fails.
    int readGroupAlarms(unsigned char& any);

    // A multiplexed PDO of the controller's channels into its list; a TxPDO
    // is not filed on the bus here (the node files its listeners later).
    CKsVarioCmRemoteRxPDO* createKsVarioCmRemoteRxPDO(unsigned char pdoNumber);
    CKsVarioCmRemoteTxPDO* createRemoteTxPDO(unsigned char pdoNumber, unsigned short inhibitTime100us);

protected:
    // A multiplexed PDO when sub 1 of the mapping names 2FFEh, else an
    // ordinary one; TxPDOs filed at once. The RxPDO reader gives 0 after the
    // PDO is added, the TxPDO reader the result of its last read.
    int readRxPdoCommParam(unsigned char pdoNumber) override;
    int readTxPdoCommParam(unsigned char pdoNumber) override;
    // The default PDOs, then every PDO configuration written.
    int setupPDOs() override;
    // TxPDO 0 with process value 24C0h and status 24D6h, which the channel
    // reads take from the image.
    virtual int setupRemoteDeviceTxPDOs();
    // RxPDO 0 with set point 2476h and control word 25DFh, which the
    // channel writes send.
    virtual int setupRemoteDeviceRxPDOs();

private:
    int checkChannel(unsigned char channel, bool traced) const;
    // After the channel check, through the image under the device-access
    // lock; the write is sent at once.
    int readChannelWord(unsigned char channel, bool traced, unsigned short index, unsigned char subIndex,
                        unsigned short& value);
    int writeChannelWord(unsigned char channel, unsigned short index, unsigned short value);
    // The COB-ID, the mapping's entry count and, when it has entries, its
    // sub 1; a multiplexed PDO for 2FFEh there, else an ordinary one.
    int readPdoCommParam(ePdoType type, unsigned char pdoNumber);

    std::unique_ptr<CKsVarioCtrlPrivate> d;
};

} // namespace Zub
