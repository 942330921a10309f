/*
 * Gives the master access to the channels of a KS Vario and creates the PDOs that carry their
 * values. The channel accessors check the channel against a fixed count, then take the
 * device-access lock; apart from readSetpoint, they go through the process image by way of
 * readChannelWord and writeChannelWord. setupPDOs creates default PDOs only while both PDO lists
 * are empty, whereas readPdoCommParam builds PDO objects from what the device reports. The
 * destructor takes the PDOs off the bus and the image before the base class goes.
 */
#include "parlo/driver/ds301/KsVarioCtrl.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds301/KsVarioCmRemoteRxPDO.h"
#include "parlo/driver/ds301/KsVarioCmRemoteTxPDO.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {

constexpr unsigned short OBJ_ANALOG_IN_FAIL = 0x22D4;
constexpr unsigned short OBJ_ALARM_STATUS = 0x23A4;
constexpr unsigned short OBJ_SETPOINT = 0x2476;
constexpr unsigned short OBJ_PID_CONTROL_VALUE = 0x24BF;
constexpr unsigned short OBJ_PROCESS_VALUE = 0x24C0;
constexpr unsigned short OBJ_MANUAL_CONTROL_VALUE = 0x24C5;
constexpr unsigned short OBJ_STATUS = 0x24D6;
constexpr unsigned short OBJ_INPUT_STATUS = 0x25C2;
constexpr unsigned short OBJ_GROUP_ALARM = 0x25C4;
constexpr unsigned short OBJ_CONTROL_WORD = 0x25DF;
constexpr unsigned char ALARM_GROUP_MAX = 6;
constexpr unsigned char WORD_BYTES = 2;
constexpr unsigned char COMM_SUB_COBID = 1;
// Whether checkChannel also runs PARLO_CHECK on the channel; the code it returns is the same
// either way.
constexpr bool TRACED = true;
constexpr bool UNTRACED = false;

// A channel from 16 up has no bit in a 16-bit word and reads as false. The bound also keeps the
// shift below the width of the promoted int, beyond which it would be undefined.
bool bitOf(unsigned short word, unsigned char bit)
{
    return bit < 16 && ((word >> bit) & 1u) != 0;
}

} // namespace

// The count is const, so checkChannel can read it before the device-access lock is taken.
class CKsVarioCtrlPrivate
{
public:
    explicit CKsVarioCtrlPrivate(unsigned char channels) : channels(channels) {}
    const unsigned char channels;
};

CKsVarioCtrl::CKsVarioCtrl(CRemoteDevice* device, unsigned char channels)
    : CLogicalDevice(device, 0)
    , d(new CKsVarioCtrlPrivate(channels))
{
}

CKsVarioCtrl::~CKsVarioCtrl()
{
    // Listeners leave the bus first, while the PDO lists still exist, so that no frame is
    // delivered to a TxPDO being torn down. The loop below then needs to find only the multiplexed
    // RxPDOs; the cast gives null for ordinary ones, which are passed over.
    removeListenersFromBus();
    // The image outlives the controller's PDOs when the node does.
    if (CANopenNode() != nullptr)
        for (IPDO* pdo : pdoList(RX_PDO)->items())
            if (auto* multiplexed = dynamic_cast<CKsVarioCmRemoteRxPDO*>(pdo))
                multiplexed->detachFromImage();
}

int CKsVarioCtrl::getNoOfChannels(unsigned char& channels) const
{
    channels = d->channels;
    return 0;
}

int CKsVarioCtrl::checkChannel(unsigned char channel, bool traced) const
{
    // The result of this check is not used: with 8 channels, channel 20 passes it and is still
    // refused by the count below.
    if (traced)
        PARLO_CHECK(channel <= ChannelsMax, "Channel <= 0x1E");
    // Beyond the count a channel's sub-index would name another object
    // (channel 255 would be sub 0, the count entry).
    return channel >= d->channels ? -ZUB_ERR_PARAM_RANGE : 0;
}

int CKsVarioCtrl::readChannelWord(unsigned char channel, bool traced, unsigned short index,
                                  unsigned char subIndex, unsigned short& value)
{
    const int check = checkChannel(channel, traced);
    if (check < 0)
        return check;
    // Taken only after the channel check, so a refused channel costs neither the lock nor an
    // access.
    CLogicalDeviceAccessGuard guard(this);
    return readProcData(&value, WORD_BYTES, index, subIndex, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CKsVarioCtrl::writeChannelWord(unsigned char channel, unsigned short index, unsigned short value)
{
    const int check = checkChannel(channel, TRACED);
    if (check < 0)
        return check;
    CLogicalDeviceAccessGuard guard(this);
    return writeProcData(&value, WORD_BYTES, index, toDevChannel(channel), TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
}

int CKsVarioCtrl::readSetpoint(unsigned char channel, short& value)
{
    const int check = checkChannel(channel, TRACED);
    if (check < 0)
        return check;
    CLogicalDeviceAccessGuard guard(this);
    // Asks the device itself. In the default PDOs the set point is mapped only in the one the
    // master sends, so no received frame would refresh its image entry.
    return readObjDicEntry(&value, WORD_BYTES, OBJ_SETPOINT, toDevChannel(channel), ENDIAN_CANOPEN);
}

int CKsVarioCtrl::writeSetpoint(unsigned char channel, short value)
{
    // The cast keeps the bit pattern: -1 goes out as FFFFh.
    return writeChannelWord(channel, OBJ_SETPOINT, static_cast<unsigned short>(value));
}

int CKsVarioCtrl::readProcessValue(unsigned char channel, short& value)
{
    // Starts from the caller's value because the word is copied back whatever the result; a
    // refused channel thus leaves value as it was. The casts keep the sign, so FFFBh comes back as
    // -5.
    auto word = static_cast<unsigned short>(value);
    const int result = readChannelWord(channel, TRACED, OBJ_PROCESS_VALUE, toDevChannel(channel), word);
    value = static_cast<short>(word);
    return result;
}

int CKsVarioCtrl::readPIDControlValue(unsigned char channel, short& value)
{
    auto word = static_cast<unsigned short>(value);
    const int result = readChannelWord(channel, TRACED, OBJ_PID_CONTROL_VALUE, toDevChannel(channel), word);
    value = static_cast<short>(word);
    return result;
}

int CKsVarioCtrl::writeManualControlValue(unsigned char channel, short value)
{
    // 24C5h is in neither of the default PDOs, unlike the set point and the control word.
    return writeChannelWord(channel, OBJ_MANUAL_CONTROL_VALUE, static_cast<unsigned short>(value));
}

int CKsVarioCtrl::readStatus(unsigned char channel, unsigned& status)
{
    unsigned short word = 0;
    const int result = readChannelWord(channel, UNTRACED, OBJ_STATUS, toDevChannel(channel), word);
    // A refused channel leaves status untouched. After any other result the word is stored,
    // failures included, and it starts at 0; the caller has to look at the result before using
    // status.
    if (result != -ZUB_ERR_PARAM_RANGE)
        status = word;
    return result;
}

int CKsVarioCtrl::readCtrlword(unsigned char channel, unsigned short& value)
{
    return readChannelWord(channel, TRACED, OBJ_CONTROL_WORD, toDevChannel(channel), value);
}

int CKsVarioCtrl::writeCtrlword(unsigned char channel, unsigned short value)
{
    return writeChannelWord(channel, OBJ_CONTROL_WORD, value);
}

int CKsVarioCtrl::readAlarmStatus(unsigned char channel, unsigned char& status)
{
    unsigned short word = 0;
    // Two channels share one object and the objects lie two indices apart: channels 4 and 5 both
    // give 23A4h + 4 = 23A8h, channel 4 in the low byte and channel 5 in the high one. The index
    // is computed before the channel check but used only after it.
    const auto index = static_cast<unsigned short>(OBJ_ALARM_STATUS + 2 * (channel / 2));
    const int result = readChannelWord(channel, TRACED, index, 0, word);
    if (result != -ZUB_ERR_PARAM_RANGE)
        status = static_cast<unsigned char>(channel % 2 == 0 ? word : word >> 8);
    return result;
}

int CKsVarioCtrl::readAnalogInFail(unsigned char channel, bool& failed)
{
    unsigned short word = 0;
    // A single word at sub 0 serves the whole controller, so the channel selects a bit and not a
    // sub-index.
    const int result = readChannelWord(channel, TRACED, OBJ_ANALOG_IN_FAIL, 0, word);
    if (result != -ZUB_ERR_PARAM_RANGE)
        failed = bitOf(word, channel);
    return result;
}

int CKsVarioCtrl::readInputStatus(unsigned char channel, bool& set)
{
    unsigned short word = 0;
    const int result = readChannelWord(channel, UNTRACED, OBJ_INPUT_STATUS, toDevChannel(channel), word);
    if (result != -ZUB_ERR_PARAM_RANGE)
        set = bitOf(word, channel);
    return result;
}

int CKsVarioCtrl::readGroupAlarm(unsigned char group, unsigned short& alarms)
{
    // Beyond group 6 the sub-index names no alarm group.
    if (!PARLO_CHECK(group <= ALARM_GROUP_MAX, "AlarmGroup <= 6"))
        return -ZUB_ERR_PARAM_RANGE;
    CLogicalDeviceAccessGuard guard(this);
    // Sub 0 is skipped: group 0 is at sub 1 and group 6 at sub 7.
    return readProcData(&alarms, WORD_BYTES, OBJ_GROUP_ALARM, static_cast<unsigned char>(group + 1), ENDIAN_CANOPEN,
                        TRANSFER_MODE_PROCESS_IMAGE);
}

int CKsVarioCtrl::readGroupAlarms(unsigned char& any)
{
    // Cleared before the read so that the early return below reports no alarm along with the error
    // code.
    any = false;
    unsigned short alarms = 0;
    const int result = readGroupAlarm(0, alarms);
    if (result != 0)
        return result;
    any = alarms != 0;
    return 0;
}

CKsVarioCmRemoteRxPDO* CKsVarioCtrl::createKsVarioCmRemoteRxPDO(unsigned char pdoNumber)
{
    auto* pdo = new CKsVarioCmRemoteRxPDO(this, pdoNumber, d->channels);
    // Added to the list before anything is mapped; the returned pointer lets the caller map the
    // objects afterwards, as setupRemoteDeviceRxPDOs does.
    ownPdoList(RX_PDO)->addItem(pdo);
    return pdo;
}

CKsVarioCmRemoteTxPDO* CKsVarioCtrl::createRemoteTxPDO(unsigned char pdoNumber, unsigned short inhibitTime100us)
{
    auto* pdo = new CKsVarioCmRemoteTxPDO(this, pdoNumber, d->channels, inhibitTime100us);
    ownPdoList(TX_PDO)->addItem(pdo);
    return pdo;
}

// Rebuilds one PDO object from the device's own settings. The COB-ID and the entry count must be
// readable, otherwise nothing is created and the error is reported; the first mapping entry only
// decides which class is used.
int CKsVarioCtrl::readPdoCommParam(ePdoType type, unsigned char pdoNumber)
{
    const bool rx = type == RX_PDO;
    unsigned int cobId = 0;
    const unsigned short commIndex = rx ? IPDO::rxPdoObjDicIndexCommParam(pdoNumber, 0)
                                        : IPDO::txPdoObjDicIndexCommParam(pdoNumber, 0);
    int result = readObjDicEntry(&cobId, sizeof cobId, commIndex, COMM_SUB_COBID, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    const unsigned short mappingIndex = rx ? IPDO::rxPdoObjDicIndexMapping(pdoNumber, 0)
                                           : IPDO::txPdoObjDicIndexMapping(pdoNumber, 0);
    unsigned char count = 0;
    result = readObjDicEntry(&count, 1, mappingIndex, 0, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    bool multiplexed = false;
    // An empty mapping has no first entry to ask for, so such a PDO becomes an ordinary one.
    if (count != 0) {
        unsigned int first = 0;
        result = readObjDicEntry(&first, sizeof first, mappingIndex, 1, ENDIAN_CANOPEN);
        // The index is the upper half of the mapping value: 24C00110h names 24C0h, an ordinary
        // object. A failed read also counts as not multiplexed, and the PDO is still created.
        multiplexed = result == 0
                      && IPDO::getObjDicIdxFromMapping(first) == CKsVarioChannelMultiplexedPDO::CHANNEL_FIELD_INDEX;
    }
    if (rx) {
        IPDO* pdo = nullptr;
        if (multiplexed) {
            pdo = new CKsVarioCmRemoteRxPDO(this, pdoNumber, CCobId(cobId), d->channels);
        } else {
            auto* ordinary = new CRemoteRxPDO(this, pdoNumber, PDO_TRANSMISSION_EVENT_MANUFACTURER);
            ordinary->setCOBID(CCobId(cobId));
            pdo = ordinary;
        }
        ownPdoList(RX_PDO)->addItem(pdo);
        return 0;
    }
    IPDO* pdo = nullptr;
    // The same object is needed through two unrelated base classes: the list takes it as an IPDO,
    // the bus as a CCANListener. Both pointers are set where the concrete type is known, so no
    // cast is needed later.
    CCANListener* listener = nullptr;
    if (multiplexed) {
        auto* created = new CKsVarioCmRemoteTxPDO(this, pdoNumber, CCobId(cobId), d->channels);
        pdo = created;
        listener = created;
    } else {
        auto* created = new CRemoteTxPDO(this, pdoNumber, cobId);
        pdo = created;
        listener = created;
    }
    ownPdoList(TX_PDO)->addItem(pdo);
    // Without a usable COB-ID, or with a restricted CAN identifier, the PDO stays in the list but
    // does not listen on the bus.
    if (pdo->hasUsableCobId() && !IPDO::isRestrictedCanId(listener->getCanId()))
        registerListenerOnBus(listener);
    return result;
}

int CKsVarioCtrl::readRxPdoCommParam(unsigned char pdoNumber)
{
    return readPdoCommParam(RX_PDO, pdoNumber);
}

int CKsVarioCtrl::readTxPdoCommParam(unsigned char pdoNumber)
{
    return readPdoCommParam(TX_PDO, pdoNumber);
}

int CKsVarioCtrl::setupRemoteDeviceTxPDOs()
{
    // The order of the calls fixes the order of the values in the frame, and the second object is
    // mapped only if the first one was.
    CKsVarioCmRemoteTxPDO* pdo = createRemoteTxPDO(0, DEFAULT_TX_INHIBIT_TIME);
    int result = pdo->mapChannelProcessData(WORD_BYTES, OBJ_PROCESS_VALUE);
    if (result == 0)
        result = pdo->mapChannelProcessData(WORD_BYTES, OBJ_STATUS);
    return result;
}

int CKsVarioCtrl::setupRemoteDeviceRxPDOs()
{
    CKsVarioCmRemoteRxPDO* pdo = createKsVarioCmRemoteRxPDO(0);
    // With the channel field in front this makes three entries of two bytes: set point in bytes 2
    // and 3, control word in bytes 4 and 5.
    int result = pdo->mapChannelProcessData(WORD_BYTES, OBJ_SETPOINT);
    if (result == 0)
        result = pdo->mapChannelProcessData(WORD_BYTES, OBJ_CONTROL_WORD);
    return result;
}

int CKsVarioCtrl::setupPDOs()
{
    // Covers the test of the lists as well as the creation, so two callers cannot both find them
    // empty.
    CLogicalDeviceAccessGuard guard(this);
    // The node sets its PDOs up once; a second run only writes them again.
    if (pdoList(TX_PDO)->isEmpty() && pdoList(RX_PDO)->isEmpty()) {
        int result = setupRemoteDeviceTxPDOs();
        if (result == 0)
            result = setupRemoteDeviceRxPDOs();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    // Reached with new and with existing PDOs alike; the base class does the writing.
    return CLogicalDevice::setupPDOs();
}

} // namespace Zub
