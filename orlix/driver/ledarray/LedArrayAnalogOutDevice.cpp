/*
 * Drives an LED array over a RIX bus: brightness values become object dictionary writes, and a
 * background thread polls the inputs. setBus must come before connectToDevice, which opens or
 * detects the port, on version 2 reads the layout from the device, and then starts polling if
 * inputs are present. Output calls check the channel number, let ledArrayObjectAddress turn it
 * into index and sub-index using the current counts, and go through readObjDicEntry or
 * writeObjDicEntry, where the single-value transfers get one retry. The caller, the polling thread
 * and the connection code share one RixDev record, so transfers run under a CDeviceAcessGuard.
 * Failures arrive as exceptions.
 */
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IBus.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutDevice_p.h"
#include "orlix/driver/ledarray/LedArrayIO.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"
#include "orlix/driver/ledarray/RixBus.h"
#include "orlix/driver/ledarray/RixDeviceException.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace Orx {

namespace {

constexpr unsigned short DeviceTypeIndex = 0x1000;
constexpr unsigned short RetryPauseIndex = 0x2003;
constexpr unsigned short FirstBankIndex = 0x2101;
constexpr unsigned short GroupCountIndex = 0x2200;
// The read result that means the object is absent. Bank counting takes it as the normal end and
// the group count takes it as zero groups; any other nonzero result there is a failure.
constexpr int NoObject = -0x06020000;
// The length of one wait, not a limit on stopping: stopPolling logs a warning after the first one
// and goes on waiting.
constexpr unsigned int PollingStopWaitMs = 1200;

std::string portNameOf(const RixBusRecord& record)
{
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // not read past its end.
    return std::string(record.portName, strnlen(record.portName, sizeof record.portName));
}

[[noreturn]] void throwInvalidSize(const std::string& text)
{
    LedArray::throwLogged("std::invalid_argument", std::invalid_argument(text));
}

[[noreturn]] void throwTransferError(int result)
{
    LedArray::throwLogged("Orx::CRixDeviceException", CRixDeviceException(result));
}

} // namespace

// ---- private part ---------------------------------------------------------

LedArrayAnalogOutDevicePrivate::LedArrayAnalogOutDevicePrivate(CLedArrayAnalogOutDevice* q) : q(q), pollingThread(this)
{
    // Leaves dev.bus null until setBus fills it, which is what connectToDevice and
    // autoDetectSerialChannel test for.
    std::memset(&dev, 0, sizeof dev);
}

SLedObjectAddress LedArrayAnalogOutDevicePrivate::objDicIndexOfChannel(unsigned short channel) const
{
    // The counts are asked for on each call, so addresses follow a newly detected layout. With 300
    // channels in 3 banks there are 100 per bank, so channel 260 lies in 2103h, sub-index 61.
    return ledArrayObjectAddress(channel, q->singleChannelCount(), q->bankCount(), q->groupCount(), q->getName());
}

double LedArrayAnalogOutDevicePrivate::maxBrightness() const
{
    return q->maxBrightness();
}

void LedArrayAnalogOutDevicePrivate::readDeviceType()
{
    std::uint32_t type = 0;
    q->readObjDicEntry(&type, 4, DeviceTypeIndex, 0, true);
    q->setDeviceType(type);
}

void LedArrayAnalogOutDevicePrivate::detectChannelsBanksAndGroups()
{
    // A layout that the detection does not take leaves the model's.
    unsigned short channels = q->singleChannelCount();
    // The locals start from the counts in force because the detection writes to them only when it
    // accepts a layout; otherwise setChannelCounts gets back the old values.
    unsigned short banks = q->bankCount();
    unsigned short groups = q->groupCount();
    try {
        q->detectChannelsBanksAndGroups(dev, channels, banks, groups);
    } catch (...) {
        // What was counted before the failure stays.
        q->setChannelCounts(channels, banks, groups);
        // The connection still fails with the original error, although the counts have been
        // updated.
        throw;
    }
    q->setChannelCounts(channels, banks, groups);
    LOG4CPLUS_INFO(q->deviceLogger(), "LED array " << q->getName() << "Banks: " << banks << "Channels: " << channels
                                                   << " Groups: " << groups);
}

void LedArrayAnalogOutDevicePrivate::startPolling()
{
    pollingThread.startPolling();
}

void LedArrayAnalogOutDevicePrivate::stopPolling()
{
    // The request comes before the thread check, so that a stop called from the polling thread
    // itself is still noted when this returns without waiting.
    pollingThread.requestPollingStop();
    // A listener that disconnects from within a polled event cannot wait for
    // its own thread.
    if (Zub::CThread::currentThreadId() == pollingThread.getId())
        return;
    if (pollingThread.waitForCompletion(PollingStopWaitMs))
        return;
    LOG4CPLUS_WARN(q->deviceLogger(), "LED Array " << q->getName() << " polling thread still busy after "
                                                   << PollingStopWaitMs << " ms, waiting on");
    // Its cycle uses the device: never leave it running on it.
    while (!pollingThread.waitForCompletion(PollingStopWaitMs)) {
    }
}

void LedArrayAnalogOutDevicePrivate::pollInputData()
{
    log4cplus::Logger& logger = q->deviceLogger();
    LOG4CPLUS_TRACE(logger, "Polling LED array " << q->getName() << " inputs...");
    // Each kind on its own, so a failing one does not silence the other.
    const std::function<void()> polls[] = {[this] { q->digitalIn()->pollInputs(); },
                                           [this] { q->analogIn()->pollInputs(); }};
    for (const auto& poll : polls) {
        try {
            poll();
        } catch (const std::exception& e) {
            // Exceptions end in the log, so a failed poll does not leave this method and a later
            // call can try again.
            LOG4CPLUS_ERROR(logger, "Polling LED array " << q->getName() << " inputs caused error: " << e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(logger, "Polling LED array " << q->getName() << " inputs caused unknown exception");
        }
    }
}

// Runs the transfer once, and a second time only after RIX_ERR_NO_ACK; the second result is
// returned whatever it is. The transfer must therefore bear being repeated. Both callers hold the
// device guard across the pause, so it also delays others waiting for the device.
int LedArrayAnalogOutDevicePrivate::transferWithRetry(const char* callName, const std::function<int()>& transfer)
{
    int result = transfer();
    if (result != RIX_ERR_NO_ACK)
        return result;
    LOG4CPLUS_WARN(q->deviceLogger(), callName << " returned error " << result << ". Retrying data transfer.");
    RixHwSerPutChar(dev.bus, '\n');
    // The 20 ms are a floor: a device that reports 30 in 2003h gets 50 ms, one that reports 0
    // still gets 20.
    Zub::CThread::sleep(unsigned(retryPauseMs) + 20u);
    return transfer();
}

void LedArrayAnalogOutDevicePrivate::checkChannel(unsigned int channel) const
{
    // The full unsigned number is compared before callers narrow it to 16 bits; otherwise channel
    // 65536 would pass as channel 0. On version 1 this count leaves out banks, groups and the
    // global channel.
    const unsigned short count = q->getNoOfChannels();
    if (channel >= count)
        LedArray::throwOutOfRange(0.0, double(channel), double(count), "LED array channel out of range.");
}

// ---- device ---------------------------------------------------------------

CLedArrayAnalogOutDevice::CLedArrayAnalogOutDevice(const std::string& name)
    : IAnalogOutInterface(name), IDeviceInterface(name), ILedArrayInterface(name),
      d(std::make_unique<LedArrayAnalogOutDevicePrivate>(this))
{
}

CLedArrayAnalogOutDevice::~CLedArrayAnalogOutDevice()
{
    // The thread works on the private part and, through it, on this device, so it has to be
    // stopped before either is destroyed.
    d->stopPolling();
}

void CLedArrayAnalogOutDevice::writeOutput(unsigned int channel, double value)
{
    d->checkChannel(channel);
    const double maximum = d->maxBrightness();
    // Written so that not-a-number is refused as well.
    if (!(value >= 0.0 && value <= maximum))
        LedArray::throwOutOfRange(0.0, value, maximum, "LED array brightness out of range.");
    // Rounds to the nearest whole step, halves away from zero: 99.5 is written as 100.
    std::uint32_t raw = static_cast<std::uint32_t>(std::lround(value));
    const SLedObjectAddress address = d->objDicIndexOfChannel(static_cast<unsigned short>(channel));
    writeObjDicEntry(&raw, 4, address.index, address.subIndex, true);
    // Numbers from singleChannelCount upwards are banks, groups or the global channel. This is
    // reached only after the write has succeeded, since a failed one throws, and not on version 1,
    // where checkChannel refuses such numbers.
    if (channel >= singleChannelCount())
        handleMultiChannelChange(static_cast<unsigned short>(channel), raw);
}

double CLedArrayAnalogOutDevice::readOutput(unsigned int channel)
{
    d->checkChannel(channel);
    const SLedObjectAddress address = d->objDicIndexOfChannel(static_cast<unsigned short>(channel));
    std::uint32_t raw = 0;
    readObjDicEntry(&raw, 4, address.index, address.subIndex, true);
    return double(raw);
}

unsigned short CLedArrayAnalogOutDevice::getNoOfChannels() const
{
    return hardwareVersion() == 1 ? singleChannelCount() : outputChannelCount();
}

IDeviceInterface* CLedArrayAnalogOutDevice::device()
{
    return this;
}

void CLedArrayAnalogOutDevice::lockDeviceAccess() const
{
    // Const callers can lock because the mutex lies behind the pointer d, which constness does not
    // reach through. Each call needs its unlockDeviceAccess.
    d->mutex.lock();
}

void CLedArrayAnalogOutDevice::unlockDeviceAccess() const
{
    d->mutex.unlock();
}

void CLedArrayAnalogOutDevice::setProperties(const boost::property_tree::ptree& properties)
{
    readHardwareVersion(properties);
    // A missing key, or a value that does not convert to bool, leaves the present setting as it
    // is.
    if (const auto read = properties.get_optional<bool>("ReadConfigFromDevice"))
        setReadConfigFromDevice(*read);
    LOG4CPLUS_INFO(deviceLogger(), "LED array " << getName() << " HardwareVersion: " << hardwareVersion());
    IDeviceInterface::setProperties(properties);
}

void CLedArrayAnalogOutDevice::connectToDevice()
{
    RixBusRecord* record = d->dev.bus;
    if (record == nullptr) {
        LedArray::throwLogged("CDeviceAccessException",
                              CDeviceAccessException("LED array device " + getName() + " is on no CRixBus."));
    }
    const std::string port = portNameOf(*record);
    if (port.empty()) {
        // Without a configured port there is nothing to open first, and a detection failure goes
        // to the caller as it is. The two branches below replace it with an error that names the
        // port.
        autoDetectSerialChannel();
    } else if (RixBusOpen(record) != 0) {
        try {
            autoDetectSerialChannel();
        } catch (const std::exception&) {
            LedArray::throwLogged("CRixDeviceException",
                                  CRixDeviceException("Opening serial interface " + port +
                                                      " for detection of LED array device " + getName() +
                                                      " failed."));
        }
    } else {
        int result = 0;
        {
            // The guard ends with this block, before autoDetectSerialChannel takes its own.
            CDeviceAcessGuard guard(this);
            std::uint32_t presence = 0;
            // The value read is not used; the read just shows whether the device answers on this
            // port. It goes straight to the bus without a retry, and a nonzero result leads to
            // detection.
            result = RixDevReadObject(&d->dev, 0x1000, 0, &presence);
        }
        if (result != 0) {
            try {
                autoDetectSerialChannel();
            } catch (const std::exception&) {
                LedArray::throwLogged("CRixDeviceException",
                                      CRixDeviceException("Detection of LED array device " + getName() +
                                                          " on serial interface " + port + " failed."));
            }
        }
    }

    // Other versions keep the device type, counts and retry pause they already have. This has to
    // run before the steps below, which depend on the device type and the layout.
    if (hardwareVersion() == 2) {
        d->readDeviceType();
        d->detectChannelsBanksAndGroups();
        std::uint16_t pause = 0;
        readObjDicEntry(&pause, 2, RetryPauseIndex, 0, true);
        d->retryPauseMs = pause;
    }
    if (readConfigFromDevice())
        createIoChannels();
    // Either flag is enough. Polling starts last, after the layout is settled and any channels
    // have been created from it.
    if (deviceType() & (DIGITAL_INPUTS_PRESENT | ANALOG_INPUTS_PRESENT))
        d->startPolling();
}

void CLedArrayAnalogOutDevice::disconnectFromDevice()
{
    // Just the polling ends here; the port is not closed by this call.
    d->stopPolling();
}

uint32_t CLedArrayAnalogOutDevice::readLastDevErr()
{
    return 0;
}

std::string CLedArrayAnalogOutDevice::getDevErrMsg(uint32_t) const
{
    // The code is ignored, matching readLastDevErr, which reports 0; transfer errors reach callers
    // as exceptions instead.
    return "No error";
}

IObjectDictionaryInterface* CLedArrayAnalogOutDevice::getObjectDictionaryInterface()
{
    return this;
}

void CLedArrayAnalogOutDevice::setBus(std::shared_ptr<IBus> bus)
{
    auto* rixBus = dynamic_cast<CRixBus*>(bus.get());
    // A null bus fails the cast as well and is refused with an empty name. The check precedes the
    // assignment, so a refused bus leaves the previous record in place.
    if (rixBus == nullptr) {
        LedArray::throwLogged("CBadCastException",
                              CBadCastException("Could not cast IBus " + (bus ? bus->getName() : std::string()) +
                                                " to CRixBus object."));
    }
    // A plain pointer obtained from the bus: it does not by itself keep the bus alive.
    d->dev.bus = rixBus->rixBusRecord();
    IDeviceInterface::setBus(bus);
}

unsigned int CLedArrayAnalogOutDevice::readObjDicEntry(void* buffer, unsigned int size, unsigned short index,
                                                       unsigned char subIndex, bool)
{
    if (buffer == nullptr && size > 0)
        throwInvalidSize("Null buffer of " + std::to_string(size) + " bytes for LED array RIX read");
    CDeviceAcessGuard guard(this);
    if (size > 4) {
        // Larger entries take the block transfer, which is not retried; a result that is not
        // negative is passed on as the return value.
        const int result = RixDevReadLargeObject(&d->dev, index, subIndex, buffer, static_cast<std::uint16_t>(size));
        if (result < 0)
            throwTransferError(result);
        return static_cast<unsigned int>(result);
    }
    LOG4CPLUS_TRACE(deviceLogger(), "Reading LED object dictionary entry " << std::hex << index << " " << std::dec
                                                                           << unsigned(subIndex));
    std::uint32_t value = 0;
    const int result = d->transferWithRetry(
        "RixDevReadObject", [&] { return RixDevReadObject(&d->dev, index, subIndex, &value); });
    if (result < 0)
        throwTransferError(result);
    // Narrowing through a typed variable takes the low bytes on either byte order: 0x1234 read
    // with size 1 gives 0x34.
    switch (size) {
    case 1: {
        const auto narrow = static_cast<std::uint8_t>(value);
        std::memcpy(buffer, &narrow, 1);
        break;
    }
    case 2: {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(buffer, &narrow, 2);
        break;
    }
    case 4:
        std::memcpy(buffer, &value, 4);
        break;
    default:
        throwInvalidSize("Wrong size " + std::to_string(size) + "of LED array RIX read buffer");
    }
    // A small entry travels as one 32-bit value, so this is 4 for sizes 1 and 2 too.
    return 4;
}

unsigned int CLedArrayAnalogOutDevice::writeObjDicEntry(const void* buffer, unsigned int size, unsigned short index,
                                                        unsigned char subIndex, bool)
{
    // The size and buffer checks come before the guard and the transfer, so a refused call sends
    // nothing to the device.
    if (size > 4) {
        throwInvalidSize("Wrong size of write buffer provided.Given size is " + std::to_string(size) +
                         " but supported size is <=" + std::to_string(4));
    }
    if (size == 0 || size == 3)
        throwInvalidSize("Wrong size " + std::to_string(size) + "of LED array RIX write buffer");
    if (buffer == nullptr)
        throwInvalidSize("Null buffer of " + std::to_string(size) + " bytes for LED array RIX write");
    // Smaller values are widened with zeros, not by sign: a single byte FFh is sent as 255.
    std::uint32_t value = 0;
    if (size == 1) {
        std::uint8_t narrow = 0;
        std::memcpy(&narrow, buffer, 1);
        value = narrow;
    } else if (size == 2) {
        std::uint16_t narrow = 0;
        std::memcpy(&narrow, buffer, 2);
        value = narrow;
    } else {
        std::memcpy(&value, buffer, 4);
    }
    CDeviceAcessGuard guard(this);
    const int result = d->transferWithRetry(
        "RixDevWriteObject", [&] { return RixDevWriteObject(&d->dev, index, subIndex, value); });
    if (result < 0)
        throwTransferError(result);
    return 4;
}

void CLedArrayAnalogOutDevice::setCommState(const CCommunicationStateRequest&) {}

void CLedArrayAnalogOutDevice::autoDetectSerialChannel()
{
    RixBusRecord* record = d->dev.bus;
    // Starts as an error, so a missing bus record ends in the same exception as a search that
    // finds nothing.
    int result = RIX_ERR_INVALID;
    if (record != nullptr) {
        CDeviceAcessGuard guard(this);
        result = RixConnectToDevice(record, 0, record->baudRate, record->timeoutMs, &d->dev, false);
    }
    if (result != 0)
        LedArray::throwLogged("CDeviceAccessException", CDeviceAccessException("No LED array device detected."));
}

void CLedArrayAnalogOutDevice::detectChannelsBanksAndGroups(RixDev& dev, unsigned short& channels,
                                                             unsigned short& banks, unsigned short& groups)
{
    // The line carries one transfer at a time, also while polling runs.
    CDeviceAcessGuard guard(this);
    // Summed beyond 16 bits, so that sizes whose sum wraps are not taken for
    // a few channels.
    SLedArrayLayout reported{0, 0, groups};
    // Only a layout whose every output and group table stays in its own
    // objects reaches the counts, also one counted up to a failure.
    const auto take = [&] {
        // Called on failures too, where a layout that does not fit is dropped silently and the
        // caller's counts stay. Until 2200h has been read, the check uses the caller's group
        // count.
        if (ledArrayLayoutFault(hardwareVersion(), reported))
            return;
        // The casts lose nothing, because an accepted layout numbers its outputs in 16 bits.
        channels = static_cast<unsigned short>(reported.channels);
        banks = static_cast<unsigned short>(reported.banks);
        groups = static_cast<unsigned short>(reported.groups);
    };
    // Set here and again after each bank found, so that running through all 255 bank objects
    // counts as a normal end, just like meeting an absent one.
    int result = NoObject;
    while (reported.banks < LedArrayLimit::BankObjects) {
        std::uint32_t count = 0;
        result = RixDevReadObject(&dev, static_cast<unsigned short>(FirstBankIndex + reported.banks), 0, &count);
        if (result != 0)
            break;
        // Sub-index 0 gives the bank's channel count in its low 16 bits. Banks of 65535 and 2 add
        // up to 65537, which the layout check refuses; a 16-bit sum would have become 1.
        reported.channels += count & 0xFFFFu;
        ++reported.banks;
        result = NoObject;
    }
    if (result != NoObject) {
        take();
        LedArray::throwLogged("CDeviceAccessException",
                              CDeviceAccessException("Error detection LED array channels and banks."));
    }
    std::uint32_t count = 0;
    result = RixDevReadObject(&dev, GroupCountIndex, 0, &count);
    if (result != 0 && result != NoObject) {
        take();
        LedArray::throwLogged("CDeviceAccessException", CDeviceAccessException(result));
    }
    reported.groups = result == 0 ? (count & 0xFFFFu) : 0;
    // Unlike take, this reports the misfit. On version 2, 300 groups exceed the 255 sub-indices of
    // 2200h, so the error names the group count 300, and the caller's counts stay untouched.
    if (const auto fault = ledArrayLayoutFault(hardwareVersion(), reported)) {
        LedArray::throwLogged("CDeviceAccessException",
                              CDeviceAccessException("LED array " + getName() + " reports " + fault->counted + " " +
                                                     std::to_string(fault->value) + ", which is not " +
                                                     fault->expected + fault->reason));
    }
    take();
}

RixDev& CLedArrayAnalogOutDevice::rixDevice()
{
    // Hands out the live record, not a copy: changes made through it affect this device's own
    // transfers, and it must not be used after the device is gone.
    return d->dev;
}

bool CLedArrayAnalogOutDevice::isPolling() const
{
    return d->pollingThread.isActive();
}

} // namespace Orx
