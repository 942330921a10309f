/*
 * Drives a USB CAN module through functions looked up at run time in libUSBCAN64.so. open() takes
 * a library reference, starts the module and its CAN channel, and only then marks the controller
 * open; close() undoes this in reverse. Reads, writes, rate changes and queries hold one mutex
 * around each library call and check the private open flag under it. The library reports received
 * frames through a callback that takes the same mutex, raises a counter and wakes a waiting
 * reader. Result bytes are sorted into success, warning and error, and errors become negative
 * return codes.
 */
#include "parlo/controller/systec_usbcan/SystecUsbCanController.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/DriverLibrary.h"
#include "platform/can/systec/usbcan.h"
#include "zub/Diag.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

namespace Zub {

namespace {

// The order must match eFunction, because an enumerator is the index by which the address is
// fetched. The assertion below compares only the number of entries, so two swapped names would
// still compile and call the wrong function.
const char* const kFunctionNames[] = {
    "UcanInitHardwareEx", "UcanInitCanEx2",    "UcanDeinitCan",          "UcanDeinitHardware",
    "UcanReadCanMsg",     "UcanWriteCanMsg",   "UcanGetStatus",          "UcanResetCan",
    "UcanSetBaudrateEx",  "UcanGetHardwareInfoEx2", "UcanGetFwVersion",
};
enum eFunction {
    F_INIT_HW, F_INIT_CAN, F_DEINIT_CAN, F_DEINIT_HW, F_READ, F_WRITE, F_STATUS, F_RESET, F_SET_BAUD, F_HW_INFO,
    F_FW_VERSION, F_COUNT
};
static_assert(sizeof kFunctionNames / sizeof kFunctionNames[0] == F_COUNT, "one name per function");

// One binding shared by all controllers in the process. It is created on first use and never
// deleted, so a controller destroyed during static destruction can still reach it.
CDriverLibrary& library()
{
    static CDriverLibrary* binding = new CDriverLibrary("libUSBCAN64.so", kFunctionNames, F_COUNT);
    return *binding;
}

// The cast is unchecked: F must be the typedef that matches the function's real signature. Call it
// only while a library reference is held, as between a successful loadLib() and its freeLib().
template <class F>
F fn(eFunction f)
{
    return reinterpret_cast<F>(library().function(f));
}

typedef UCANRET (*InitHwFn)(UCANHANDLE*, uint8_t, UCAN_CALLBACK, void*);
typedef UCANRET (*InitCanFn)(UCANHANDLE, uint8_t, const UCAN_INITPARAM*);
typedef UCANRET (*HandleFn)(UCANHANDLE);
typedef UCANRET (*ReadFn)(UCANHANDLE, UCAN_MSG*);
typedef UCANRET (*WriteFn)(UCANHANDLE, const UCAN_MSG*);
typedef UCANRET (*StatusFn)(UCANHANDLE, UCAN_STATUS*);
typedef UCANRET (*SetBaudFn)(UCANHANDLE, uint8_t, uint8_t, uint8_t, uint32_t);
typedef UCANRET (*HwInfoFn)(UCANHANDLE, UCAN_HWINFO*, void*, void*);
typedef uint32_t (*FwVersionFn)(UCANHANDLE);

constexpr unsigned char kNoData = 0x80;
constexpr unsigned char kTxFull = 0x0B;
constexpr unsigned int kRetryPauseMs = 10;

// Entries 1 to 9 are picked by the rate's numeric value. Anything else gets the fallback, so a
// rate of 0 or 10 yields 0x401C0002, the same value as entry 7.
unsigned int extendedBitRate(eBaudRate rate)
{
    static const unsigned int kValues[10] = {0x401C0002, 0x412F0077, 0x412F003B, 0x412F0017, 0x412F000B,
                                             0x401C000B, 0x401C0005, 0x401C0002, 0x401B0001, 0x40180001};
    return (rate >= 1 && rate <= 9) ? kValues[rate] : 0x401C0002;
}

// Zero is success and 0x80 upwards counts as a warning, so 0x0B is an error while 0x81 is not.
bool isError(unsigned char result)
{
    return result >= 0x01 && result <= 0x7F;
}

// "<prefix> <result> 0x<result> - <name>" at ERROR.
void logResult(const char* prefix, unsigned char result)
{
    PARLO_LOG(StackDiag::LEVEL_ERROR, "%s %d 0x%04x - %s", prefix, result, result,
              CSystecUsbCanController::resultName(result));
}

// An error is logged and mapped; a warning logged as such and taken as success.
int judge(const char* errorPrefix, unsigned char result)
{
    // mapResult() gives a negative code for every value isError() accepts, so callers can take any
    // nonzero return as failure.
    if (isError(result)) {
        logResult(errorPrefix, result);
        return CSystecUsbCanController::mapResult(result);
    }
    if (result != 0)
        logResult("Function returned warning", result);
    return 0;
}

} // namespace

// Its address is handed to the library as the callback argument, so it must stay alive and in
// place until the module has been shut down.
class CSystecUsbCanControllerPrivate
{
public:
    UCANHANDLE handle = 0;
    eBaudRate rate = BAUDRATE_500K;
    // Guards the library calls, the counter and the open state as seen by
    // reads and writes.
    mutable std::mutex mutex;
    std::condition_variable frameCounted;
    // Receive events since the last completed read. Readers only test it against zero; it is not
    // the number of frames still queued in the library.
    int received = 0;
    // Kept apart from the base class's open state so that it can be checked and changed under the
    // mutex together with the handle.
    bool open = false;

    // Static because the library takes a plain function pointer; the argument is the pointer that
    // open() passed in. It blocks while another thread holds the mutex, so no thread may wait for
    // the callback to end while holding it.
    static void onEvent(UCANHANDLE, uint32_t event, uint8_t, void* argument)
    {
        if (event != UCAN_EVENT_RECEIVE || argument == nullptr)
            return;
        auto* self = static_cast<CSystecUsbCanControllerPrivate*>(argument);
        PARLO_LOG(StackDiag::LEVEL_TRACE, "Event: RX");
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->received;
        }
        // Notified after the lock is released, so the woken reader can take the mutex at once.
        self->frameCounted.notify_all();
    }
};

CSystecUsbCanController::CSystecUsbCanController() : d(new CSystecUsbCanControllerPrivate)
{
    setTimeouts(10, 500);
    // This reference lasts for the life of the process.
    loadLib();
}

CSystecUsbCanController::~CSystecUsbCanController()
{
    // Shuts the module down before the private object goes, since the callback uses that object.
    // Does nothing when the controller is not open.
    close();
}

int CSystecUsbCanController::loadLib()
{
    if (library().acquire() == CDriverLibrary::LOADED)
        return 0;
    // Pairs the acquire even though loading failed, so callers call freeLib() only after a
    // successful loadLib().
    library().release();
    PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: ERR_PARLO_DLL_DEVICE_DRIVER - !LoadLib(USBCAN)");
    return -ZUB_ERR_CAN_DRIVER_LOAD;
}

int CSystecUsbCanController::freeLib()
{
    if (library().release())
        PARLO_LOG(StackDiag::LEVEL_INFO, "USBCAN DLL dynamically unloaded");
    return 0;
}

const char* CSystecUsbCanController::resultName(unsigned char result)
{
    // Built once and never freed. The returned names are string literals, so callers may keep the
    // pointer. A value missing from the table, such as 0x13, gives the unknown text.
    static const std::map<int, const char*>* names = new std::map<int, const char*>{
        {0x00, "USBCAN_SUCCESSFUL"},       {0x01, "USBCAN_ERR_RESOURCE"},      {0x02, "USBCAN_ERR_MAXMODULES"},
        {0x03, "USBCAN_ERR_HWINUSE"},      {0x04, "USBCAN_ERR_ILLVERSION"},    {0x05, "USBCAN_ERR_ILLHW"},
        {0x06, "USBCAN_ERR_ILLHANDLE"},    {0x07, "USBCAN_ERR_ILLPARAM"},      {0x08, "USBCAN_ERR_BUSY"},
        {0x09, "USBCAN_ERR_TIMEOUT"},      {0x0A, "USBCAN_ERR_IOFAILED"},      {0x0B, "USBCAN_ERR_DLL_TXFULL"},
        {0x0C, "USBCAN_ERR_MAXINSTANCES"}, {0x0D, "USBCAN_ERR_CANNOTINIT"},    {0x0E, "USBCAN_ERR_DISCONNECT"},
        {0x0F, "USBCAN_ERR_NOHWCLASS"},    {0x10, "USBCAN_ERR_ILLCHANNEL"},    {0x11, "USBCAN_ERR_RESERVED1"},
        {0x12, "USBCAN_ERR_ILLHWTYPE"},    {0x40, "USBCAN_ERRCMD_NOTEQU"},     {0x41, "USBCAN_ERRCMD_REGTST"},
        {0x42, "USBCAN_ERRCMD_ILLCMD"},    {0x43, "USBCAN_ERRCMD_EEPROM"},     {0x44, "USBCAN_ERRCMD_RESERVED1"},
        {0x45, "USBCAN_ERRCMD_RESERVED2"}, {0x46, "USBCAN_ERRCMD_RESERVED3"},  {0x47, "USBCAN_ERRCMD_ILLBDR"},
        {0x48, "USBCAN_ERRCMD_NOTINIT"},   {0x49, "USBCAN_ERRCMD_ALREADYINIT"}, {0x4A, "USBCAN_ERRCMD_ILLSUBCMD"},
        {0x4B, "USBCAN_ERRCMD_ILLIDX"},    {0x4C, "USBCAN_ERRCMD_RUNNING"},    {0x80, "USBCAN_WARN_NODATA"},
        {0x81, "USBCAN_WARN_SYS_RXOVERRUN"}, {0x82, "USBCAN_WARN_DLL_RXOVERRUN"}, {0x83, "USBCAN_WARN_RESERVED1"},
        {0x84, "USBCAN_WARN_RESERVED2"},   {0x85, "USBCAN_WARN_FW_TXOVERRUN"}, {0x86, "USBCAN_WARN_FW_RXOVERRUN"},
        {0x87, "USBCAN_WARN_FW_TXMSGLOST"}, {0x90, "USBCAN_WARN_NULL_PTR"},    {0x91, "USBCAN_WARN_TXLIMIT"},
        {0x92, "USBCAN_WARN_BUSY"},
    };
    auto it = names->find(result);
    return it == names->end() ? "unknown device error" : it->second;
}

// Success and the listed warnings become 0, everything else a negative code. For example 0x0B
// gives -770, 0x11 and 0x40 to 0x4C give -514, and an unlisted 0x13 gives -768.
int CSystecUsbCanController::mapResult(unsigned char r)
{
    if (r == 0x00 || (r >= 0x80 && r <= 0x87) || (r >= 0x90 && r <= 0x92))
        return 0;
    switch (r) {
    case 0x01: return -12;
    case 0x02: return -23;
    case 0x03: return -786;
    case 0x04:
    case 0x12: return -95;
    case 0x05: return -785;
    case 0x06: return -9;
    case 0x07: return -788;
    case 0x08: return -16;
    case 0x09: return -793;
    case 0x0A: return -5;
    case 0x0B: return -770;
    case 0x0C: return -24;
    case 0x0D: return -791;
    case 0x0E: return -357;
    case 0x0F: return -2;
    case 0x10: return -22;
    default:
        return (r == 0x11 || (r >= 0x40 && r <= 0x4C)) ? -514 : -768;
    }
}

int CSystecUsbCanController::open(eBaudRate rate)
{
    if (isOpen())
        return -ZUB_ERR_EBUSY;
    // Each open takes its own reference, on top of the constructor's, and every failure path below
    // must give it back.
    const int loaded = loadLib();
    if (loaded < 0)
        return PARLO_REPORT_ERROR("Return code ", loaded);
    UCANHANDLE handle = 0;
    int result = judge("UcanInitHardwareEx returned",
                       fn<InitHwFn>(F_INIT_HW)(&handle, UCAN_ANY_MODULE,
                                               &CSystecUsbCanControllerPrivate::onEvent, d.get()));
    if (result != 0) {
        freeLib();
        return result;
    }
    UCAN_INITPARAM parameters;
    // Fields not set below reach the library as zero instead of stack contents.
    std::memset(&parameters, 0, sizeof parameters);
    parameters.size = sizeof parameters;
    parameters.outputControl = 0x1A;
    parameters.acceptanceMask = 0xFFFFFFFFu;
    parameters.acceptanceCode = 0;
    parameters.baudrateEx = extendedBitRate(rate);
    parameters.rxBufferEntries = 4096;
    parameters.txBufferEntries = 4096;
    result = judge("UcanInitCanEx2 returned", fn<InitCanFn>(F_INIT_CAN)(handle, 0, &parameters));
    if (result != 0) {
        // Give the module and this open's library reference back, so the
        // next open can take the module again.
        fn<HandleFn>(F_DEINIT_HW)(handle);
        freeLib();
        return result;
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->handle = handle;
        d->rate = rate;
        // The callback may already have counted frames since the module was started. Clearing the
        // count loses none of them, because readEvent() asks the library before it looks at the
        // count.
        d->received = 0;
        d->open = true;
    }
    // Set after the private flag, so whoever sees isOpen() turn true finds the handle and flag
    // already in place.
    updateOpenState(true);
    return 0;
}

int CSystecUsbCanController::close()
{
    UCANHANDLE handle;
    {
        // Once the flag is cleared under the lock, no read or write is inside
        // the library any more and none starts.
        std::lock_guard<std::mutex> lock(d->mutex);
        // A repeated close, or one without an open, ends here, so the module is shut down once per
        // open.
        if (!d->open)
            return 0;
        d->open = false;
        handle = d->handle;
    }
    updateOpenState(false);
    // Outside the lock: ending the module joins the library's receive thread,
    // whose callback takes the lock.
    const UCANRET deinitCan = fn<HandleFn>(F_DEINIT_CAN)(handle);
    // Both shutdown calls are made before either result is judged, so a failure to end the channel
    // does not leave the module taken.
    const UCANRET deinitHw = fn<HandleFn>(F_DEINIT_HW)(handle);
    int result = judge("UcanDeinitCan returned", deinitCan);
    if (result != 0)
        return result;
    result = judge("UcanDeinitHardware returned", deinitHw);
    if (result != 0)
        return result;
    freeLib();
    return 0;
}

eBaudRate CSystecUsbCanController::getBaudRate() const
{
    // Gives 500K until an open has succeeded; a failed open or rate change leaves the previous
    // value.
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->rate;
}

int CSystecUsbCanController::changeBaudRate(eBaudRate rate)
{
    // Held over both library calls, so no frame is read or written between the reset and the new
    // rate.
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->open)
        return -ZUB_ERR_WRONG_DEVICE_STATE;
    if (rate == d->rate)
        return 0;
    int result = judge("UcanResetCan returned", fn<HandleFn>(F_RESET)(d->handle));
    if (result != 0)
        return result;
    result = judge("UcanSetBaudrate returned", fn<SetBaudFn>(F_SET_BAUD)(d->handle, 0, 0, 0, extendedBitRate(rate)));
    if (result != 0)
        return result;
    // Stored only after both calls succeeded. Otherwise a retry with the same rate would match the
    // check above and return without touching the device.
    d->rate = rate;
    return 0;
}

int CSystecUsbCanController::readEvent(CCANMsg& msg, unsigned int*)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    if (!d->open)
        return -ZUB_ERR_CAN_RX_EMPTY;
    UCAN_MSG record;
    // The library is asked first, so frames already queued are returned without waiting, even when
    // the count is zero.
    UCANRET r = fn<ReadFn>(F_READ)(d->handle, &record);
    if (r == kNoData) {
        // The wait releases the mutex, which lets the callback count a frame. An event arriving
        // between the empty read and this wait is not missed, as the callback cannot get the mutex
        // before the wait begins.
        d->frameCounted.wait_for(lock, std::chrono::milliseconds(readTimeout()), [this] { return d->received != 0 || !d->open; });
        if (d->received == 0 || !d->open)
            return -ZUB_ERR_CAN_RX_EMPTY;
        r = fn<ReadFn>(F_READ)(d->handle, &record);
    }
    d->received = 0;
    // The count may stem from a frame that an earlier call already took. The second read then
    // finds nothing, and the call reports empty before the time-out has run out.
    if (r == kNoData)
        return -ZUB_ERR_CAN_RX_EMPTY;
    if (isError(r)) {
        logResult("UcanReadCanMsg returned", r);
        return mapResult(r);
    }
    // Caps the length at the eight data bytes of a classic CAN frame: a reported 12 becomes 8.
    const unsigned char len = record.len > 8 ? 8 : record.len;
    msg.setFrame(record.id & CCANMsg::ID_MASK, len, (record.frameFormat & 0x40) ? CAN_REMOTE_FRAME : CAN_DATA_FRAME,
                 (record.frameFormat & 0x80) ? CAN_ID_29BIT : CAN_ID_11BIT);
    msg.setData(reinterpret_cast<const char*>(record.data), 0, 8);
    return 0;
}

int CSystecUsbCanController::writeMsg(const CCANMsg& msg)
{
    if (!isOpen()) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: ERR_PARLO_DLL_NOT_INITIALIZED - !isOpen()");
        return -ZUB_ERR_CAN_NOT_INITIALIZED;
    }
    UCAN_MSG record;
    std::memset(&record, 0, sizeof record);
    record.id = msg.getID();
    record.frameFormat = static_cast<uint8_t>((msg.isRTR() ? 0x40 : 0) | (msg.isExtended() ? 0x80 : 0));
    record.len = msg.getDataLen() > 8 ? 8 : msg.getDataLen();
    msg.copyDataBytes(record.data, 0, record.len);
    // Runs from before the first attempt but is tested only after a failed one and its pause, so
    // even a zero time-out tries once. With 25 ms, attempts fall at about 0, 10 and 20 ms, and the
    // call gives up at about 30.
    const CPollingTimer deadline(writeTimeout());
    for (;;) {
        UCANRET r;
        {
            // Taken anew for each attempt, and the flag checked again, because close() may run
            // during the pause.
            std::lock_guard<std::mutex> lock(d->mutex);
            if (!d->open) {
                PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: ERR_PARLO_DLL_NOT_INITIALIZED - !isOpen()");
                return -ZUB_ERR_CAN_NOT_INITIALIZED;
            }
            r = fn<WriteFn>(F_WRITE)(d->handle, &record);
        }
        // Warnings above 0x80 count as sent. 0x80 itself and a full transmit queue lead to another
        // attempt; any other error ends the call at once.
        if (r == 0 || r > kNoData)
            return 0;
        if (r == kNoData)
            logResult("Function returned warning", r);
        else if (r != kTxFull) {
            logResult("UcanWriteCanMsg returned", r);
            return mapResult(r);
        }
        // Paused without the lock, so reads and the receive callback go on.
        CThread::sleep(kRetryPauseMs);
        if (deadline.isExpired()) {
            PARLO_LOG(StackDiag::LEVEL_DEBUG, "CSystecUsbCanController::writeMsg() timeout");
            return -ZUB_ERR_CAN_TX_FULL;
        }
    }
}

// Accepts any identifier and reports success without touching the device, so callers must not
// count on fewer frames arriving.
int CSystecUsbCanController::addDeviceRxFilterID(unsigned int)
{
    return 0;
}

int CSystecUsbCanController::removeDeviceRxFilterID(unsigned int)
{
    return 0;
}

// Translates the library's status bits into this interface's state bits. It returns 4 when closed
// and 0 when the status call gives any nonzero result, which equals the answer for a status with
// no mapped bit.
unsigned int CSystecUsbCanController::getState() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->open) {
        PARLO_LOG(StackDiag::LEVEL_ERROR, "ERR: ERR_PARLO_DLL_NOT_INITIALIZED - !isOpen()");
        return 4;
    }
    UCAN_STATUS status;
    const UCANRET r = fn<StatusFn>(F_STATUS)(d->handle, &status);
    if (r != 0) {
        logResult("UcanGetStatus returned", r);
        return 0;
    }
    // Each set bit adds its state, and several bits may share one. A status of 0x0041 gives 0x10 |
    // 0x08 = 0x18; bits not listed, such as 0x0020, are ignored.
    static const struct
    {
        unsigned int bit;
        unsigned int state;
    } kMap[] = {{0x0001, 0x10}, {0x0002, 0x08}, {0x0004, 0x60},  {0x0008, 0x180}, {0x0010, 0x200},
                {0x0040, 0x08}, {0x0080, 0x10}, {0x0100, 0x4000}, {0x0400, 0x04}};
    unsigned int state = 0;
    for (const auto& m : kMap)
        if (status.canStatus & m.bit)
            state |= m.state;
    return state;
}

std::string CSystecUsbCanController::getDeviceInfo() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->open)
        return "Error - device driver not open.";
    const uint32_t v = fn<FwVersionFn>(F_FW_VERSION)(d->handle);
    std::ostringstream text;
    // The version is packed from the lowest byte up: 0x00050203 prints as V3.2r5.
    text << "Firmware Version: V" << (v & 0xFF) << "." << ((v >> 8) & 0xFF) << "r" << ((v >> 16) & 0xFF) << "\n";
    UCAN_HWINFO info;
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    // Only errors end the report here, and the firmware line is still returned; warnings let it go
    // on.
    if (isError(fn<HwInfoFn>(F_HW_INFO)(d->handle, &info, nullptr, nullptr)))
        return text.str() + "Error reading hardware info";
    // Only the low 16 bits of the product code are compared, so 0x00031122 is recognised as well
    // as 0x1122.
    text << "Device Number: " << static_cast<unsigned int>(info.deviceNumber) << "\n"
         << "Serial Number: " << info.serialNumber << "\n"
         << "Product Code: "
         << ((info.productCode & 0xFFFF) == 0x1122 ? "USB-CANmodul1" : "Error - unknown or unsupported product")
         << "\n";
    return text.str();
}

} // namespace Zub
