/*
 * Runs an EPOS drive as an axis with an enable input, a holding brake and I/O devices.
 * connectToDevice() connects the base axis, optionally loads units and limits from the drive, then
 * reads the input mask and brake settings that enable(), disable() and setBrakeOn() rely on, and
 * registers the input listeners last. The state lives in the private part, and the enabling and
 * braking paths hold the device lock. The destructor unhooks the listeners before the devices go
 * away.
 */
#include "orlix/driver/canopen/Axis/EposAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Axis/EposAxisPositionMarker.h"
#include "orlix/driver/canopen/Axis/EposAxis_p.h"
#include "orlix/driver/canopen/Axis/EposIoDevices.h"
#include "orlix/driver/canopen/Axis/ProcDataRelay_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposHomingMode.h"
#include "parlo/driver/ds402/EposIo.h"
#include "parlo/profiles/ds402/HomingMode.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <cstdlib>

namespace Orx {

using namespace DriveValues;

namespace {

// Bit of the input function mask that marks the drive-enable input.
constexpr std::uint16_t kEnableFunction = 0x10;
// The brake sits on one of the 16 outputs.
constexpr int kHighestBrakeChannel = 15;
// The two input listeners of the drive's I/O object.
constexpr int kDigitalInputGate = 0;
// The gate numbers keep the two listeners on one I/O object apart, so attach and detach must use
// the same number for the same device.
constexpr int kAnalogInputGate = 1;
// 10^4 is the largest power of ten a 16-bit divider holds.
constexpr int kLargestNotationIndex = 4;

// Marked noreturn so that callers can use it as the last step of a failed check.
[[noreturn]] void throwDeviceAccess(const std::string& text)
{
    throwLogged<CDeviceAccessException>("CDeviceAccessException", text);
}

// 10^|index|; a notation index whose power does not fit the divider would
// scale every velocity by a wrapped value.
unsigned int powerOfTen(signed char index, const char* what)
{
    // Widened to int before abs(), so even -128 has a positive counterpart. Index -3 and index 3
    // both give 1000.
    const int exponent = std::abs(static_cast<int>(index));
    // 10^5 is 100000, above the 65535 that fits 16 bits, so index 5 is the first one refused.
    if (exponent > kLargestNotationIndex)
        throwDeviceAccess(std::string("Invalid ") + what + " notation index of value " + std::to_string(index) +
                          " read from device");
    unsigned int power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

} // namespace

CEposAxisPrivate::CEposAxisPrivate(CEposAxis* axis)
    : CEposAxisBasePrivate(axis)
{
}

CEposAxisPrivate::~CEposAxisPrivate() = default;

CEposAxis::CEposAxis(Zub::Epos::CEposDrive* drive, const std::string& name, CEposAxisPrivate* d)
    : CEposAxisBase(drive, name, d != nullptr ? d : new CEposAxisPrivate(this))
{
    privConstr();
}

// Without a drive there is no I/O object, and the three devices are made with a null pointer for
// it.
void CEposAxis::privConstr()
{
    CEposAxisPrivate* p = d_func();
    p->eposPositionMarker = std::make_unique<CEposAxisPositionMarker>(this);
    Zub::Epos::CEposIo* io = eposCANopenDrive() != nullptr ? eposCANopenDrive()->ioInterface() : nullptr;
    p->eposDigitalIn = std::make_shared<CEposDigitalIn>(this, io);
    p->eposDigitalOut = std::make_shared<CEposDigitalOut>(this, io);
    p->eposAnalogIn = std::make_shared<CEposAnalogIn>(this, io);
}

CEposAxis::~CEposAxis()
{
    // The listeners are cleared first so that no new event starts, and then the gates are
    // detached. Both must be done before the private part releases the devices.
    if (Zub::Epos::CEposDrive* drive = eposCANopenDrive()) {
        Zub::Epos::CEposIo* io = drive->ioInterface();
        io->setDigitalInEventListener(nullptr);
        io->setAnalogInEventListener(nullptr);
        // Waits for an input event under way on the stack's event thread.
        ListenerGate::detach(io, kDigitalInputGate, d_func()->eposDigitalIn.get());
        ListenerGate::detach(io, kAnalogInputGate, d_func()->eposAnalogIn.get());
    }
}

CEposAxisPrivate* CEposAxis::d_func()
{
    return static_cast<CEposAxisPrivate*>(CEposAxisBase::d_func());
}

const CEposAxisPrivate* CEposAxis::d_func() const
{
    return static_cast<const CEposAxisPrivate*>(CEposAxisBase::d_func());
}

Zub::Epos::CEposDrive* CEposAxis::eposCANopenDrive() const
{
    // An unchecked cast is enough, because the constructor accepts only a CEposDrive.
    return static_cast<Zub::Epos::CEposDrive*>(ds402CANopenDrive());
}

IDigitalInInterface* CEposAxis::digitalIn() const
{
    return d_func()->eposDigitalIn.get();
}

IDigitalOutInterface* CEposAxis::digitalOut() const
{
    return d_func()->eposDigitalOut.get();
}

IAnalogInInterface* CEposAxis::analogIn() const
{
    return d_func()->eposAnalogIn.get();
}

CEposAxisPositionMarker* CEposAxis::positionMarker() const
{
    return d_func()->eposPositionMarker.get();
}

unsigned int CEposAxis::getEncoderResolution() const
{
    return d_func()->encoderResolution;
}

bool CEposAxis::isEnableInputMaskEnabled() const
{
    // The mask is the one read by connectToDevice(), so the answer reflects the drive's setting at
    // that time.
    return (d_func()->digitalInputFunctionMask & kEnableFunction) != 0;
}

bool CEposAxis::isEnableInputActive()
{
    CDeviceAcessGuard guard(this);
    // A drive with no input assigned to this function has nothing that could block enabling, so it
    // counts as active.
    if (!isEnableInputMaskEnabled())
        return true;
    bool active = false;
    check(eposCANopenDrive()->ioInterface()->readDigInActive(Zub::Epos::CEposIo::DIGIN_DRIVE_ENABLE, active));
    return active;
}

void CEposAxis::setBrakeOn(bool on)
{
    CDeviceAcessGuard guard(this);
    const CEposAxisPrivate* p = d_func();
    // A negative channel means that no brake is configured, and the call does nothing.
    if (p->brakeOutputChannel < 0)
        return;
    // Inversion flips the level: brake on writes true on a normal output and false on an inverted
    // one; brake off writes the opposite.
    p->eposDigitalOut->writeOutput(static_cast<unsigned char>(p->brakeOutputChannel), on != p->brakeOutputInverted);
}

void CEposAxis::enable()
{
    CDeviceAcessGuard guard(this);
    // Checked before the base class enables the drive, so a missing enable signal leaves the drive
    // and the brake as they were. The check takes the device lock again on the same axis, so that
    // lock has to be re-entrant.
    if (!isEnableInputActive())
        throwDeviceAccess("Enabling drive is not possible because enable input is not set. Either the emergency "
                          "stop button is still pressed or the safety cover is not present or not closed.");
    CAxisCANopenDS402::enable();
    // Released only after the drive is enabled. If enabling throws, this line is not reached and
    // the brake stays on.
    setBrakeOn(false);
}

void CEposAxis::disable()
{
    CDeviceAcessGuard guard(this);
    // The reverse order of enable(): the brake closes while the drive is still powered, so the
    // axis is not left without any hold.
    setBrakeOn(true);
    d_func()->stopContinueMoveTimer(true);
    CAxisCANopenDS402::disable();
}

void CEposAxis::connectToDevice()
{
    // The base connection comes first, since the steps below read objects from the drive.
    CAxisCANopenDS402::connectToDevice();
    const boost::property_tree::ptree& tree = properties();
    if (tree.get<bool>("ReadAxisConfigFromDevice", false))
        readAxisCfgFromDevice();
    CEposAxisPrivate* p = d_func();
    std::uint16_t mask = 0;
    // Read into a local first, so a read that throws leaves the stored mask unchanged.
    readObjDicEntry(&mask, 2, 0x2071, 2, true);
    p->digitalInputFunctionMask = mask;
    LOG4CPLUS_INFO(cfgLogger(), "DigIN func. mask  " << mask);

    // The missing-entry default -1 becomes 255 through the mask and -1 again through the cast,
    // which means no brake.
    const auto channel = static_cast<std::int8_t>(tree.get<std::int16_t>("Brake.<xmlattr>.DigitalOutChannel", -1) & 0xFF);
    p->brakeOutputChannel = channel;
    if (channel > kHighestBrakeChannel) {
        // The brake would sit on no output at all.
        p->brakeOutputChannel = -1;
        throwLogged<CConfigurationException>("CConfigurationException",
                                             "BrakeOutputChannel " + std::to_string(channel) + " out of range." +
                                                 "Maximum channel number is 15.");
    }
    p->brakeOutputInverted = tree.get<bool>("Brake.<xmlattr>.Inverted", false);
    // Parsed as 64 bits so that numbers outside the unsigned 32-bit range can be recognised: -1
    // and 4294967296 are refused, 4294967295 passes. Without the entry the field keeps its value.
    if (const auto minimum = tree.get_optional<std::int64_t>("MinimumAbsoluteVelocity")) {
        if (*minimum < 0 || *minimum > 0xFFFFFFFFLL)
            throwLogged<CConfigurationException>("CConfigurationException",
                                                 getName() + ": MinimumAbsoluteVelocity " + std::to_string(*minimum) +
                                                     " is no unsigned 32-bit value");
        p->minAbsoluteVelocity = static_cast<std::uint32_t>(*minimum);
    }
    Zub::Epos::CEposIo* io = eposCANopenDrive()->ioInterface();
    // Registered at the end, so input events start only once the settings above are accepted; an
    // exception before this point leaves the listeners unset.
    io->setDigitalInEventListener(ListenerGate::attach(io, kDigitalInputGate, p->eposDigitalIn.get()));
    io->setAnalogInEventListener(ListenerGate::attach(io, kAnalogInputGate, p->eposAnalogIn.get()));
}

// Loads offset, limits, encoder and gear data from the drive and derives the unit factors from
// them. A failing step throws and keeps what earlier steps stored, while the unit factors are set
// only after all the reads have succeeded.
void CEposAxis::readAxisCfgFromDevice()
{
    CEposAxisPrivate* p = d_func();
    Zub::Epos::CEposDrive* drive = eposCANopenDrive();
    LOG4CPLUS_TRACE(deviceLogger(), "Reading axis " << getName() << " param");

    std::int32_t homeOffset = 0;
    readObjDicEntry(&homeOffset, 4, 0x607C, 0, true);
    // The configured offset and the saved copy start out equal.
    p->homeOffset = homeOffset;
    p->savedHomeOffset = homeOffset;
    LOG4CPLUS_INFO(cfgLogger(), "Home offset " << homeOffset);

    std::uint32_t maxVelocity = 0;
    readObjDicEntry(&maxVelocity, 4, 0x607F, 0, true);
    p->maxVelocity = maxVelocity;
    LOG4CPLUS_INFO(cfgLogger(), "Max. velocity " << maxVelocity);

    unsigned int length = 0;
    const int lengthResult = drive->readCustomPersistentMemory(1, length);
    p->axisLength = length;
    // Subtracted as unsigned, where wrapping is defined: length 1000 with offset 200 gives 800,
    // and with offset -200 it gives 1200.
    p->maxPosition = static_cast<std::int32_t>(length - static_cast<std::uint32_t>(p->homeOffset));
    check(lengthResult);
    LOG4CPLUS_INFO(cfgLogger(), "Axis length " << p->axisLength << " max pos. " << p->maxPosition);

    std::uint32_t pulses = 0;
    readObjDicEntry(&pulses, 4, 0x2210, 1, true);
    // Four counts per encoder pulse: 500 pulses give a resolution of 2000.
    p->encoderResolution = pulses * 4;
    LOG4CPLUS_INFO(cfgLogger(), "Encoder resolution " << p->encoderResolution);

    unsigned int numerator = 0;
    check(drive->readCustomPersistentMemory(2, numerator));
    p->gearNumerator = numerator;
    // A zero numerator would make every unit factor below zero.
    if (numerator == 0)
        throwDeviceAccess("Invalid gear numerator of value 0 read from device");
    LOG4CPLUS_INFO(cfgLogger(), "Gear numerator " << numerator);

    unsigned int denominator = 0;
    check(drive->readCustomPersistentMemory(3, denominator));
    p->gearDenominator = denominator;
    // The denominator divides twice below, so zero has to be stopped here.
    if (denominator == 0)
        throwDeviceAccess("Invalid gear denominator of value 0 read from device");
    LOG4CPLUS_INFO(cfgLogger(), "Gear denominator " << denominator);

    signed char velocityNotation = 0;
    readObjDicEntry(&velocityNotation, 1, 0x608B, 0, true);
    // powerOfTen() returns at most 10000, so the cast to 16 bits loses nothing.
    p->revolutionDivider = static_cast<std::uint16_t>(powerOfTen(velocityNotation, "velocity"));
    LOG4CPLUS_INFO(cfgLogger(), "Revolution divider " << p->revolutionDivider);

    signed char accelerationNotation = 0;
    readObjDicEntry(&accelerationNotation, 1, 0x608D, 0, true);
    const unsigned int accelerationDivider = powerOfTen(accelerationNotation, "acceleration");

    // The cast forces floating-point division; a gear of 3 to 2 gives 1.5 instead of 1.
    const double ratio = static_cast<double>(p->gearNumerator) / p->gearDenominator;
    CAxisSiUnits* units = siUnits();
    // With resolution 2000 and ratio 1.5, one revolution is 3000 position units.
    units->setDevPosUnitsPerRevolution(p->encoderResolution * ratio);
    units->setDevVelocityUnitsPerRPM(p->revolutionDivider * ratio);
    // The factor 60 turns revolutions per second squared into rpm per second: divider 1 and ratio
    // 1.5 give 90.
    units->setDevAccelUnitsPerRevPerSquareSecond(accelerationDivider * ratio * 60.0);
    // The ratio times 1000, so a gear of 1 to 5 gives 200 revolutions per meter.
    p->revolutionsPerMeter = static_cast<double>(p->gearNumerator) * 1000.0 / p->gearDenominator;
    LOG4CPLUS_INFO(cfgLogger(), "Revolutions per meter " << p->revolutionsPerMeter);

    adjustPosPolarityToHomingMethod();
}

void CEposAxis::adjustPosPolarityToHomingMethod()
{
    const Zub::DS402::CHomingMode* mode = eposCANopenDrive()->homingMode();
    // A drive without a homing mode throws here, before the pointer is used.
    requireMode(mode, HOMING_MISSING);
    // A negative polarity for the drive's default homing method inverts the position direction;
    // zero or a positive one leaves it normal.
    setPositionPolarityInverted(positionPolarityFromHomingMethod(mode->defaultHomingMethod()) < 0);
}

CEposAxisFactory::CEposAxisFactory() = default;
CEposAxisFactory::~CEposAxisFactory() = default;

std::string CEposAxisFactory::getTypeName() const
{
    return "Orx::CEposAxis";
}

IDeviceInterface* CEposAxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::Epos::CEposDrive");
    // The unchecked cast in eposCANopenDrive() depends on the drive type requested here.
    auto* drive = lookup.typedLogicalDevice<Zub::Epos::CEposDrive>(CDriverNodeLookup::NODE_PER_DRIVER);
    auto axis = std::make_unique<CEposAxis>(drive, name);
    // An exception while the axis is being added still destroys it, as the unique_ptr gives it up
    // only on return.
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
