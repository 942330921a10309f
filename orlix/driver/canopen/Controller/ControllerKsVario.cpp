/*
 * Maps the controller channel interface onto a KS Vario node. Channel calls other than
 * startCalibration() check the channel first, and a negative result from the node throws. Set
 * points and process values are converted to and from tenths. The loop and manual-mode bits share
 * one control word per channel, which is read from the node on first use, cached, and written back
 * whole on each change. The caches are sized under the device lock before each use, so these calls
 * do not depend on an earlier connectToDevice().
 */
#include "orlix/driver/canopen/Controller/ControllerKsVario.h"

#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/Controller/ControllerValueRange_p.h"
#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds301/KsVarioCtrl.h"

#include <cstdint>
#include <vector>

namespace Orx {

namespace {
// Set means off: enabling the loop clears this bit, and a word without it counts as enabled.
constexpr std::uint16_t LOOP_OFF = 0x0004;
constexpr std::uint16_t MANUAL_MODE = 0x0010;
// Marks a cache entry not read yet. A node word that really is 0xFFFF looks the same and is read
// again on each use.
constexpr std::uint16_t WORD_NOT_READ = 0xFFFF;
constexpr int NO_MANUAL_VALUE = -1;
} // namespace

class CControllerKsVarioPrivate
{
public:
    explicit CControllerKsVarioPrivate(Zub::CKsVarioCtrl* ctrl) : controller(ctrl) {}

    // Grows both caches to count channels; existing entries stay. Under the
    // device lock.
    void sizeCaches(unsigned short count)
    {
        // Growth only: a smaller count on a later call changes nothing, so cached words and manual
        // values survive a reconnect.
        if (ctrlWords.size() < count)
            ctrlWords.resize(count, WORD_NOT_READ);
        if (manualValues.size() < count)
            manualValues.resize(count, NO_MANUAL_VALUE);
    }

    // The channel's cached control word, read from the node the first time.
    // Under the device lock.
    std::uint16_t& ctrlWord(unsigned char channel)
    {
        // The channel must be checked and sizeCaches() called before this. The returned reference
        // would dangle if the vector grew afterwards.
        std::uint16_t& word = ctrlWords[channel];
        if (word == WORD_NOT_READ) {
            unsigned short read = 0;
            // A failed read throws before the entry is assigned, so the next call tries again.
            CANopenThrow::throwIfNegative(controller->readCtrlword(channel, read));
            word = read;
        }
        return word;
    }

    Zub::CKsVarioCtrl* const controller;
    std::vector<std::uint16_t> ctrlWords;
    // Filled by writeManualControlValue() and returned by readControlValue() while the manual-mode
    // bit is set.
    std::vector<int> manualValues;
};

CControllerKsVario::CControllerKsVario(const std::string& name, Zub::CKsVarioCtrl* controller)
    : IControllerInterface(name), CCANopenDeviceImpl(name), d(new CControllerKsVarioPrivate(controller))
{
}

CControllerKsVario::~CControllerKsVario() = default;

void CControllerKsVario::connectToDevice()
{
    const unsigned short count = getNoOfChannels();
    CDeviceAcessGuard guard(this);
    d->sizeCaches(count);
}

namespace {

// Code 22 for a channel the controller does not have, before anything else.
void checkChannel(const CControllerKsVario& controller, unsigned char channel)
{
    // The count is asked of the controller object on each check. If that fails, its own code is
    // thrown here instead of 22.
    if (channel >= controller.getNoOfChannels())
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", -22);
}

} // namespace

void CControllerKsVario::writeSetPoint(unsigned char channel, double raw)
{
    checkChannel(*this, channel);
    const short tenths = ControllerValueRange::setPointTenths(raw);
    const int result = d->controller->writeSetpoint(channel, tenths);
    // Positive results are logged and let through; negative ones are logged and then throw below.
    if (result != 0)
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "m_pCANopenDevice->writeSetpoint() returned error: %x",
                  static_cast<unsigned int>(result));
    CANopenThrow::throwIfNegative(result);
}

void CControllerKsVario::writeManualControlValue(unsigned char channel, double value)
{
    checkChannel(*this, channel);
    const short manual = ControllerValueRange::manualValue(value);
    // Held over both the write and the cache update, so readControlValue() on another thread
    // cannot see the old value between them.
    CDeviceAcessGuard guard(this);
    CANopenThrow::throwIfNegative(d->controller->writeManualControlValue(channel, manual));
    d->sizeCaches(getNoOfChannels());
    // Reached only when the write did not fail, so a failed write leaves the previous manual value
    // in place.
    d->manualValues[channel] = manual;
}

double CControllerKsVario::readSetpoint(unsigned char channel)
{
    checkChannel(*this, channel);
    short value = 0;
    CANopenThrow::throwIfNegative(d->controller->readSetpoint(channel, value));
    // Tenths back to user units: 215 becomes 21.5. The divisor is a double, which keeps the
    // fraction.
    return value / 10.0;
}

double CControllerKsVario::readActualValue(unsigned char channel)
{
    checkChannel(*this, channel);
    short value = 0;
    CANopenThrow::throwIfNegative(d->controller->readProcessValue(channel, value));
    return value / 10.0;
}

double CControllerKsVario::readControlValue(unsigned char channel)
{
    checkChannel(*this, channel);
    {
        // The enclosing block releases the lock before the PID value is read from the node.
        CDeviceAcessGuard guard(this);
        d->sizeCaches(getNoOfChannels());
        if ((d->ctrlWord(channel) & MANUAL_MODE) != 0)
            return d->manualValues[channel];
    }
    short value = 0;
    CANopenThrow::throwIfNegative(d->controller->readPIDControlValue(channel, value));
    return value;
}

unsigned int CControllerKsVario::readStatus(unsigned char channel)
{
    checkChannel(*this, channel);
    unsigned status = 0;
    CANopenThrow::throwIfNegative(d->controller->readStatus(channel, status));
    return status;
}

void CControllerKsVario::startCalibration(unsigned char)
{
    // The channel is not checked: each call logs this line and returns.
    PARLO_LOG(Zub::StackDiag::LEVEL_INFO, "Start calibration not supported by this device");
}

namespace {

// Switches one bit of the cached word and writes the whole word; the cache
// keeps the new word also when the write fails.
void switchBit(CControllerKsVarioPrivate& d, const CControllerKsVario& owner, unsigned char channel,
               std::uint16_t mask, bool set)
{
    CDeviceAcessGuard guard(&owner);
    d.sizeCaches(owner.getNoOfChannels());
    // A reference into the cache, so the assignment below changes the stored entry itself.
    std::uint16_t& word = d.ctrlWord(channel);
    // From 0x0004, setting 0x0010 gives 0x0014, and clearing 0x0004 after that gives 0x0010. The
    // cast is there because the bit operators widen to int.
    word = static_cast<std::uint16_t>(set ? (word | mask) : (word & ~mask));
    CANopenThrow::throwIfNegative(d.controller->writeCtrlword(channel, word));
}

} // namespace

void CControllerKsVario::enableControlLoop(unsigned char channel, bool enable)
{
    checkChannel(*this, channel);
    // Negated because the bit stands for a loop that is off.
    switchBit(*d, *this, channel, LOOP_OFF, !enable);
}

void CControllerKsVario::setManualMode(unsigned char channel, bool manual)
{
    checkChannel(*this, channel);
    switchBit(*d, *this, channel, MANUAL_MODE, manual);
}

bool CControllerKsVario::isControlLoopEnabled(unsigned char channel)
{
    checkChannel(*this, channel);
    CDeviceAcessGuard guard(this);
    d->sizeCaches(getNoOfChannels());
    // Answers from the cached word, which is what was last written here or first read from the
    // node.
    return (d->ctrlWord(channel) & LOOP_OFF) == 0;
}

unsigned short CControllerKsVario::getNoOfChannels() const
{
    unsigned char channels = 0;
    CANopenThrow::throwIfNegative(d->controller->getNoOfChannels(channels));
    return channels;
}

IDeviceInterface* CControllerKsVario::device()
{
    return this;
}

Zub::CLogicalDevice* CControllerKsVario::getCANopenDevice() const
{
    return d->controller;
}

} // namespace Orx
