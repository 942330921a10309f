/*
 * Gives one logical device access to its node's object dictionary, moving indices of the first
 * profile slice into its own slice before handing them on. Process data is tried in the node's
 * image first and goes by SDO when the image cannot serve it; a write to the image can also push
 * the changed RxPDOs out at once. Calls that need the node look it up anew, and while none is
 * attached they return an error or a default, or do nothing. Emergencies, events and process data
 * changes travel the other way, out to a signal, a listener and a callback.
 */
#include "parlo/device/LogicalDevice.h"

#include "parlo/common/DeviceTypeObject.h"
#include "parlo/common/ObjDicIndex.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/LogicalDevice_p.h"
#include "parlo/device/NmtState.h"
#include "parlo/device/ProcessDataImage.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "zub/ErrorCodes.h"
#include "zub/EventListener.h"

#include <algorithm>
#include <cstring>

namespace Zub {

namespace {
constexpr unsigned short PROFILE_AREA_FIRST = 0x6000;
constexpr unsigned short FIRST_DEVICE_LAST = 0x67FF;
constexpr unsigned short PROFILE_AREA_LAST = 0x9FFF;
// Eight slices of this size fill the profile area exactly: 8 * 800h = 4000h, from 6000h to 9FFFh.
constexpr unsigned short PROFILE_AREA_SIZE = 0x800;
constexpr unsigned short OBJ_NODE_DEVICE_TYPE = 0x1000;
constexpr unsigned short OBJ_LOGICAL_DEVICE_TYPE = 0x67FF;

// Gives the caller's entry its own index back on every path.
class CIndexRestorer
{
public:
    CIndexRestorer(CRemoteObjDicEntry& entry, unsigned short mapped)
        : m_entry(entry)
        , m_index(entry.index())
    {
        // The initialisers have already saved the original index, so it can be overwritten here.
        entry.setIndex(mapped);
    }
    ~CIndexRestorer() { m_entry.setIndex(m_index); }
    CIndexRestorer(const CIndexRestorer&) = delete;
    CIndexRestorer& operator=(const CIndexRestorer&) = delete;

private:
    CRemoteObjDicEntry& m_entry;
    unsigned short m_index;
};

void traceNoEntry(unsigned char nodeId, const CRemoteObjDicEntry& entry)
{
    PARLO_LOG(StackDiag::LEVEL_TRACE, "Node %d - No process data entry Idx: %08x, Sub: %08x", nodeId,
              entry.index(), entry.subIndex());
}

// The bytes of an answer that outgrew the caller's buffer, as far as they fit.
int handOver(const CRemoteObjDicEntry& entry, void* data, unsigned short size, int result)
{
    if (result != 0)
        return result;
    // Only an entry that switched to its own buffer needs copying. With a 2-byte caller buffer and
    // a 4-byte answer, 2 bytes are copied and the length error below is still returned, so the
    // caller gets the truncated value and learns that it is truncated.
    if (entry.usesDynamicBuffer() && size > 0)
        std::memcpy(data, entry.dataBuffer(), std::min<unsigned int>(size, entry.getDataSize()));
    return entry.getDataSize() > size ? -ZUB_ERR_SDO_LENGTH_HIGH : 0;
}
} // namespace

CLogicalDevice::CLogicalDevice(CRemoteDevice* device, unsigned char index)
    : d(new CLogicalDevicePrivate(device, index))
{
    PARLO_CHECK(index <= maxLogicalDeviceIndex, "LogicalDeviceIndex <= maxLogicalDeviceIndex");
    // A node that refuses the device (a ninth one) is not its node: it would
    // not tell the device when it goes.
    if (device != nullptr && device->addLogicalDevice(this) < 0)
        d->device.store(nullptr);
}

CLogicalDevice::~CLogicalDevice()
{
    // Gone before its node: neither the node nor the bus may reach it later.
    removeListenersFromBus();
    if (CRemoteDevice* device = CANopenNode())
        device->removeLogicalDevice(this);
    // The PDO lists must last until here, because removeListenersFromBus walks the TxPDO list.
    d.reset();
    emcyReceived.disconnectAll();
}

int CLogicalDevice::setCANopenNode(CRemoteDevice* device)
{
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    if (CANopenNode() != nullptr)
        return -1;
    // A node that refuses the device (eight registered) is not its node.
    const int result = device->addLogicalDevice(this);
    if (result < 0)
        return result;
    // Stored only after the node has accepted the device, so after a refusal the device stays
    // unattached and can be offered to a node again.
    d->device.store(device);
    return 0;
}

CRemoteDevice* CLogicalDevice::CANopenNode() const
{
    return d->device.load();
}

unsigned char CLogicalDevice::logicalDeviceIndex() const
{
    return d->index;
}

CProcessDataImage* CLogicalDevice::processDataImage() const
{
    CRemoteDevice* device = CANopenNode();
    return device != nullptr ? device->processDataImage() : nullptr;
}

const CPdoList* CLogicalDevice::pdoList(ePdoType type) const
{
    return type == RX_PDO ? d->rxPdos.get() : d->txPdos.get();
}

CPdoList* CLogicalDevice::ownPdoList(ePdoType type)
{
    return type == RX_PDO ? d->rxPdos.get() : d->txPdos.get();
}

// Moves an index of the first slice by 800h per device index: for device 2, 6040h becomes 7040h.
// Indices outside 6000h-67FFh pass unchanged, which covers the communication objects and also an
// index that already lies in a higher slice, so mapping 7040h again leaves it at 7040h.
unsigned short CLogicalDevice::logicalDeviceObjDictIdx(unsigned short index) const
{
    if (index < PROFILE_AREA_FIRST || index > FIRST_DEVICE_LAST)
        return index;
    return static_cast<unsigned short>(index + PROFILE_AREA_SIZE * d->index);
}

// Inverse of logicalDeviceObjDictIdx: for device 2, 7040h becomes 6040h. The index has to come
// from this device's own slice, since only the bounds of the whole profile area are checked before
// the shift.
unsigned short CLogicalDevice::baseObjdDicIndex(unsigned short index) const
{
    if (index < PROFILE_AREA_FIRST || index > PROFILE_AREA_LAST)
        return index;
    return static_cast<unsigned short>(index - PROFILE_AREA_SIZE * d->index);
}

int CLogicalDevice::logicalDeviceIndexFromObjDicIndex(unsigned short index)
{
    if (index < PROFILE_AREA_FIRST || index > PROFILE_AREA_LAST)
        return -ZUB_ERR_EINVAL;
    // Integer division drops the offset within the slice: 7040h gives 1040h / 800h = 2, and 9FFFh
    // gives 7.
    return (index - PROFILE_AREA_FIRST) / PROFILE_AREA_SIZE;
}

int CLogicalDevice::accessObjDicEntry(void* data, unsigned short size, unsigned short index,
                                      unsigned char subIndex, eEndianHandling endian, eDataAccessType access)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    return device->accessObjDicEntry(data, size, logicalDeviceObjDictIdx(index), subIndex, endian != 0, access);
}

int CLogicalDevice::readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                    eEndianHandling endian)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    return device->readObjDicEntry(data, size, logicalDeviceObjDictIdx(index), subIndex, endian != 0);
}

int CLogicalDevice::writeObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                     unsigned char subIndex, eEndianHandling endian)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    return device->writeObjDicEntry(data, size, logicalDeviceObjDictIdx(index), subIndex, endian != 0);
}

int CLogicalDevice::readProcessData(CRemoteObjDicEntry& entry, eEndianHandling endian, eTransferMode mode,
                                    bool output)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    // Stays in force for the SDO fallback as well, so image and node are asked for the same moved
    // index, and the caller's entry gets its own index back on return.
    CIndexRestorer restorer(entry, logicalDeviceObjDictIdx(entry.index()));
    if (device->getNodeState() == NMT_STATE_OPERATIONAL && mode == TRANSFER_MODE_PROCESS_IMAGE) {
        const int result = device->processDataImage()->readProcData(
            entry, endian, output ? CProcessDataImage::PROCDATA_OUTPUT : CProcessDataImage::PROCDATA_INPUT);
        if (result != 0)
            traceNoEntry(device->getNodeId(), entry);
        // Only "not in the image" leads on to SDO. Success and every other image error are final
        // and go straight to the caller.
        if (result != -ZUB_ERR_ENOENT)
            return result;
    }
    return device->readObjDicEntry(entry, endian != 0);
}

int CLogicalDevice::readProcData(CRemoteObjDicEntry& entry, eEndianHandling endian, eTransferMode mode)
{
    return readProcessData(entry, endian, mode, false);
}

int CLogicalDevice::readOutputProcData(CRemoteObjDicEntry& entry, eEndianHandling endian, eTransferMode mode)
{
    return readProcessData(entry, endian, mode, true);
}

int CLogicalDevice::readProcData(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                 eEndianHandling endian, eTransferMode mode)
{
    // A null buffer is accepted together with size 0.
    if (data == nullptr && size > 0)
        return -ZUB_ERR_EINVAL;
    CRemoteObjDicEntry entry(data, size, index, subIndex);
    return handOver(entry, data, size, readProcessData(entry, endian, mode, false));
}

int CLogicalDevice::writeProcData(CRemoteObjDicEntry& entry, eTimeOfTransmission time, eEndianHandling endian)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    {
        // The inner block ends the index change before any PDO is sent, so the caller's entry is
        // already restored when transmitPDOs runs.
        CIndexRestorer restorer(entry, logicalDeviceObjDictIdx(entry.index()));
        bool inImage = false;
        if (device->getNodeState() == NMT_STATE_OPERATIONAL) {
            // Unlike reading, any image failure counts as "not in the image" here and sends the
            // value by SDO instead.
            inImage = device->processDataImage()->writeProcData(entry, endian) == 0;
            if (!inImage)
                traceNoEntry(device->getNodeId(), entry);
        } else {
            PARLO_LOG(StackDiag::LEVEL_TRACE, "Node %d nodestate != OPERATIONAL", device->getNodeId());
        }
        if (!inImage)
            return device->writeObjDicEntry(entry, endian != 0);
    }
    // Reached only when the value went into the image. After an SDO write the node has already
    // been addressed directly and no PDO is sent, whatever the time argument says.
    return time == TRANSMIT_IMMEDIATELY ? transmitPDOs() : 0;
}

int CLogicalDevice::writeProcData(const void* data, unsigned short size, unsigned short index,
                                  unsigned char subIndex, eTimeOfTransmission time, eEndianHandling endian)
{
    if (data == nullptr || size == 0)
        return -ZUB_ERR_EINVAL;
    CRemoteObjDicEntry entry(data, size, index, subIndex);
    return writeProcData(entry, time, endian);
}

int CLogicalDevice::readDeviceType(CDeviceTypeObject& deviceType)
{
    unsigned int value = 0;
    // 67FFh moves to this device's own device-type object (6FFFh, 77FFh, ...).
    const unsigned short index = d->index == 0 ? OBJ_NODE_DEVICE_TYPE : OBJ_LOGICAL_DEVICE_TYPE;
    // readObjDicEntry does the index move. 1000h lies outside the profile area and stays as it is.
    // The caller's object is assigned only after a successful read, so a failure leaves it
    // untouched.
    const int result = readObjDicEntry(&value, sizeof value, index, 0, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    deviceType = CDeviceTypeObject(value);
    return result;
}

int CLogicalDevice::transmitProcessData()
{
    return transmitPDOs();
}

int CLogicalDevice::initCommParam()
{
    return 0;
}

// The base class has no configuration of its own to write, so it reports success with nothing
// changed; a profile overrides this.
int CLogicalDevice::writeCfgToDevice(bool& changed)
{
    changed = false;
    return 0;
}

void CLogicalDevice::handleProcDataChange(unsigned short, unsigned char)
{
}

// Emits the signal for subscribers. An override that still wants them informed has to call this
// version or emit the signal itself.
void CLogicalDevice::handleEmcy(const CEmcyMsg& msg)
{
    emcyReceived(msg);
}

const char* CLogicalDevice::getEmcyErrMsg(int code) const
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return "Unknown emergency error code";
    return device->getEmcyErrMsg(code);
}

std::string CLogicalDevice::getEmcyErrMsgEx(const CEmcyMsg& msg) const
{
    const char* text = getEmcyErrMsg(msg.emergencyErrorCode());
    // A null text becomes an empty string, because std::string must not be constructed from a null
    // pointer.
    return text != nullptr ? std::string(text) : std::string();
}

int CLogicalDevice::getLastDevError(unsigned short& code)
{
    CRemoteDevice* device = CANopenNode();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    return device->getLastDevError(code);
}

void CLogicalDevice::setEventListener(IEventListener* listener)
{
    d->eventListener = listener;
}

void CLogicalDevice::setEventFlags(CHasFlags<unsigned int> flags)
{
    d->eventFlags = static_cast<unsigned int>(flags);
}

CHasFlags<unsigned int> CLogicalDevice::eventFlags() const
{
    return CHasFlags<unsigned int>(d->eventFlags.load());
}

void CLogicalDevice::emitDeviceEvent(int eventId)
{
    // Loaded once into a local, so a concurrent setEventListener(nullptr) cannot slip in between
    // the check and the call. The old listener may therefore still be called just after it was
    // replaced and has to stay valid that long.
    IEventListener* listener = d->eventListener.load();
    // The low five bits of the id select the mask bit, while the listener receives the whole id.
    // An id with extra data higher up, such as 513 = 1 + 256 * 2, is thus governed by bit 1, just
    // like plain event 1.
    if (listener != nullptr && CHasFlags<unsigned int>(d->eventFlags.load()).isBitNoSet(static_cast<unsigned char>(eventId & 31)))
        listener->deviceEvent(eventId);
}

void CLogicalDevice::setProcDataChangeCallback(const ProcDataChangeCallback& callback)
{
    std::lock_guard<std::mutex> lock(d->procDataChangedMutex);
    d->procDataChanged = callback;
}

void CLogicalDevice::processDataChanged(unsigned short index, unsigned char subIndex)
{
    // The profile's own hook runs before the callback, so whatever state it updates is current
    // when the callback looks at the device.
    handleProcDataChange(index, subIndex);
    ProcDataChangeCallback callback;
    {
        std::lock_guard<std::mutex> lock(d->procDataChangedMutex);
        // Works on a copy, so a change already past this point still calls the previous callback
        // even if a new one has been installed meanwhile.
        callback = d->procDataChanged;
    }
    // Called outside the lock, so the callback may install another.
    if (callback)
        callback(CObjDicIndex(index, subIndex));
}

// Does nothing without a node. Lock and unlock each look the node up, so it has to stay the same
// between the two calls.
void CLogicalDevice::lockDeviceAccess() const
{
    if (CRemoteDevice* device = CANopenNode())
        device->lockDeviceAccess();
}

void CLogicalDevice::unlockDeviceAccess() const
{
    if (CRemoteDevice* device = CANopenNode())
        device->unlockDeviceAccess();
}

CLogicalDeviceAccessGuard::CLogicalDeviceAccessGuard(CLogicalDevice* device)
    : m_device(device)
{
    // A null device makes the guard a no-op. Otherwise the device has to outlive the guard, whose
    // destructor uses it again.
    if (m_device != nullptr)
        m_device->lockDeviceAccess();
}

CLogicalDeviceAccessGuard::~CLogicalDeviceAccessGuard()
{
    if (m_device != nullptr)
        m_device->unlockDeviceAccess();
}

} // namespace Zub
