#include "orlix/device/valve/ValveWithVoltageDrop.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/device/valve/DigitalIoValve_p.h"
#include "zub/AlarmTimer.h"

#include <log4cplus/loggingmacros.h>

#include <chrono>

namespace Orx {

namespace {

// A one-shot timer whose alarm ends it; it runs on while a lowering has to
// be retried. Closed for good before the valve's parts go.
class CValveSwitchTimer : public Zub::CAlarmTimer
{
public:
    CValveSwitchTimer() : Zub::CAlarmTimer(1000, 0) {}
    ~CValveSwitchTimer() override { close(); }

    // No alarm runs after this returns; the timer cannot start again.
    void close() { stopAndWaitForAlarms(); }
};

} // namespace

class CValveWithVoltageDropPrivate : public CDigitalIoValvePrivate
{
public:
    explicit CValveWithVoltageDropPrivate(CValveWithVoltageDrop* owner)
        : CDigitalIoValvePrivate(owner), q(owner)
    {
        timer.setAlarmCallback(cb::make(this, &CValveWithVoltageDropPrivate::lowerVoltage));
    }

    // The alarm: lowers the voltage; a failed write is retried one interval
    // later.
    bool lowerVoltage();
    // Under the lock: the high-voltage outputs off, the position outputs
    // with the pattern of the current position (left alone when it is not a
    // position of the list). Throws what the device throws.
    void writeLoweredOutputs();

    std::uint32_t offLevel() const { return highVoltageMask & ~highVoltageValue; }
    std::uint32_t onLevel() const { return highVoltageValue & highVoltageMask; }

    CValveWithVoltageDrop* q;
    CValveSwitchTimer timer;
    std::uint32_t highVoltageValue = 0;
    std::uint32_t highVoltageMask = 0;
    unsigned char switchOffPosition = 0;
    bool voltageDropEnabled = true;
    // Under the valve's lock: a switch left the high voltage on for the timer.
    bool loweringPending = false;
    std::chrono::steady_clock::time_point armedAt;
};

bool CValveWithVoltageDropPrivate::lowerVoltage()
{
    try {
        CDeviceAcessGuard guard(q);
        if (!loweringPending)
            return Zub::CAlarmTimer::STOP_TIMER;
        // A switch re-armed the timer while this alarm waited for the lock:
        // the lowering belongs to the new period.
        if (std::chrono::steady_clock::now() - armedAt <
            std::chrono::milliseconds(timer.getInterval()))
            return Zub::CAlarmTimer::RUN_TIMER;
        writeLoweredOutputs();
        loweringPending = false;
        return Zub::CAlarmTimer::STOP_TIMER;
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(q->deviceLogger(), "Lowering the voltage of valve "
                                               << q->IDeviceInterface::getName()
                                               << " failed, retrying in " << timer.getInterval()
                                               << " ms: " << e.what());
    }
    return Zub::CAlarmTimer::RUN_TIMER;
}

void CValveWithVoltageDropPrivate::writeLoweredOutputs()
{
    const int position = q->actualValvePosition();
    std::uint32_t mask = highVoltageMask;
    std::uint32_t value = offLevel();
    if (position >= 0 && position < static_cast<int>(patterns.size())) {
        mask |= positionMask;
        value |= patterns[position];
    }
    q->outputDevice()->writeOutputs(mask, value);
}

CValveWithVoltageDrop::CValveWithVoltageDrop(const std::string& name)
    : CDigitalIoValve(name, new CValveWithVoltageDropPrivate(this))
{
}

// The private part goes only with the IValve base, after the device part;
// no alarm may reach the valve by then.
CValveWithVoltageDrop::~CValveWithVoltageDrop()
{
    d_func()->timer.close();
}

CValveWithVoltageDropPrivate* CValveWithVoltageDrop::d_func()
{
    return static_cast<CValveWithVoltageDropPrivate*>(CDigitalIoValve::d_func());
}

const CValveWithVoltageDropPrivate* CValveWithVoltageDrop::d_func() const
{
    return static_cast<const CValveWithVoltageDropPrivate*>(CDigitalIoValve::d_func());
}

void CValveWithVoltageDrop::switchToPosition(int position)
{
    CDeviceAcessGuard guard(this);
    throwIfValvePositionOutOfRange(position, numberOfValvePositions());
    if (actualValvePosition() == position)
        return;
    CValveWithVoltageDropPrivate* d = d_func();
    const bool switchOff = static_cast<unsigned char>(position) == d->switchOffPosition;
    outputDevice()->writeOutputs(d->highVoltageMask | d->positionMask,
                                 d->patterns[position] | (switchOff ? d->offLevel() : d->onLevel()));
    d->cachedPosition = position;
    if (switchOff) {
        d->loweringPending = false;
        d->timer.stop();
    } else if (d->voltageDropEnabled) {
        d->loweringPending = true;
        d->armedAt = std::chrono::steady_clock::now();
        // A fresh period: an alarm that has just ended must not swallow it.
        d->timer.stop();
        d->timer.start();
    }
}

// A coil is not left on high voltage when the system goes down, and no
// alarm outlives the devices.
void CValveWithVoltageDrop::disconnectFromDevice()
{
    CValveWithVoltageDropPrivate* d = d_func();
    {
        CDeviceAcessGuard guard(this);
        if (d->loweringPending) {
            try {
                d->writeLoweredOutputs();
            } catch (const std::exception& e) {
                LOG4CPLUS_ERROR(deviceLogger(), "Lowering the voltage of valve "
                                                    << IDeviceInterface::getName()
                                                    << " at disconnect failed: " << e.what());
            }
            d->loweringPending = false;
        }
    }
    d->timer.stop();
    CDigitalIoValve::disconnectFromDevice();
}

void CValveWithVoltageDrop::setHighVoltageDigOutChannelNumber(unsigned char channel, bool drive)
{
    CValveWithVoltageDropPrivate* d = d_func();
    d->highVoltageValue = 1u << (channel % 32);
    d->highVoltageMask = drive ? d->highVoltageValue : 0;
}

void CValveWithVoltageDrop::setHighVoltage(std::uint32_t mask, std::uint32_t value)
{
    d_func()->highVoltageMask = mask;
    d_func()->highVoltageValue = value;
}

void CValveWithVoltageDrop::setSwitchOffPositionIndex(unsigned char position)
{
    d_func()->switchOffPosition = position;
}

void CValveWithVoltageDrop::setVoltageLowerageMsecs(unsigned int milliseconds)
{
    d_func()->timer.setInterval(milliseconds);
}

void CValveWithVoltageDrop::enableVoltageDrop(bool enable)
{
    CDeviceAcessGuard guard(this);
    d_func()->voltageDropEnabled = enable;
}

bool CValveWithVoltageDrop::isVoltageDropEnabled() const
{
    CDeviceAcessGuard guard(this);
    return d_func()->voltageDropEnabled;
}

void CValveWithVoltageDrop::setProperties(const boost::property_tree::ptree& properties)
{
    CDigitalIoValve::setProperties(properties);
    CValveWithVoltageDropPrivate* d = d_func();

    d->timer.setInterval(
        static_cast<unsigned int>(readUnsignedKey(properties, "VoltageLowerageTime", 0xFFFFFFFFul)));
    d->timer.setName(IDeviceInterface::getName() + "_ValveSwitchTmr");

    if (properties.get_child_optional("HighVoltage")) {
        const auto mask = readUnsignedKey(properties, "HighVoltage.<xmlattr>.Mask", 0xFFFFFFFFul);
        const auto value = readUnsignedKey(properties, "HighVoltage.<xmlattr>.Value", 0xFFFFFFFFul);
        setHighVoltage(static_cast<std::uint32_t>(mask), static_cast<std::uint32_t>(value));
    } else {
        setHighVoltageDigOutChannelNumber(
            static_cast<unsigned char>(readUnsignedKey(properties, "DigitalOutHighVoltage", 255)),
            true);
    }

    setSwitchOffPositionIndex(
        static_cast<unsigned char>(readUnsignedKey(properties, "SwitchOffPositionIndex", 255)));

    if (const auto enabled = properties.get_child_optional("VoltageDropEnabled"))
        enableVoltageDrop(enabled->get_value<bool>());
}

std::string CValveWithVoltageDropFactory::getTypeName() const
{
    return "Orx::CValveWithVoltageDrop";
}

IDeviceInterface*
CValveWithVoltageDropFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CValveWithVoltageDrop(deviceNameFromProperties(properties));
}

} // namespace Orx
