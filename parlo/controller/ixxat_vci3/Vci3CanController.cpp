/*
 * Drives one CAN channel of one device through function pointers taken from a library loaded at
 * run time, whose binding all controllers share. open picks a device through an enumerator, then
 * openSequence obtains device, channel and control handles and starts the control; only then does
 * the controller count as open. The enumerator stays open afterwards, because readEvent polls it
 * whenever no frame has arrived, to notice that the hardware has gone or come back. Results of the
 * library are turned into SDK codes, mostly by mapResult.
 */
#include "parlo/controller/ixxat_vci3/Vci3CanController.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/DriverLibrary.h"
#include "parlo/controller/IxxatBitTiming.h"
#include "parlo/controller/ProgressMsgListener.h"
#include "platform/can/vci3/vcinpl.h"
#include "zub/ErrorCodes.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Zub {

namespace {

// Looked up by position: entry i must be the function that eFunction value i stands for. The
// assertion below compares only the counts, so a swapped pair would compile and call the wrong
// function.
const char* const kFunctionNames[] = {
    "vciEnumDeviceOpen",      "vciEnumDeviceNext",     "vciEnumDeviceWaitEvent", "vciEnumDeviceClose",
    "vciFindDeviceByHwid",    "vciDeviceGetInfo",      "vciSelectDeviceDlg",     "vciDeviceOpen",
    "vciDeviceClose",         "canControlOpen",        "canControlInitialize",   "canControlSetAccFilter",
    "canControlStart",        "canControlAddFilterIds", "canControlRemFilterIds", "canChannelOpen",
    "canChannelInitialize",   "canChannelActivate",    "canChannelClose",        "canControlClose",
    "canChannelSendMessage",  "canChannelReadMessage", "canChannelGetStatus",
};
enum eFunction {
    F_ENUM_OPEN, F_ENUM_NEXT, F_ENUM_WAIT, F_ENUM_CLOSE, F_FIND_BY_HWID, F_GET_INFO, F_SELECT_DLG, F_DEVICE_OPEN,
    F_DEVICE_CLOSE, F_CONTROL_OPEN, F_CONTROL_INIT, F_CONTROL_ACC_FILTER, F_CONTROL_START, F_CONTROL_ADD_IDS,
    F_CONTROL_REM_IDS, F_CHANNEL_OPEN, F_CHANNEL_INIT, F_CHANNEL_ACTIVATE, F_CHANNEL_CLOSE, F_CONTROL_CLOSE,
    F_CHANNEL_SEND, F_CHANNEL_READ, F_CHANNEL_STATUS, F_COUNT
};
static_assert(sizeof kFunctionNames / sizeof kFunctionNames[0] == F_COUNT, "one name per function");

// The binding is created on first use and never deleted, so a controller destroyed during static
// destruction can still release its reference.
CDriverLibrary& library()
{
    static CDriverLibrary* binding = new CDriverLibrary("libvcinpl.so", kFunctionNames, F_COUNT);
    return *binding;
}

// The cast is unchecked: F has to match the signature of the function in that slot. Call it only
// once the binding has its functions, which open and isHwAvailable test before their first call.
template <class F>
F fn(eFunction f)
{
    return reinterpret_cast<F>(library().function(f));
}

#define VCI(name, type) fn<type>(name)

typedef VCI3_RESULT (*EnumOpenFn)(VCI3_HANDLE*);
typedef VCI3_RESULT (*EnumNextFn)(VCI3_HANDLE, VCI3_DEVICEINFO*);
typedef VCI3_RESULT (*EnumWaitFn)(VCI3_HANDLE, uint32_t);
typedef VCI3_RESULT (*HandleFn)(VCI3_HANDLE);
typedef VCI3_RESULT (*FindFn)(const char*, int64_t*);
typedef VCI3_RESULT (*GetInfoFn)(VCI3_HANDLE, VCI3_DEVICEINFO*);
typedef VCI3_RESULT (*SelectFn)(void*, int64_t*);
typedef VCI3_RESULT (*DeviceOpenFn)(int64_t, VCI3_HANDLE*);
typedef VCI3_RESULT (*ControlOpenFn)(VCI3_HANDLE, uint32_t, VCI3_HANDLE*);
typedef VCI3_RESULT (*ControlInitFn)(VCI3_HANDLE, uint8_t, uint8_t, uint8_t);
typedef VCI3_RESULT (*FilterFn)(VCI3_HANDLE, uint8_t, uint32_t, uint32_t);
typedef VCI3_RESULT (*StartFn)(VCI3_HANDLE, int);
typedef VCI3_RESULT (*ChannelOpenFn)(VCI3_HANDLE, uint32_t, int, VCI3_HANDLE*);
typedef VCI3_RESULT (*ChannelInitFn)(VCI3_HANDLE, uint16_t, uint16_t, uint16_t, uint16_t);
typedef VCI3_RESULT (*SendFn)(VCI3_HANDLE, uint32_t, const VCI3_CANMSG*);
typedef VCI3_RESULT (*ReadFn)(VCI3_HANDLE, uint32_t, VCI3_CANMSG*);
typedef VCI3_RESULT (*StatusFn)(VCI3_HANDLE, VCI3_CHANSTATUS*);

// Results that are handled individually; they also have entries in mapResult's table. kTimeout,
// for example, has index 0xE001000B - 0xE0010001 = 10 there and becomes -793.
constexpr unsigned int kCancelled = 0xE0010008u;
constexpr unsigned int kTimeout = 0xE001000Bu;
constexpr unsigned int kQueueEmpty = 0xE0010012u;
constexpr unsigned int kTxQueueFull = 0xE0010013u;

// The format needs exactly one %lx, since the result is widened to unsigned long for it.
void logError(const char* format, unsigned int result)
{
    PARLO_LOG(StackDiag::LEVEL_ERROR, format, static_cast<unsigned long>(result));
}

} // namespace

// State behind one controller. A null handle means "not held", which lets releaseHandles and close
// work after a sequence that stopped halfway.
class CVci3CanControllerPrivate
{
public:
    void* appData = nullptr;
    VCI3_HANDLE device = nullptr;
    VCI3_HANDLE control = nullptr;
    VCI3_HANDLE channel = nullptr;
    // Kept beyond open because openSequence reads it again when returning hardware is reopened.
    eBaudRate rate = BAUDRATE_500K;
    IProgressMsgListener* listener = nullptr;
    // Obtained by selectDevice and held while the controller is open, for watchDeviceList to wait
    // on.
    VCI3_HANDLE enumerator = nullptr;
    int64_t objectId = 0;
    // Filled by openSequence. Its hardware ID recognises the same device after replugging, when
    // the object ID may differ.
    VCI3_DEVICEINFO info = {};
    // Remembers a reported removal, so that it is reported once and the next sighting of the
    // device triggers the reopening.
    bool removed = false;
    bool holdsLibrary = false;

    int selectDevice(const std::string& deviceName);
    int openSequence();
    void releaseHandles();
    void closeEnumerator();
    // True when the hardware of the open channel has just been found removed.
    bool watchDeviceList();
};

// Harmless when nothing is open, so error paths can call it without checking.
void CVci3CanControllerPrivate::closeEnumerator()
{
    if (enumerator != nullptr)
        VCI(F_ENUM_CLOSE, HandleFn)(enumerator);
    enumerator = nullptr;
}

// Stores the chosen device in objectId and returns 0 with the enumerator left open; each failure
// closes it first. The index 255 stands for "no device named": a sole device is then taken
// directly, while several bring up the selection dialog.
int CVci3CanControllerPrivate::selectDevice(const std::string& deviceName)
{
    const VCI3_RESULT opened = VCI(F_ENUM_OPEN, EnumOpenFn)(&enumerator);
    if (opened != VCI3_OK) {
        closeEnumerator();
        logError("ERR: PARLO_EDLL_CFG - VCIENUMDEVICEOPEN(&hEnum) returned %lx", opened);
        return -ZUB_ERR_CAN_CFG;
    }
    // "can" anywhere in the name: the number from its fourth character.
    unsigned int index = 255;
    // Base 0 also accepts hexadecimal and octal, so "can0x10" gives 16. The remainder keeps the
    // index within 0 to 255: "can256" selects device 0, and "can255" behaves as if no device were
    // named.
    if (deviceName.find("can") != std::string::npos)
        index = static_cast<unsigned int>(std::strtoul(deviceName.c_str() + 3, nullptr, 0) % 256);

    VCI3_DEVICEINFO found;
    if (index == 255) {
        const VCI3_RESULT first = VCI(F_ENUM_NEXT, EnumNextFn)(enumerator, &found);
        if (first != VCI3_OK) {
            closeEnumerator();
            logError("ERR: PARLO_EDLL_HW_NOT_FOUND - VCIENUMDEVICENEXT() returned %lx", first);
            return -ZUB_ERR_CAN_HW_NOT_FOUND;
        }
        objectId = found.vciObjectId;
        // Looks for a second device. If there is none, the first one, already stored in objectId,
        // is the choice and no dialog appears.
        if (VCI(F_ENUM_NEXT, EnumNextFn)(enumerator, &found) != VCI3_OK)
            return 0;
        const VCI3_RESULT chosen = VCI(F_SELECT_DLG, SelectFn)(appData, &objectId);
        if (chosen == VCI3_OK)
            return 0;
        closeEnumerator();
        // Cancelling is the user's decision and not a fault, so it is returned under its own code
        // without an error log.
        if (chosen == kCancelled)
            return -ZUB_ERR_USER_ABORT;
        logError("ERR: PARLO_EDLL_CFG - VCISELECTDEVICEDLG() returned %lx", chosen);
        return -ZUB_ERR_CAN_CFG;
    }
    // Devices can only be reached in sequence, so index + 1 entries are read and the last one
    // counts: "can2" reads three. Running out of devices earlier ends in the mapped library
    // result.
    for (unsigned int i = 0; i <= index; ++i) {
        const VCI3_RESULT next = VCI(F_ENUM_NEXT, EnumNextFn)(enumerator, &found);
        if (next != VCI3_OK) {
            closeEnumerator();
            return CVci3CanController::mapResult(next);
        }
    }
    objectId = found.vciObjectId;
    return 0;
}

// Runs from objectId and rate alone, so it serves both open and the reopening in watchDeviceList.
// It stops at the first failing step; the enumerator is left to the caller.
int CVci3CanControllerPrivate::openSequence()
{
    struct Step
    {
        const char* text;
        int code;
    };
    auto fail = [this](const char* text, VCI3_RESULT result, int code) {
        logError(text, result);
        // What this attempt obtained is given back, so the next open can succeed.
        releaseHandles();
        return code;
    };
    VCI3_RESULT r = VCI(F_DEVICE_OPEN, DeviceOpenFn)(objectId, &device);
    if (r != VCI3_OK) {
        // Whatever a failed open call left in the handle must not be closed by releaseHandles. The
        // channel and control steps below do the same.
        device = nullptr;
        return fail("ERR: PARLO_EDLL_HW_NOT_AVAILABLE - VCIDEVICEOPEN() returned %lx", r, -ZUB_ERR_CAN_HW_NOT_AVAILABLE);
    }
    if ((r = VCI(F_GET_INFO, GetInfoFn)(device, &info)) != VCI3_OK)
        return fail("ERR: PARLO_EDLL_HW_NOT_AVAILABLE - VCIDEVICEGETINFO() returned %lx", r, -ZUB_ERR_CAN_HW_NOT_AVAILABLE);
    if ((r = VCI(F_CHANNEL_OPEN, ChannelOpenFn)(device, 0, 0, &channel)) != VCI3_OK) {
        channel = nullptr;
        return fail("ERR: PARLO_EDLL_HW_NOT_AVAILABLE - CANCHANNELOPEN() returned %lx", r, -ZUB_ERR_CAN_HW_NOT_AVAILABLE);
    }
    if ((r = VCI(F_CHANNEL_INIT, ChannelInitFn)(channel, 2048, 1, 512, 1)) != VCI3_OK)
        return fail("ERR: PARLO_EDLL_CFG - CANCHANNELINITIALIZE() returned %lx", r, -ZUB_ERR_CAN_CFG);
    if ((r = VCI(F_CHANNEL_ACTIVATE, StartFn)(channel, 1)) != VCI3_OK)
        return fail("ERR: PARLO_EDLL_CFG - CANCHANNELACTIVATE() returned %lx", r, -ZUB_ERR_CAN_CFG);
    if ((r = VCI(F_CONTROL_OPEN, ControlOpenFn)(device, 0, &control)) != VCI3_OK) {
        control = nullptr;
        return fail("ERR: PARLO_EDLL_HW_NOT_AVAILABLE - CANCONTROLOPEN() returned %lx", r, -ZUB_ERR_CAN_HW_NOT_AVAILABLE);
    }
    // The 16-bit timing is passed as two bytes, low byte first: 0x1C00 would go out as 0x00, then
    // 0x1C.
    const unsigned short timing = ixxatBitTiming(rate);
    if ((r = VCI(F_CONTROL_INIT, ControlInitFn)(control, 1, static_cast<uint8_t>(timing & 0xFF),
                                                 static_cast<uint8_t>(timing >> 8))) != VCI3_OK)
        return fail("ERR: PARLO_EDLL_CFG - CANCONTROLINITIALIZE() returned %lx", r, -ZUB_ERR_CAN_CFG);
    // A zero mask compares no bits, so this filter starts out open until addDeviceRxFilterID
    // narrows it.
    if ((r = VCI(F_CONTROL_ACC_FILTER, FilterFn)(control, 0, 0, 0)) != VCI3_OK)
        return fail("ERR: PARLO_EDLL_CFG - CANCONTROLSETACCFILTER() returned %lx", r, -ZUB_ERR_CAN_CFG);
    // Comes last, so the control does not run before its timing and filter are set.
    if ((r = VCI(F_CONTROL_START, StartFn)(control, 1)) != VCI3_OK)
        return fail("ERR: PARLO_EDLL_CFG - CANCONTROLSTART() returned %lx", r, -ZUB_ERR_CAN_CFG);
    return 0;
}

// Gives back what is held, the device last because channel and control were opened from it.
// Results are ignored, as this serves failed or dead connections; close reports them instead.
void CVci3CanControllerPrivate::releaseHandles()
{
    if (channel != nullptr)
        VCI(F_CHANNEL_CLOSE, HandleFn)(channel);
    if (control != nullptr)
        VCI(F_CONTROL_CLOSE, HandleFn)(control);
    if (device != nullptr)
        VCI(F_DEVICE_CLOSE, HandleFn)(device);
    channel = control = device = nullptr;
}

// Called by readEvent when no frame was waiting, so changes are noticed only while somebody keeps
// reading. The wait time of 0 makes it a poll that does not delay the reader.
bool CVci3CanControllerPrivate::watchDeviceList()
{
    if (enumerator == nullptr || VCI(F_ENUM_WAIT, EnumWaitFn)(enumerator, 0) != VCI3_OK)
        return false;
    PARLO_LOG(StackDiag::LEVEL_TRACE, "VCI Device List Changed");
    char hwid[sizeof info.uniqueHardwareId];
    std::memcpy(hwid, info.uniqueHardwareId, sizeof hwid);
    int64_t foundId = 0;
    // A list change may concern another device, so the own one is searched by its hardware ID
    // before anything is concluded.
    const bool present = VCI(F_FIND_BY_HWID, FindFn)(hwid, &foundId) == VCI3_OK;
    if (!removed && !present) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "VCI CAN hardware removed");
        removed = true;
        return true;
    }
    if (removed && present) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "VCI CAN hardware added");
        removed = false;
        // The returned device is opened under the object ID just found, since openSequence opens
        // by objectId.
        objectId = foundId;
        // The old handles died with the hardware; reopen at the recorded rate.
        releaseHandles();
        openSequence();
    }
    return false;
}

CVci3CanController::CVci3CanController() : d(new CVci3CanControllerPrivate)
{
    setTimeouts(10, 500);
    const int result = loadLib();
    // A missing function leaves the reference taken, so the destructor must release it too; only a
    // library that could not be loaded leaves nothing to release.
    d->holdsLibrary = result != -ZUB_ERR_CAN_HW_NOT_FOUND;
}

CVci3CanController::~CVci3CanController()
{
    // Must precede freeLib, because closing the handles still calls into the library.
    close();
    if (d->holdsLibrary)
        freeLib();
}

int CVci3CanController::loadLib()
{
    switch (library().acquire()) {
    case CDriverLibrary::LOADED:
        PARLO_LOG(StackDiag::LEVEL_INFO, "VCI DLL dynamically loaded");
        return 0;
    case CDriverLibrary::FUNCTION_MISSING:
        return -ZUB_ERR_CAN_FUNCTION_FAILED;
    default:
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: PARLO_EDLL_HW_NOT_FOUND - !Vci3LoadLib()");
        return -ZUB_ERR_CAN_HW_NOT_FOUND;
    }
}

int CVci3CanController::freeLib()
{
    if (library().release())
        PARLO_LOG(StackDiag::LEVEL_INFO, "VCI3 DLL dynamically unloaded");
    return 0;
}

// Results 0xE0010001 to 0xE001001A index the table from 0. For example, 0xE0010013 (kTxQueueFull)
// has index 18 and gives -770. Other nonzero results become the general -ZUB_ERR_CAN_DLL.
int CVci3CanController::mapResult(unsigned int r)
{
    static const int kTable[0x1A] = {-789, -789, -12,  -788, -785, -788, -788, -512, -514, -13, -793, -16, -311,
                                     -519, -519, -791, -517, -790, -770, -800, -517, -520, -788, -200, -791, -782};
    if (r == 0)
        return 0;
    if (r >= 0xE0010001u && r <= 0xE001001Au)
        return kTable[r - 0xE0010001u];
    return -ZUB_ERR_CAN_DLL;
}

int CVci3CanController::open(eBaudRate rate)
{
    d->rate = rate;
    if (isOpen()) {
        if (d->listener != nullptr)
            d->listener->progressMsg("Driver already initialized");
        return -ZUB_ERR_EBUSY;
    }
    if (!library().isLoaded())
        return -ZUB_ERR_CAN_HW_NOT_FOUND;
    if (!library().hasAllFunctions())
        return -ZUB_ERR_CAN_FUNCTION_FAILED;
    // A removal noted during an earlier session must not make the first list change look like a
    // return.
    d->removed = false;
    int result = d->selectDevice(deviceName());
    if (result != 0)
        return result;
    result = d->openSequence();
    if (result != 0) {
        // openSequence has already given back its own handles, so only the enumerator remains to
        // be closed.
        d->closeEnumerator();
        return result;
    }
    updateOpenState(true);
    return 0;
}

int CVci3CanController::close()
{
    if (!isOpen())
        return 0;
    // The controller counts as closed even if a call below fails; every handle is still tried and
    // then forgotten, and the failure shows only in the return value.
    updateOpenState(false);
    int result = 0;
    if (d->channel != nullptr && VCI(F_CHANNEL_CLOSE, HandleFn)(d->channel) != VCI3_OK) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "canChannelClose() did not returned VCI_OK");
        result = -ZUB_ERR_CAN_FUNCTION_FAILED;
    }
    if (d->control != nullptr && VCI(F_CONTROL_CLOSE, HandleFn)(d->control) != VCI3_OK) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "canControlClose() did not returned VCI_OK");
        result = -ZUB_ERR_CAN_FUNCTION_FAILED;
    }
    if (d->device != nullptr && VCI(F_DEVICE_CLOSE, HandleFn)(d->device) != VCI3_OK) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "vciDeviceClose() did not returned VCI_OK");
        result = -ZUB_ERR_CAN_FUNCTION_FAILED;
    }
    d->channel = d->control = d->device = nullptr;
    d->closeEnumerator();
    return result;
}

eBaudRate CVci3CanController::getBaudRate() const
{
    return d->rate;
}

// Returns 0 only when msg holds a received frame. devErrData is optional and is written only when
// the library's read did not succeed.
int CVci3CanController::readEvent(CCANMsg& msg, unsigned int* devErrData)
{
    if (!isOpen())
        return -ZUB_ERR_CAN_RX_EMPTY;
    VCI3_CANMSG record;
    const VCI3_RESULT r = VCI(F_CHANNEL_READ, ReadFn)(d->channel, readTimeout(), &record);
    if (r == VCI3_OK) {
        if (record.type == 0) {
            // The flags hold the length in the low four bits, 0x40 for remote and 0x80 for 29-bit
            // identifiers: 0x88 is an extended data frame of 8 bytes.
            const unsigned char len = record.flags & 0x0F;
            msg.setFrame(record.id & CCANMsg::ID_MASK, len, (record.flags & 0x40) ? CAN_REMOTE_FRAME : CAN_DATA_FRAME,
                         (record.flags & 0x80) ? CAN_ID_29BIT : CAN_ID_11BIT);
            msg.setData(reinterpret_cast<const char*>(record.data), 0, 8);
            return 0;
        }
        PARLO_TRACE_IF(StackDiag::TRACE_FRAMES, "EVENT: sCanMsg.id: %x  bType: %x  bFlags: %x bAccept: %x", record.id,
                       record.type, record.flags, record.accept);
        // Records of another type are consumed and reported as an empty queue, so callers see only
        // frames.
        return -ZUB_ERR_CAN_RX_EMPTY;
    }
    if (r == kTimeout || r == kQueueEmpty) {
        if (devErrData != nullptr)
            *devErrData = r;
        // The removal code appears once, on the read that discovers it; later empty reads report
        // an empty queue again.
        return d->watchDeviceList() ? -ZUB_ERR_CAN_HW_REMOVED : -ZUB_ERR_CAN_RX_EMPTY;
    }
    PARLO_TRACE_IF(StackDiag::TRACE_HW_ERRORS, "canChannelReadMessage() returned %lx", static_cast<unsigned long>(r));
    logError("canChannelReadMessage() returned %lx", r);
    if (devErrData != nullptr)
        *devErrData = r;
    return mapResult(r);
}

int CVci3CanController::writeMsg(const CCANMsg& msg)
{
    if (!isOpen()) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: ERR_PARLO_DLL_NOT_INITIALIZED - !isOpen()");
        return -ZUB_ERR_CAN_NOT_INITIALIZED;
    }
    VCI3_CANMSG record;
    std::memset(&record, 0, sizeof record);
    record.id = msg.getID();
    // The record has room for 8 data bytes, so a longer length is cut to 8. An extended remote
    // frame of length 8 gets the flags 0x08 | 0x40 | 0x80 = 0xC8.
    const unsigned char len = msg.getDataLen() > 8 ? 8 : msg.getDataLen();
    record.flags = static_cast<uint8_t>((len & 0x0F) | (msg.isRTR() ? 0x40 : 0) | (msg.isExtended() ? 0x80 : 0));
    msg.copyDataBytes(record.data, 0, len);
    const VCI3_RESULT r = VCI(F_CHANNEL_SEND, SendFn)(d->channel, writeTimeout(), &record);
    if (r == VCI3_OK)
        return 0;
    logError("CANCHANNELSENDMESSAGE() returned %lx", r);
    if (r == kTxQueueFull)
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: VCI_E_TXQUEUE_FULL");
    else if (r == kTimeout)
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: VCI_E_TIMEOUT");
    else
        logError("ERR: PARLO_EDLL - VCI3 returned %lx", r);
    return mapResult(r);
}

// Stops the control, closes the open filter set by openSequence, lists the identifier and starts
// again. The chain ends at the first failure, with r holding that result for mapResult.
int CVci3CanController::addDeviceRxFilterID(unsigned int canId)
{
    if (!isOpen())
        return -ZUB_ERR_CAN_NOT_INITIALIZED;
    VCI3_RESULT r;
    if ((r = VCI(F_CONTROL_START, StartFn)(d->control, 0)) != VCI3_OK ||
        (r = VCI(F_CONTROL_ACC_FILTER, FilterFn)(d->control, 0, 0x80000000u, 0xFFFFFFFFu)) != VCI3_OK ||
        (r = VCI(F_CONTROL_ADD_IDS, FilterFn)(d->control, 0, canId * 2, 0xFFF)) != VCI3_OK ||
        (r = VCI(F_CONTROL_START, StartFn)(d->control, 1)) != VCI3_OK)
        return mapResult(r);
    return 0;
}

// The filter list takes identifiers shifted up by one bit, as when adding: 0x123 is listed as
// 0x246. Both methods must build the same code, or the entry would not be found.
int CVci3CanController::removeDeviceRxFilterID(unsigned int canId)
{
    if (!isOpen())
        return -ZUB_ERR_CAN_NOT_INITIALIZED;
    VCI3_RESULT r;
    // The full mask removes exactly this code and leaves the others listed.
    if ((r = VCI(F_CONTROL_START, StartFn)(d->control, 0)) != VCI3_OK ||
        (r = VCI(F_CONTROL_REM_IDS, FilterFn)(d->control, 0, canId * 2, 0xFFF)) != VCI3_OK ||
        (r = VCI(F_CONTROL_START, StartFn)(d->control, 1)) != VCI3_OK)
        return mapResult(r);
    return 0;
}

// Passed to the selection dialog only, so it has to be set before open to have an effect.
void CVci3CanController::setAppData(void* data)
{
    d->appData = data;
}

// The pointer is not owned and must stay valid while set; open uses it to report that the driver
// is already open.
void CVci3CanController::setInitMsgListener(IProgressMsgListener* listener)
{
    d->listener = listener;
}

// Translates line status bits into the SDK's state bits, which add up: a lineStatus of 0x0A gives
// 0x18 | 0x400 = 0x418. The result 0 also covers a closed controller and a failed status call.
unsigned int CVci3CanController::getState() const
{
    VCI3_CHANSTATUS status;
    if (!isOpen() || VCI(F_CHANNEL_STATUS, StatusFn)(d->channel, &status) != VCI3_OK)
        return 0;
    unsigned int state = 0;
    if (status.lineStatus & 0x02)
        state |= 0x18;
    if (status.lineStatus & 0x04)
        state |= 0x60;
    if (status.lineStatus & 0x08)
        state |= 0x400;
    if (status.lineStatus & 0x10)
        state |= 0x01;
    if (status.rxOverrun)
        state |= 0x08;
    return state;
}

std::string CVci3CanController::getDeviceInfo() const
{
    if (!isOpen())
        return "Error - device driver not open.";
    const VCI3_DEVICEINFO& i = d->info;
    // One byte more than the field, so the text is terminated even when the field is filled to its
    // end.
    char hwid[sizeof i.uniqueHardwareId + 1] = {};
    std::memcpy(hwid, i.uniqueHardwareId, sizeof i.uniqueHardwareId);
    char description[sizeof i.description + 1] = {};
    std::memcpy(description, i.description, sizeof i.description);
    std::ostringstream text;
    text << "Device Name: " << description << "\n"
         << "Driver Version: " << i.driverMajor << "." << i.driverMinor << "." << i.driverRelease << "."
         << i.driverBuild << "\n"
         << "Hardware Version: " << i.hardwareMajor << "." << i.hardwareMinor << "." << i.hardwareBuild << "."
         << i.hardwareBranch << "\n"
         << "Unique Hardware ID: " << hwid << "\n"
         << "Vci Object ID: " << static_cast<long long>(i.vciObjectId) << "\n";
    return text.str();
}

// Gives 1 or 0, or a negative code if the enumeration cannot be opened, so a plain test for
// nonzero would take that error for a device.
int CVci3CanController::isHwAvailable()
{
    if (isOpen())
        return 1;
    if (!library().hasAllFunctions())
        return 0;
    // A separate local enumerator, opened and closed here, leaves the one used by watchDeviceList
    // alone.
    VCI3_HANDLE enumerator = nullptr;
    const VCI3_RESULT r = VCI(F_ENUM_OPEN, EnumOpenFn)(&enumerator);
    if (r != VCI3_OK) {
        logError("ERR: PARLO_EDLL_CFG - VCIENUMDEVICEOPEN(&hEnum) returned %lx", r);
        return -ZUB_ERR_CAN_CFG;
    }
    VCI3_DEVICEINFO info;
    const bool found = VCI(F_ENUM_NEXT, EnumNextFn)(enumerator, &info) == VCI3_OK;
    VCI(F_ENUM_CLOSE, HandleFn)(enumerator);
    return found ? 1 : 0;
}

} // namespace Zub
