/*
 * Drives the controller function block of a CiA 404 device through the channel interface.
 * connectToDevice() has to come first: it fetches the block, registers this object as its listener
 * and stores the pointer that the channel calls load. Those calls go through blockFor(), which
 * checks connection and channel, and end in logResult(), which logs a nonzero result and throws
 * for a negative one. Loop enable, manual mode and calibration share one cached control byte per
 * channel, changed under the device lock. Events come in by deviceEvent() and go out as channel
 * events.
 */
#include "orlix/driver/canopen/Controller/ControllerCANopenDS404.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/ChannelEventDelivery_p.h"
#include "orlix/driver/canopen/Controller/ControllerValueRange_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds404/DS404ControllerFunctionBlock.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"

#include <atomic>
#include <vector>

namespace Orx {

namespace {
constexpr std::uint8_t LOOP_ENABLED = 0x01;
constexpr std::uint8_t CALIBRATION = 0x02;
constexpr std::uint8_t MANUAL_MODE_BIT = 0x04;

void logResult(const char* call, int result)
{
    // A positive result is logged without throwing. So 5 leaves a record and returns, while -22 is
    // logged as ffffffea and then throws below.
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "d->ControllerFunctionBlock->%s() returned error: %x", call,
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
}
} // namespace

class CControllerCANopenDS404Private : public IControllerInterfacePrivate
{
public:
    CControllerCANopenDS404Private(IControllerInterface* q, Zub::CDS404MeasurementDevice* device)
        : IControllerInterfacePrivate(q), MeasurementDevice(device)
    {
    }

    // The block, or CNullPointerException before a successful connect.
    Zub::CDS404ControllerFunctionBlock* block() const
    {
        // Loaded once into a local, so the pointer that is checked is also the one returned, even
        // if connectToDevice() stores another meanwhile.
        Zub::CDS404ControllerFunctionBlock* found = ControllerFunctionBlock.load();
        CNullPointerException::throwIfNull(found, "d->ControllerFunctionBlock not initialized. Call "
                                                  "CControllerCANopenDS404::connectToDevice() first.");
        return found;
    }

    // The block, after the channel check: code 22 for a channel it lacks.
    Zub::CDS404ControllerFunctionBlock* blockFor(unsigned char channel) const
    {
        Zub::CDS404ControllerFunctionBlock* found = block();
        // Channels count from zero: with four channels, 0 to 3 pass and 4 throws.
        if (channel >= found->channelCount())
            CANopenThrow::deviceAccess("Orx::CDeviceAccessException", -22);
        return found;
    }

    // Sets or clears the mask in the channel's cached byte (read the first
    // time) and writes the byte. Under the device lock.
    void writeControlBits(const IDeviceInterface& owner, unsigned char channel, std::uint8_t mask, bool set,
                          const char* call)
    {
        Zub::CDS404ControllerFunctionBlock* hw = blockFor(channel);
        CDeviceAcessGuard guard(&owner);
        // connectToDevice() stores the block pointer before it sizes the cache, so a call running
        // in between can find the cache too short. Growing it here keeps the index below in range.
        if (controlBytes.size() < hw->channelCount())
            controlBytes.resize(hw->channelCount(), Zub::DS404::CControlByte(Zub::DS404::CControlByte::INVALID));
        Zub::DS404::CControlByte& cached = controlBytes[channel];
        // INVALID marks a byte not read yet. The whole byte is written below, so the device's
        // current bits must be known first or the write would overwrite those outside the mask.
        if (cached.value() == Zub::DS404::CControlByte::INVALID) {
            Zub::DS404::CControlByte read;
            // A failed read throws before the cache entry is assigned; it stays INVALID and the
            // next call reads again.
            CANopenThrow::throwIfNegative(hw->readControlByte(channel, read));
            cached = read;
        }
        // Bits outside the mask are kept: from 0x01, setting 0x04 gives 0x05. The cache changes
        // before the write, so it holds the new bits even when the write fails.
        cached.setBitValues(mask, set);
        Zub::DS404::CControlByte written = cached;
        logResult(call, hw->writeControlByte(channel, written));
    }

    Zub::CDS404MeasurementDevice* const MeasurementDevice;
    // Null until a connect succeeds; a connect that fails leaves it as it was. Atomic because
    // channel calls may load it while another thread connects.
    std::atomic<Zub::CDS404ControllerFunctionBlock*> ControllerFunctionBlock{nullptr};
    // Guarded by the device lock.
    std::vector<Zub::DS404::CControlByte> controlBytes;
};

CControllerCANopenDS404::CControllerCANopenDS404(const std::string& name, Zub::CDS404MeasurementDevice* device)
    : IControllerInterface(name, new CControllerCANopenDS404Private(this, device)), CCANopenDeviceImpl(name)
{
}

CControllerCANopenDS404::~CControllerCANopenDS404()
{
    // Null means that no connect succeeded and no listener has to be removed. Otherwise the block
    // would keep a pointer to a destroyed object.
    if (Zub::CDS404ControllerFunctionBlock* hw = priv()->ControllerFunctionBlock.load())
        hw->setEventListener(nullptr);
}

CControllerCANopenDS404Private* CControllerCANopenDS404::priv() const
{
    // The downcast holds because the constructor hands the base an object of exactly this type.
    // The const_cast lets const and non-const methods share this one accessor.
    return static_cast<CControllerCANopenDS404Private*>(
        const_cast<IControllerInterfacePrivate*>(d_func()));
}

void CControllerCANopenDS404::connectToDevice()
{
    CControllerCANopenDS404Private* d = priv();
    PARLO_CHECK(d->MeasurementDevice != nullptr, "d->MeasurementDevice");
    if (d->MeasurementDevice == nullptr)
        CANopenThrow::deviceAccessMessage("Controller " + getName() + " has no CiA 404 measuring device.");
    Zub::CDS404ControllerFunctionBlock* hw = d->MeasurementDevice->getFunctionBlockController();
    if (hw == nullptr) {
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "MeasurementDevice->getFunctionBlockController() returned 0 reference");
        CANopenThrow::deviceAccessMessage("Device " + getName() + " has no controller functionality.");
    }
    // Events may arrive from here on, before the pointer is stored. That does no harm, as
    // deviceEvent() does not use the pointer.
    hw->setEventListener(this);
    d->ControllerFunctionBlock.store(hw);
    CDeviceAcessGuard guard(this);
    if (d->controlBytes.size() < hw->channelCount())
        d->controlBytes.resize(hw->channelCount(), Zub::DS404::CControlByte(Zub::DS404::CControlByte::INVALID));
}

void CControllerCANopenDS404::writeSetPoint(unsigned char channel, double raw)
{
    // The value travels as a float and is rounded to its precision: 16777217 goes out as 16777216.
    logResult("writeSetpoint1", priv()->blockFor(channel)->writeSetpoint1(channel, static_cast<float>(raw)));
}

void CControllerCANopenDS404::writeManualControlValue(unsigned char channel, double value)
{
    Zub::CDS404ControllerFunctionBlock* hw = priv()->blockFor(channel);
    // Converted before the write, so a value out of range throws with nothing sent; 12.9 goes out
    // as 12.
    const short manual = ControllerValueRange::manualValue(value);
    logResult("writeManualControlValue", hw->writeManualControlValue(channel, manual));
}

double CControllerCANopenDS404::readSetpoint(unsigned char channel)
{
    // Preset because a positive result does not throw, and value is returned in that case too.
    float value = 0.0f;
    logResult("readEffectiveSetpoint", priv()->blockFor(channel)->readEffectiveSetpoint(channel, value));
    return value;
}

double CControllerCANopenDS404::readActualValue(unsigned char channel)
{
    float value = 0.0f;
    logResult("readActualValue", priv()->blockFor(channel)->readActualValue(channel, value));
    return value;
}

double CControllerCANopenDS404::readControlValue(unsigned char channel)
{
    short value = 0;
    logResult("readControlValue", priv()->blockFor(channel)->readControlValue(channel, value));
    return value;
}

unsigned int CControllerCANopenDS404::readStatus(unsigned char channel)
{
    Zub::DS404::CStatusWord status;
    logResult("readStatus", priv()->blockFor(channel)->readStatus(channel, status));
    return status.value();
}

void CControllerCANopenDS404::startCalibration(unsigned char channel)
{
    // Goes through the cached byte, so the loop and manual bits keep their state: 0x05 is sent as
    // 0x07.
    priv()->writeControlBits(*this, channel, CALIBRATION, true, "startCalibration");
}

void CControllerCANopenDS404::enableControlLoop(unsigned char channel, bool enable)
{
    priv()->writeControlBits(*this, channel, LOOP_ENABLED, enable, "writeControlByte");
}

void CControllerCANopenDS404::setManualMode(unsigned char channel, bool manual)
{
    priv()->writeControlBits(*this, channel, MANUAL_MODE_BIT, manual, "writeControlByte");
}

bool CControllerCANopenDS404::isControlLoopEnabled(unsigned char channel)
{
    // Asks the device's status word and not the cached control byte, so the answer can differ from
    // the last enableControlLoop() call.
    return (readStatus(channel) & 0x0001u) != 0;
}

unsigned short CControllerCANopenDS404::getNoOfChannels() const
{
    return priv()->block()->channelCount();
}

IDeviceInterface* CControllerCANopenDS404::device()
{
    return this;
}

Zub::CLogicalDevice* CControllerCANopenDS404::getCANopenDevice() const
{
    return priv()->MeasurementDevice;
}

void CControllerCANopenDS404::deviceEvent(int event)
{
    // The event is passed on whole, with no channel number split off.
    ChannelEventDelivery::deliver(getName(), event, [&] { emitChannelEvent(event); });
}

} // namespace Orx
