/*
 * Drives Ixxat boards through two vendor libraries bound at run time: one selects a board, the
 * other operates it. open selects a board if none is chosen, takes a library reference, prepares
 * the board, sets timing, filter and queues, and starts the line; close resets the line, cancels
 * the board and drops the reference. Reads and writes use the handles that open stored, so they
 * run only while isOpen holds. A failed open gives back the reference it took, which keeps the
 * count shared by all controllers of this class right.
 */
#include "parlo/controller/ixxat_vci2/Vci2CanController.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/DriverLibrary.h"
#include "parlo/controller/IxxatBitTiming.h"
#include "parlo/controller/ProgressMsgListener.h"
#include "platform/can/vci2/vci2.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

#include <cstring>

namespace Zub {

namespace {

// The position in this table is the index vfn uses, so the order must match eVci. The assertion
// below compares the counts, not the order.
const char* const kVciNames[] = {
    "VCI_CancelBoard", "VCI_RequestObj",     "VCI_TransmitObj", "VCI2_PrepareBoard", "VCI_InitCan",    "VCI_SetAccMask",
    "VCI_ConfigQueue", "VCI_AssignRxQueObj", "VCI_StartCan",    "VCI_ResetCan",      "VCI_ReadQueObj",
};
enum eVci {
    V_CANCEL, V_REQUEST, V_TRANSMIT, V_PREPARE, V_INIT, V_ACC_MASK, V_CONFIG_QUEUE, V_ASSIGN, V_START, V_RESET, V_READ,
    V_COUNT
};
static_assert(sizeof kVciNames / sizeof kVciNames[0] == V_COUNT, "one name per function");

const char* const kXatNames[] = {"XAT_GetProductVersion", "XAT_CheckProductVersion", "XAT_SelectHardware",
                                 "XAT_InstallHardware", "XAT_GetConfig"};
enum eXat { X_PRODUCT_VERSION, X_CHECK_VERSION, X_SELECT, X_INSTALL, X_GET_CONFIG, X_COUNT };

CDriverLibrary& vci()
{
    // Allocated once and never deleted, so a controller destroyed during process exit still finds
    // its binding.
    static CDriverLibrary* binding = new CDriverLibrary("libvci11un6.so", kVciNames, V_COUNT);
    return *binding;
}

CDriverLibrary& xat()
{
    static CDriverLibrary* binding = new CDriverLibrary("libXat11reg.so", kXatNames, X_COUNT);
    return *binding;
}

// Only casts the table entry. F has to be the function's real signature, as nothing checks it, and
// the entry is null while the library is unloaded, so call the result only after loadLib
// succeeded.
template <class F>
F vfn(eVci f)
{
    return reinterpret_cast<F>(vci().function(f));
}

template <class F>
F xfn(eXat f)
{
    return reinterpret_cast<F>(xat().function(f));
}

typedef int (*PrepareFn)(uint32_t, uint16_t, const char*, uint8_t, VCI2_HANDLER, VCI2_HANDLER, VCI2_HANDLER);
typedef int (*BoardFn)(uint16_t);
typedef int (*InitFn)(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t);
typedef int (*AccFn)(uint16_t, uint8_t, uint32_t, uint32_t);
typedef int (*ConfigQueueFn)(uint16_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t*);
typedef int (*AssignFn)(uint16_t, uint16_t, uint8_t, uint32_t, uint32_t);
typedef int (*LineFn)(uint16_t, uint8_t);
typedef int (*ReadFn)(uint16_t, uint16_t, uint16_t, VCI2_OBJ*);
typedef int (*TransmitFn)(uint16_t, uint16_t, uint32_t, uint8_t, const uint8_t*);
typedef int (*RequestFn)(uint16_t, uint16_t, uint32_t, uint8_t);
typedef int (*CheckVersionFn)(const char*, const char*);
typedef int (*SelectFn)(void*, XAT_BOARD_CFG*);
typedef int (*GetConfigFn)(int, XAT_BOARD_CFG*);

void onException()
{
    PARLO_TRACE_IF(StackDiag::TRACE_HW_ERRORS, "EXCEPTION");
}

// Loads the registration library for one selection or query; false when it
// is missing, already held, or the wrong version.
bool loadXat()
{
    if (xat().acquire() == CDriverLibrary::NOT_FOUND)
        return false;
    // A count other than 1 means the library is in use elsewhere. Only two functions have to exist
    // at this point; selectHardware tests for the rest. On success the reference stays with the
    // caller, who must release it.
    if (xat().referenceCount() != 1 || xfn<void*>(X_PRODUCT_VERSION) == nullptr ||
        xfn<CheckVersionFn>(X_CHECK_VERSION) == nullptr ||
        xfn<CheckVersionFn>(X_CHECK_VERSION)("Xat11reg.dll", "01,01,0,0") != 0) {
        xat().release();
        return false;
    }
    return true;
}

} // namespace

class CVci2CanControllerPrivate
{
public:
    uint16_t board = 0;
    uint16_t txQueue = 0;
    uint16_t rxQueue = 0;
    // A boardType of 0 stands for no board chosen: open then runs selectHardware, and a failed
    // selection or preparation sets it back to 0.
    XAT_BOARD_CFG configuration = {};
    void* appData = nullptr;
    IProgressMsgListener* listener = nullptr;
    eBaudRate rate = BAUDRATE_500K;

    void progress(const char* text)
    {
        if (listener != nullptr)
            listener->progressMsg(text);
    }
    int selectHardware();
};

// Fills configuration with the board to use. If entry 1 cannot be read, entry 0 is taken without
// asking; otherwise the library's selection function decides. The two calls signal success
// differently: XAT_GetConfig with 0, XAT_SelectHardware with 1.
int CVci2CanControllerPrivate::selectHardware()
{
    if (!loadXat()) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "LoadXatLib() returned false");
        return -ZUB_ERR_CAN_DLL;
    }
    if (!xat().hasAllFunctions()) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "MapXATDialogs() failed");
        xat().release();
        return -ZUB_ERR_CAN_DLL;
    }
    bool entryZeroPath = false;
    bool found = false;
    int chosen = 0;
    if (xfn<GetConfigFn>(X_GET_CONFIG)(1, &configuration) != 0) {
        entryZeroPath = true;
        found = xfn<GetConfigFn>(X_GET_CONFIG)(0, &configuration) == 0;
    } else {
        chosen = xfn<SelectFn>(X_SELECT)(appData, &configuration);
    }
    // The outcome is already in local variables, so one release here serves success and both
    // failures.
    xat().release();
    if (entryZeroPath && !found) {
        configuration.boardType = 0;
        PARLO_LOG(StackDiag::LEVEL_ERROR, "Vci2 CAN Hardware not found");
        return -ZUB_ERR_CAN_HW_NOT_FOUND;
    }
    if (!entryZeroPath && chosen != 1) {
        configuration.boardType = 0;
        PARLO_LOG(StackDiag::LEVEL_ERROR, "CAN Hardware selection dialog canceled or failed");
        return -ZUB_ERR_USER_ABORT;
    }
    return 0;
}

CVci2CanController::CVci2CanController() : d(new CVci2CanControllerPrivate)
{
    setTimeouts(10, 10);
}

CVci2CanController::~CVci2CanController()
{
    close();
}

int CVci2CanController::loadLib()
{
    switch (vci().acquire()) {
    case CDriverLibrary::LOADED:
        PARLO_LOG(StackDiag::LEVEL_INFO, "VCI DLL dynamically loaded");
        return 0;
    case CDriverLibrary::FUNCTION_MISSING:
        return -ZUB_ERR_CAN_FUNCTION_FAILED;
    default:
        return -ZUB_ERR_CAN_HW_NOT_FOUND;
    }
}

int CVci2CanController::freeLib()
{
    // A library another controller still holds stays loaded; that is no failure.
    if (vci().release())
        PARLO_LOG(StackDiag::LEVEL_INFO, "VCI DLL dynamically unloaded");
    return 0;
}

int CVci2CanController::open(eBaudRate rate)
{
    d->rate = rate;
    // An open board is only started again, without a second library reference. changeBaudRate
    // closes first, so a new rate set that way takes the full path below.
    if (isOpen()) {
        vfn<LineFn>(V_START)(d->board, 0);
        d->progress("Driver initialized");
        return 0;
    }
    const unsigned short timing = ixxatBitTiming(rate);
    if (d->configuration.boardType == 0) {
        const int selected = d->selectHardware();
        if (selected != 0)
            return selected;
    }
    const int loaded = loadLib();
    if (loaded != 0) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "Loading VCI DLL dynamically caused error %x", static_cast<unsigned int>(loaded));
        // A missing function leaves a reference taken.
        if (loaded == -ZUB_ERR_CAN_FUNCTION_FAILED)
            freeLib();
        return loaded;
    }
    d->progress("Preparing bus interface hardware...");
    const int board = vfn<PrepareFn>(V_PREPARE)(d->configuration.boardType, d->configuration.boardIndex, nullptr, 0,
                                                nullptr, nullptr, &onException);
    // No board handle exists yet, so there is nothing to cancel; clearing boardType makes the next
    // open select anew.
    if (board < 0) {
        d->configuration.boardType = 0;
        freeLib();
        return -ZUB_ERR_CAN_HW_NOT_FOUND;
    }
    d->board = static_cast<uint16_t>(board);
    // A failure from here on gives the prepared board back, so the next open
    // can prepare it again.
    auto fail = [this](const char* trace, const char* error, int result, int code) {
        // Bit 200h is not in the mask A829h, so this line is not written; the ERROR line below
        // carries the failure.
        PARLO_TRACE_IF(StackDiag::TRACE_VCI2_OPEN, "%s", trace);
        PARLO_LOG(StackDiag::LEVEL_ERROR, error, static_cast<unsigned int>(result));
        vfn<BoardFn>(V_CANCEL)(d->board);
        freeLib();
        return code;
    };
    // Each step counts as done only with 1. A result of 0 stops at once through fail, while any
    // other value is caught by the loop after the last step: 1, 1, -3, 1, 1, 1 ends with the board
    // cancelled and -ZUB_ERR_CAN_CFG.
    int results[6];
    // The timing word is split into its two registers: 1C03h gives 03h for BTR0 and 1Ch for BTR1.
    results[0] = vfn<InitFn>(V_INIT)(d->board, 0, static_cast<uint8_t>(timing & 0xFF), static_cast<uint8_t>(timing >> 8), 0);
    if (results[0] == 0)
        return fail("VCI_InitCan error", "VCI_INITCAN() returned error %08x", results[0], -ZUB_ERR_CAN_HW_NOT_AVAILABLE);
    d->progress("Board initialized");
    results[1] = vfn<AccFn>(V_ACC_MASK)(d->board, 0, 0, 0);
    if (results[1] == 0)
        return fail("VCI_SetAccMask error", "VCI_SETACCMASK() returned error %08x", results[1], -ZUB_ERR_CAN_CFG);
    results[2] = vfn<ConfigQueueFn>(V_CONFIG_QUEUE)(d->board, 0, VCI2_QUEUE_TX, 1024, 0, 0, 0, &d->txQueue);
    if (results[2] == 0)
        return fail("VCI_ConfigQueue TX error", "VCI_CONFIGQUEUE() returned error %08x", results[2], -ZUB_ERR_CAN_CFG);
    results[3] = vfn<ConfigQueueFn>(V_CONFIG_QUEUE)(d->board, 0, VCI2_QUEUE_RX, 1024, 0, 0, 100, &d->rxQueue);
    if (results[3] == 0)
        return fail("VCI_ConfigQueue RX error", "VCI_CONFIGQUEUE() returned error %08x", results[3], -ZUB_ERR_CAN_CFG);
    // Needs the handle that the receive queue call just wrote, so that call has to come first.
    results[4] = vfn<AssignFn>(V_ASSIGN)(d->board, d->rxQueue, 1, 0x100, 0);
    if (results[4] == 0)
        return fail("VCI_AssignRxQueObj error", "VCI_ASSIGNRXQUEOBJ() returned error %08x", results[4], -ZUB_ERR_CAN_CFG);
    d->progress("Hardware configured");
    results[5] = vfn<LineFn>(V_START)(d->board, 0);
    if (results[5] == 0)
        return fail("VCI_StartCan error", "VCI_STARTCAN() returned error %08x", results[5], -ZUB_ERR_CAN_CFG);
    bool allOk = true;
    for (int r : results)
        allOk = allOk && r == 1;
    int result = 0;
    if (allOk) {
        // Set only after every step succeeded, so an open controller has its board and queue
        // handles filled in.
        updateOpenState(true);
        PARLO_LOG(StackDiag::LEVEL_INFO, "CAN controller initialized");
    } else {
        vfn<BoardFn>(V_CANCEL)(d->board);
        freeLib();
        result = -ZUB_ERR_CAN_CFG;
    }
    d->progress("Driver initialized");
    return result;
}

int CVci2CanController::close()
{
    if (!isOpen())
        return 0;
    // Marked closed first, so later reads and writes turn back before they touch the board. Both
    // vendor calls are made even if the first fails, and the library reference is dropped either
    // way. The chosen configuration stays, so the next open skips the selection.
    updateOpenState(false);
    int result = 0;
    if (vfn<LineFn>(V_RESET)(d->board, 0) != 1) {
        PARLO_LOG(StackDiag::LEVEL_INFO, "VCI_ResetCan() did not returned VCI_OK");
        result = -ZUB_ERR_CAN_FUNCTION_FAILED;
    }
    if (vfn<BoardFn>(V_CANCEL)(d->board) != 1) {
        PARLO_LOG(StackDiag::LEVEL_INFO, "VCI_CancelBoard() did not returned VCI_OK");
        result = -ZUB_ERR_CAN_FUNCTION_FAILED;
    }
    freeLib();
    return result;
}

eBaudRate CVci2CanController::getBaudRate() const
{
    return d->rate;
}

int CVci2CanController::readEvent(CCANMsg& msg, unsigned int* devErrData)
{
    if (!isOpen())
        return -ZUB_ERR_CAN_RX_EMPTY;
    VCI2_OBJ object;
    const int r = vfn<ReadFn>(V_READ)(d->board, d->rxQueue, 1, &object);
    if (r == 0) {
        // The read time-out is a plain sleep after finding the queue empty; a frame that arrives
        // meanwhile is left for the next call.
        if (readTimeout() != 0)
            CThread::sleep(readTimeout());
        if (devErrData != nullptr)
            *devErrData = 0;
        return -ZUB_ERR_CAN_RX_EMPTY;
    }
    if (r == 1) {
        // The low four bits are the length and 10h marks a remote frame: 18h is a remote frame of
        // length 8, 08h a data frame of length 8.
        msg.setFrame(object.id & CCANMsg::ID_MASK, object.lengthAndRemote & 0x0F,
                     (object.lengthAndRemote & 0x10) ? CAN_REMOTE_FRAME : CAN_DATA_FRAME, CAN_ID_11BIT);
        msg.setData(reinterpret_cast<const char*>(object.data), 0, 8);
        msg.setTimestamp(object.timeStamp);
        PARLO_TRACE_IF(StackDiag::TRACE_FRAMES, "RX CAN %x", object.id);
        return 0;
    }
    PARLO_TRACE_IF(StackDiag::TRACE_HW_ERRORS, "HW Controller Error %lx", static_cast<unsigned long>(r));
    PARLO_LOG(StackDiag::LEVEL_ERROR, "CAN hardware error %lx", static_cast<unsigned long>(r));
    if (devErrData != nullptr)
        *devErrData = static_cast<unsigned int>(r);
    // Vendor codes without a case of their own become -ZUB_ERR_CAN_DLL; the raw value is still
    // available through devErrData.
    switch (r) {
    case -5: return -ZUB_ERR_CAN_RX_OVERRUN;
    case -3: return -ZUB_ERR_CAN_PARAM;
    case -2: return -ZUB_ERR_CAN_NOT_SUPPORTED;
    case -1: return -ZUB_ERR_CAN_FUNCTION_FAILED;
    default: return -ZUB_ERR_CAN_DLL;
    }
}

int CVci2CanController::writeMsg(const CCANMsg& msg)
{
    if (!isOpen()) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: PARLO_EDLL_HW_NOT_AVAILABLE");
        return -ZUB_ERR_CAN_HW_NOT_AVAILABLE;
    }
    // Capped because the buffer below holds 8 bytes; its zero initialiser pads shorter frames.
    const unsigned char len = msg.getDataLen() > 8 ? 8 : msg.getDataLen();
    int r;
    if (msg.isRTR()) {
        r = vfn<RequestFn>(V_REQUEST)(d->board, d->txQueue, msg.getID(), len);
    } else {
        unsigned char data[8] = {};
        msg.copyDataBytes(data, 0, len);
        r = vfn<TransmitFn>(V_TRANSMIT)(d->board, d->txQueue, msg.getID(), len, data);
    }
    if (r == 1) {
        PARLO_TRACE_IF(StackDiag::TRACE_FRAMES, "TX CAN %x", msg.getID());
        return 0;
    }
    int code;
    // A full transmit queue is reported at once. The write time-out is not used here, so waiting
    // or retrying is up to the caller.
    if (r == 0) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: PARLO_EDLL_TXFULL");
        code = -ZUB_ERR_CAN_TX_FULL;
    } else if (r == -6) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: PARLO_EDLL_HWERR");
        code = -ZUB_ERR_CAN_HW;
    } else if (r == -3) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: PARLO_EPARAM");
        code = -ZUB_ERR_PARAM_RANGE;
    } else {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: PARLO_EDLL");
        code = -ZUB_ERR_CAN_DLL;
    }
    PARLO_TRACE_IF(StackDiag::TRACE_HW_ERRORS, "CAN hardware error");
    PARLO_LOG(StackDiag::LEVEL_ERROR, "CAN hardware error %x", static_cast<unsigned int>(code));
    return code;
}

void CVci2CanController::setBus(ICANBus*)
{
    // Not used by this driver; no check either.
}

void CVci2CanController::setAppData(void* data)
{
    // Handed to XAT_SelectHardware as its first argument, so it has to be set before the open that
    // selects a board.
    d->appData = data;
}

void CVci2CanController::setInitMsgListener(IProgressMsgListener* listener)
{
    // Kept as a bare pointer: the listener must outlive its use here or be replaced by null, which
    // progress skips.
    d->listener = listener;
}

int CVci2CanController::isHwAvailable()
{
    if (isOpen())
        return 1;
    // The selection library is loaded for the query only; missing, no board.
    if (!loadXat())
        return 0;
    // A local configuration keeps the query from overwriting the board chosen by selectHardware.
    // XAT_GetConfig is tested for null because loadXat does not require it.
    XAT_BOARD_CFG configuration;
    const bool found = xfn<GetConfigFn>(X_GET_CONFIG) != nullptr && xfn<GetConfigFn>(X_GET_CONFIG)(0, &configuration) == 0;
    xat().release();
    return found ? 1 : 0;
}

} // namespace Zub
