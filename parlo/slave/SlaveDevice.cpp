/*
 * Runs a CANopen slave node by tying an NMT slave, heartbeat, error handler, LED and PDOs to one
 * object dictionary and driving them from a periodic cycle. Construction fills the dictionary; a
 * bus is attached afterwards, and process() is then repeated by the device thread or in the
 * caller's thread. NMT state changes come back through a signal to onNodeStateEntered, which
 * triggers heartbeat, PDO sending and the two resets. The node id and bit rate are shared between
 * dictionary writes and those resets, which read them under the dictionary guard. Teardown needs
 * the cycle stopped before the parts it uses are destroyed.
 */
#include "parlo/slave/SlaveDevice.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/slave/SlaveDevice_p.h"
#include "zub/ErrorCodes.h"
#include "zub/Magnitude.h"

#include <algorithm>

namespace Zub {

namespace {

// The CiA vendor id this build puts into 1018h sub 1.
constexpr std::uint32_t ORLIX_CIA_VENDOR_ID = 0x00000319u;
// Low half of the device type in 1000h; 012Dh is 301 in decimal.
constexpr std::uint32_t DEVICE_PROFILE_301 = 0x012Du;
// Applies to each direction: setUp numbers the receive and the transmit PDOs 0 to 3, and RxPDO(4)
// or TxPDO(4) gives null.
constexpr unsigned char PDO_COUNT = 4;

// Write hook for 2000h. Despite its name it also accepts: true means the value was stored, false
// that the abort code was set. Bit 7 decides, so 7Fh passes and 80h is refused.
bool refuseNodeId(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    const std::uint8_t value = *static_cast<const std::uint8_t*>(param.newData);
    if (value & 0x80) {
        param.abortCode = SDO_ABORT_VALUE_RANGE;
        return false;
    }
    // The hook stores the value itself, and only after the check, so a refused write leaves the
    // old value in place.
    entry->writeData(param.newData);
    return true;
}

// Write hook for 2001h, with the same contract as refuseNodeId. The value is put together low byte
// first whatever the host's byte order: F4h 01h gives 01F4h, which is 500 and accepted.
bool refuseBitRate(CLocalObjDicEntry* entry, CObjDicWriteParam& param)
{
    const auto* bytes = static_cast<const std::uint8_t*>(param.newData);
    const std::uint16_t value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    // In kbit/s, the unit resetApplication passes to fromKBitInteger. Only exact matches pass: 100
    // is refused although it lies between two listed rates.
    static const std::uint16_t kRates[] = {10, 20, 50, 125, 250, 500, 800, 1000};
    if (std::find(std::begin(kRates), std::end(kRates), value) == std::end(kRates)) {
        param.abortCode = SDO_ABORT_VALUE_RANGE;
        return false;
    }
    entry->writeData(param.newData);
    return true;
}

// Write hooks are bound to an object; these two need none.
struct CEntryHooks
{
    bool nodeId(CLocalObjDicEntry* entry, CObjDicWriteParam& param) { return refuseNodeId(entry, param); }
    bool bitRate(CLocalObjDicEntry* entry, CObjDicWriteParam& param) { return refuseBitRate(entry, param); }
};
// The write callbacks are given its address, so it must outlive the entries that use them. It has
// no state, so all nodes can share it.
CEntryHooks g_hooks;

} // namespace

void CSlaveDeviceThread::run()
{
    // The condition is tested once per pass, so ending the thread can take a full cycle plus one
    // sleep. A long cycle time therefore also lengthens stopProcessing.
    while (isActive()) {
        m_d->q->process();
        // Read anew on each pass, so a changed cycle time counts from the next sleep. The sleep is
        // added to the run time of process(); it is not a fixed period.
        CThread::sleep(m_d->cycleTimeMs.load());
    }
}

void CSlaveDevicePrivate::onNodeStateEntered(unsigned short state)
{
    switch (state) {
    case CNmtSlave::OPERATIONAL:
        for (auto& pdo : txPdos)
            pdo->sendEventDrivenPDO(CSlaveTxPDO::SEND_ALWAYS);
        break;
    case CNmtSlave::STOPPED:
        // A transfer cut off by the stop is not taken up again later.
        q->discardTransfer();
        break;
    case CNmtSlave::PRE_OPERATIONAL:
        q->startHeartbeat();
        break;
    case CNmtSlave::RESET_APPLICATION:
        // The result can be dropped, as resetApplication passes a failure to the error handler
        // itself; resetComm below does the same.
        q->resetApplication();
        break;
    case CNmtSlave::RESET_COMMUNICATION:
        // The heartbeat comes back with pre-operational, its first frame at once.
        q->stopHeartbeat();
        q->resetComm();
        break;
    default:
        break;
    }
}

// True only if a running thread was stopped and ended within 1000 ms. False covers the other
// cases: no thread running, a call from the device thread itself, or a wait that ran out.
bool CSlaveDevicePrivate::onBusClosing()
{
    if (!thread || !thread->isActive())
        return false;
    // Requested before the check for the own thread, so that the loop ends even where waiting for
    // it is impossible.
    thread->requestStop();
    // Closed from the node's own cycle: the thread ends when it returns.
    if (isDeviceThread())
        return false;
    return thread->waitForCompletion(1000);
}

// Undoes what setBus did for the NMT slave and the receive PDOs. The node's own listener entry is
// not touched here; the destructor removes it separately.
void CSlaveDevicePrivate::leaveFollowedBus()
{
    CCANopenBus* bus = followedBus;
    if (bus == nullptr)
        return;
    // Cleared first, so a further call returns at once and setBus sees that no bus is followed.
    followedBus = nullptr;
    bus->aboutToClose.disconnect(this);
    // Only where they are the ones filed: another node's may be there now.
    const auto leave = [bus](CCANListener& listener) {
        if (bus->listener(listener.getCanId()) == &listener)
            bus->removeListener(listener);
    };
    if (nmtSlave)
        leave(*nmtSlave);
    for (auto& pdo : rxPdos)
        leave(*pdo);
}

CSlaveDevice::CSlaveDevice(unsigned char nodeId)
    : CSlaveDevice(std::make_unique<CSlaveDevicePrivate>(), nodeId)
{
}

CSlaveDevice::CSlaveDevice(std::unique_ptr<CSlaveDevicePrivate> priv, unsigned char nodeId)
    : CSDOServer(nodeId)
    , d(std::move(priv))
{
    // The thread and the state handler reach the node through q, so it must be set before setUp
    // creates and connects them.
    d->q = this;
    d->nodeId = nodeId;
    setUp();
}

void CSlaveDevice::setUp()
{
    // Keeps the upper 16 bits and replaces the lower ones: 00020000h would become 0002012Dh.
    d->deviceType = (d->deviceType & 0xFFFF0000u) | DEVICE_PROFILE_301;
    d->vendorId = ORLIX_CIA_VENDOR_ID;
    d->bitRate = 1000;
    d->thread = std::make_unique<CSlaveDeviceThread>(d.get());
    d->privateBus = std::make_unique<CCANopenBus>();

    d->nmtSlave = std::make_unique<CNmtSlave>(this);
    d->nmtSlave->nodeStateSignal.connect(d.get(), &CSlaveDevicePrivate::onNodeStateEntered);

    CLocalObjDictionary& dictionary = *objectDictionary();
    d->heartbeat = std::make_unique<CHeartbeatProducer>(0, this);
    d->heartbeat->registerObjDicEntries(dictionary);
    d->errorHandler = std::make_unique<CSlaveErrorHandler>(this);
    d->errorHandler->registerObjDicEntries(dictionary);
    d->led = std::make_unique<CLedIndicator>(this);
    for (unsigned char number = 0; number < PDO_COUNT; ++number) {
        d->rxPdos.push_back(std::make_unique<CSlaveRxPDO>(this, number));
        d->rxPdos.back()->registerObjDicEntries(dictionary);
    }
    for (unsigned char number = 0; number < PDO_COUNT; ++number) {
        d->txPdos.push_back(std::make_unique<CSlaveTxPDO>(this, number));
        d->txPdos.back()->registerObjDicEntries(dictionary);
    }

    // The entries are given the addresses of fields in d, so d must stay in place as long as the
    // dictionary can be accessed.
    addObjDicEntry(0x1000, 0, &d->deviceType, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                   OBJDIC_PDO_MAPPING_NONE);
    addConstObjDicEntry(0x1018, 0, 4, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY);
    // The order fixes the sub-index: sub 1 is the vendor id, and sub 3 takes identity[2], the
    // revision number.
    std::uint32_t* identity[] = {&d->vendorId, &d->productCode, &d->revisionNumber, &d->serialNumber};
    for (unsigned char sub = 1; sub <= 4; ++sub)
        addObjDicEntry(0x1018, sub, identity[sub - 1], 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                       OBJDIC_ACCESS_READ_ONLY, OBJDIC_PDO_MAPPING_NONE);
    // A write changes only the stored id. The COB-IDs follow when resetComm calls setDefaultCOBIDs
    // with it.
    addObjDicEntry(0x2000, 0, &d->nodeId, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                   OBJDIC_PDO_MAPPING_NONE)
        ->setEntryWriteCallback(ObjDicEntryWriteCallback(&g_hooks, &CEntryHooks::nodeId));
    // A new rate reaches the controller at the next resetApplication, not at the write.
    addObjDicEntry(0x2001, 0, &d->bitRate, 2, CANOPEN_UNSIGNED16, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                   OBJDIC_PDO_MAPPING_NONE)
        ->setEntryWriteCallback(ObjDicEntryWriteCallback(&g_hooks, &CEntryHooks::bitRate));
    addConstObjDicEntry(0x2004, 0, 16, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY);
    // Sub 0 holds the count, so the values are shifted by one: sub 1 is applicationValues[0] and
    // sub 16 is applicationValues[15].
    for (unsigned char sub = 1; sub <= 16; ++sub)
        addObjDicEntry(0x2004, sub, &d->applicationValues[sub - 1], 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                       OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE);
}

CSlaveDevice::~CSlaveDevice()
{
    // Everything that runs the parts stops before any part goes: the device
    // thread, then the heartbeat timer; the signal connections last.
    stopProcessing();
    d->thread.reset();
    if (d->privateBus && getBus() == d->privateBus.get()) {
        d->privateBus->close();
        d->privateBus->removeAllListeners();
    }
    // No frame may reach the node, its NMT slave or its RxPDOs once they go.
    if (CCANopenBus* bus = getBus()) {
        if (bus->listener(getCanId()) == this)
            bus->removeListener(*this);
    }
    d->leaveFollowedBus();
    d->heartbeat.reset();
    d->disconnect_all();
    d->nmtSlave.reset();
    d->rxPdos.clear();
    d->txPdos.clear();
    d->errorHandler.reset();
    d->led.reset();
    // The bus was given a plain pointer to the controller, so it goes first and the controller
    // after it.
    d->privateBus.reset();
    d->privateController.reset();
}

unsigned char CSlaveDevice::getNodeId() const
{
    // A dictionary write to 2000h may change the id from another thread.
    CObjDicAccessGuard guard(objectDictionary());
    return d->nodeId;
}

unsigned char CSlaveDevice::getNmtState() const
{
    return d->nmtSlave ? d->nmtSlave->getNmtState() : 0;
}

bool CSlaveDevice::isNmtState(unsigned char state) const
{
    return getNmtState() == state;
}

bool CSlaveDevice::isSdoAvailable() const
{
    return getNmtState() != CNmtSlave::STOPPED;
}

CNmtSlave* CSlaveDevice::NMTSlave() const
{
    return d->nmtSlave.get();
}

CSlaveErrorHandler* CSlaveDevice::errorHandler() const
{
    return d->errorHandler.get();
}

CLedIndicator* CSlaveDevice::LEDIndicator() const
{
    return d->led.get();
}

CHeartbeatProducer* CSlaveDevice::heartbeatProducer() const
{
    return d->heartbeat.get();
}

CSlaveRxPDO* CSlaveDevice::RxPDO(unsigned int number) const
{
    return number < d->rxPdos.size() ? d->rxPdos[number].get() : nullptr;
}

CSlaveTxPDO* CSlaveDevice::TxPDO(unsigned int number) const
{
    return number < d->txPdos.size() ? d->txPdos[number].get() : nullptr;
}

void CSlaveDevice::lockDataAccess() const
{
    d->dataMutex.lock();
}

void CSlaveDevice::unlockDataAccess() const
{
    d->dataMutex.unlock();
}

void CSlaveDevice::setHeartbeatTimeMsecs(std::uint16_t ms)
{
    if (d->heartbeat)
        d->heartbeat->setHeartbeatTimeMsecs(ms);
}

void CSlaveDevice::setProcessCycleTime(std::uint32_t ms)
{
    d->cycleTimeMs = ms;
}

std::uint32_t CSlaveDevice::processCycleTime() const
{
    return d->cycleTimeMs;
}

std::string CSlaveDevice::H100A_manufacturerSoftwareVersion() const
{
    // The returned string is copied before the guard is destroyed, so the copy is made under the
    // lock.
    CSlaveDeviceAccessGuard guard(this);
    return d->softwareVersion;
}

// Zero and positive results are ignored, so a call's result can be passed on unchecked.
void CSlaveDevice::reportErrorResult(int result, std::uint16_t errorCode, eErrRegBit bit)
{
    if (result < 0)
        reportErrorOccurred(errorCode, bit, magnitude(result));
}

void CSlaveDevice::reportFatalError(int result)
{
    if (result >= 0)
        return;
    PARLO_LOG(StackDiag::LEVEL_ERROR, "%s %d 0x%04x - %s", "Fatal error reported!", result, magnitude(result),
              ErrorToString(result));
    if (d->errorHandler)
        d->errorHandler->reportFatalError();
}

void CSlaveDevice::startProcessing(eProcessingThread where)
{
    if (where == DEVICE_THREAD) {
        if (!d->thread->isActive())
            d->thread->start();
        return;
    }
    PARLO_LOG(StackDiag::LEVEL_TRACE, "THREAD: ID: %llud %s start\n",
              static_cast<unsigned long long>(CThread::currentThreadId()), "CANopen main thread");
    // This loop has no exit, so the call does not return; stopProcessing acts on the device thread
    // only.
    for (;;) {
        process();
        CThread::sleep(d->cycleTimeMs.load());
    }
}

// Returns 0 once the thread has ended or if there is none, and -ZUB_ERR_EDEADLK when called from
// the device thread, which is then still running.
int CSlaveDevice::stopProcessing()
{
    if (!d->thread)
        return 0;
    d->thread->requestStop();
    // From the node's own cycle (processApplication, say) the thread cannot
    // wait for itself: it ends once the cycle returns.
    if (d->isDeviceThread())
        return -ZUB_ERR_EDEADLK;
    // Waits without limit, in steps of 1000 ms, because callers such as the destructor destroy
    // what the thread uses right afterwards.
    while (!d->thread->waitForCompletion(1000)) {
    }
    return 0;
}

bool CSlaveDevice::isProcessing() const
{
    return d->thread && d->thread->isActive();
}

// Prepares the node's private bus but does not open the controller; resetApplication does that
// through connectToNetwork.
int CSlaveDevice::createAndSetupBusObject(const std::string& deviceName)
{
    d->privateBus->addListener(*this);
    std::unique_ptr<ICANController> controller(ICANController::createController(""));
    if (!controller)
        return -ZUB_ERR_ENOTSUP;
    controller->setDeviceName(deviceName);
    // The bus switches to the new controller before the move below destroys any earlier one, so it
    // is not left pointing at a deleted object.
    d->privateBus->setController(controller.get());
    d->privateController = std::move(controller);
    d->privateBus->enableCANRxFilterSupport(true);
    return 0;
}

void CSlaveDevice::setBus(CCANopenBus* bus)
{
    CSDOServer::setBus(bus);
    // Taken off a bus, or moved to another: the node's other listeners go
    // with it, from the bus they were filed on.
    if (d->followedBus != bus)
        d->leaveFollowedBus();
    if (bus == nullptr)
        return;
    bus->addListener(*d->nmtSlave);
    for (auto& pdo : d->rxPdos)
        bus->addListener(*pdo);
    // Setting the same bus again files the listeners anew but must not connect the signal a second
    // time.
    if (d->followedBus != bus) {
        bus->aboutToClose.connect(d.get(), &CSlaveDevicePrivate::busClosing);
        d->followedBus = bus;
    }
}

int CSlaveDevice::writeCANMsg(const CCANMsg& frame)
{
    // Without an open controller the node drops its frames.
    if (!isControllerOpen())
        return 0;
    const int result = getBus()->writeMsg(frame);
    // -770 is reported under its own error code, any other failure under 8100h. The caller gets
    // the result either way, but a frame dropped above also gives 0, like a sent one.
    if (result == -770)
        reportErrorOccurred(0x8110, ERR_REG_COMMUNICATION, 0);
    else if (result != 0)
        reportErrorOccurred(0x8100, ERR_REG_COMMUNICATION, 0);
    return result;
}

unsigned int CSlaveDevice::controllerState() const
{
    CCANopenBus* bus = getBus();
    ICANController* controller = bus != nullptr ? bus->CANController() : nullptr;
    return controller != nullptr ? controller->getState() : 0u;
}

bool CSlaveDevice::isControllerOpen() const
{
    CCANopenBus* bus = getBus();
    ICANController* controller = bus != nullptr ? bus->CANController() : nullptr;
    return controller != nullptr && controller->isOpen();
}

// Unlike writeCANMsg, this neither checks that the controller is open nor reports an error;
// without a bus it returns 0.
int CSlaveDevice::writeMsgToBus(const CCANMsg& frame)
{
    CCANopenBus* bus = getBus();
    return bus != nullptr ? bus->writeMsg(frame) : 0;
}

void CSlaveDevice::init()
{
}

int CSlaveDevice::process()
{
    // With a fatal error only the LED is still served: NMT, application and PDOs are skipped in
    // each cycle while it lasts.
    if (d->errorHandler->hasFatalError()) {
        d->led->indicateDeviceProfileError(true);
        d->led->process();
        return 0;
    }
    d->nmtSlave->process();
    // Runs before the PDOs, so that values it changes can go out in the same cycle.
    processApplication();
    if (isControllerOpen()) {
        processTPDOs();
        d->errorHandler->process();
    }
    d->led->process();
    return 0;
}

int CSlaveDevice::processApplication()
{
    return 0;
}

int CSlaveDevice::processTPDOs()
{
    for (auto& pdo : d->txPdos)
        pdo->process();
    return 0;
}

void CSlaveDevice::reportErrorOccurred(std::uint16_t errorCode, eErrRegBit bit, std::uint64_t manufacturerField)
{
    if (d->errorHandler)
        d->errorHandler->reportErrorOccurred(errorCode, bit, manufacturerField);
}

// Carries on after a failure so that the remaining parts are still reset. The heartbeat stopped
// here starts again when the node enters pre-operational.
int CSlaveDevice::resetApplication()
{
    stopHeartbeat();
    if (CLocalObjDictionary* dictionary = objectDictionary()) {
        const int result = dictionary->restoreParameters();
        // A dictionary that cannot restore parameters only causes a warning. Neither outcome of
        // the restore affects the return value.
        if (result == -ZUB_ERR_ENOSYS)
            PARLO_LOG(30000, "%s %d 0x%04x - %s", "objectDictionary()->restoreParameters() not implemented", result,
                      magnitude(result), ErrorToString(result));
        else if (result < 0)
            PARLO_LOG(StackDiag::LEVEL_ERROR, "%s %d 0x%04x - %s",
                      "objectDictionary()->restoreParameters() returned error", result, magnitude(result),
                      ErrorToString(result));
    }
    // Keeps the last failure only: if a PDO init and then the bit rate change fail, the latter is
    // reported and returned.
    int failure = 0;
    for (auto& pdo : d->rxPdos)
        if (const int result = pdo->init(); result != 0)
            failure = result;
    for (auto& pdo : d->txPdos)
        if (const int result = pdo->init(); result != 0)
            failure = result;
    CCANopenBus* bus = getBus();
    ICANController* controller = bus != nullptr ? bus->CANController() : nullptr;
    if (controller != nullptr) {
        std::uint16_t kbit;
        {
            // Copied in its own scope, so that the dictionary is not locked during the controller
            // calls below.
            CObjDicAccessGuard guard(objectDictionary());
            kbit = d->bitRate;
        }
        const eBaudRate rate = CANBaudRate::fromKBitInteger(kbit, BAUDRATE_1000K);
        int result = 0;
        // An open controller is touched only if the rate differs: at 1000 kbit/s with 250 stored
        // it is changed, with 1000 stored it is left alone. A closed one is connected at the
        // stored rate.
        if (controller->isOpen()) {
            if (rate != controller->getBaudRate())
                result = controller->changeBaudRate(rate);
        } else {
            result = bus->connectToNetwork(rate);
        }
        if (result != 0)
            failure = result;
    }
    if (failure != 0)
        reportErrorOccurred(0x6000, ERR_REG_GENERIC, magnitude(failure));
    return failure;
}

int CSlaveDevice::resetComm()
{
    // The COB-IDs are set even with a closed controller. The receive filters come last, so that
    // they are updated with the new ids in place.
    setDefaultCOBIDs(getNodeId());
    if (d->heartbeat)
        d->heartbeat->setDefaultCOBID();
    if (!isControllerOpen())
        return 0;
    const int result = getBus()->updateRxFilters();
    if (result != 0)
        reportErrorOccurred(0x6000, ERR_REG_GENERIC, magnitude(result));
    return result;
}

void CSlaveDevice::startHeartbeat()
{
    // A heartbeat already running is left alone, so entering pre-operational again does not
    // restart it.
    if (d->heartbeat && !d->heartbeat->isActive())
        d->heartbeat->start();
}

void CSlaveDevice::stopHeartbeat()
{
    if (d->heartbeat)
        d->heartbeat->stop();
}

CSlaveDeviceAccessGuard::CSlaveDeviceAccessGuard(const CSlaveDevice* node)
    : m_node(node)
{
    // A null node makes the guard do nothing; the destructor makes the same test, so lock and
    // unlock stay paired.
    if (m_node != nullptr)
        m_node->lockDataAccess();
}

CSlaveDeviceAccessGuard::~CSlaveDeviceAccessGuard()
{
    if (m_node != nullptr)
        m_node->unlockDataAccess();
}

} // namespace Zub
