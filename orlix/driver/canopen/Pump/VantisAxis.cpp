/*
 * Derives the scaling and travel limits of a pump axis from values stored in its drive. The common
 * part reads limits, configuration word and encoder; bit 31 of that word then decides whether the
 * gear factor comes from fixed tables or from a stored fraction. The axis units are computed from
 * these results, so both reads have to come first. A gear or spindle value of zero ends the read
 * with an exception before any unit is set.
 */
#include "orlix/driver/canopen/Pump/VantisAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/driver/canopen/Axis/EposAxis_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposHomingMode.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace Orx {

namespace {

const int kDefaultHomingMethod = 18;

// 10 to the power |notation|, cut to an integer and kept in 16 bits.
std::uint16_t powerOfTen(signed char notation)
{
    // The sign is dropped, so -3 and 3 both give 1000; 4 is the largest exponent whose power fits
    // into 16 bits.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::pow(10.0, std::abs(notation))));
}

[[noreturn]] void throwDeviceAccess(const std::string& text)
{
    throwLogged<CDeviceAccessException>("Orx::CDeviceAccessException", text);
}

} // namespace

class CVantisAxisPrivate : public CEposAxisPrivate
{
public:
    explicit CVantisAxisPrivate(CEposAxis* axis) : CEposAxisPrivate(axis) {}

    std::atomic<unsigned int> configWord{0};
    // Kept for clients; nothing in the axis reads it.
    std::atomic<bool> valveInstalled{false};
    // Stays at 1.0 until a configuration read; both gear readers replace it.
    std::atomic<double> gearFactor{1.0};
};

CVantisAxis::CVantisAxis(Zub::Epos::CEposDrive* drive, const boost::property_tree::ptree& properties)
    : CEposAxis(drive, IDeviceFactory::deviceNameFromProperties(properties), new CVantisAxisPrivate(this))
{
    // Holds until readCommonAxisCfgFromDevice() replaces it with the valve bit of the
    // configuration word.
    d_func()->valveInstalled = properties.get<bool>("ValveInstalled", false);
}

CVantisAxis::~CVantisAxis() = default;

CVantisAxisPrivate* CVantisAxis::d_func()
{
    return static_cast<CVantisAxisPrivate*>(CEposAxis::d_func());
}

const CVantisAxisPrivate* CVantisAxis::d_func() const
{
    return static_cast<const CVantisAxisPrivate*>(CEposAxis::d_func());
}

void CVantisAxis::setProperties(const boost::property_tree::ptree& properties)
{
    CEposAxis::setProperties(properties);
    // An axis without a homing interface skips the key.
    if (IHomingInterface* homing = homingInterface())
        homing->setDefaultHomingMethod(properties.get<int>("HomingMethod", kDefaultHomingMethod));
}

CVantisCfgBitfield CVantisAxis::configWord() const
{
    return CVantisCfgBitfield(d_func()->configWord);
}

bool CVantisAxis::isValveInstalled() const
{
    return d_func()->valveInstalled;
}

double CVantisAxis::gearFactor() const
{
    return d_func()->gearFactor;
}

void CVantisAxis::readAxisCfgFromDevice()
{
    CVantisAxisPrivate* d = d_func();
    readCommonAxisCfgFromDevice();
    // Has to follow the common read, which stores the word tested here.
    if (configWord().isV2())
        readNewAxisCfgFromDevice();
    else
        readLegacyAxisCfgFromDevice();

    signed char velocityNotation = 0;
    readObjDicEntry(&velocityNotation, 1, 0x608B, 0, true);
    d->revolutionDivider = powerOfTen(velocityNotation);

    const double factor = d->gearFactor;
    CAxisSiUnits* units = siUnits();
    // With 500 encoder pulses, so a resolution of 2000, and a gear factor of 9.375 this is 18750
    // units per revolution.
    units->setDevPosUnitsPerRevolution(d->encoderResolution * factor);
    units->setDevVelocityUnitsPerRPM(d->revolutionDivider * factor);

    signed char accelerationNotation = 0;
    readObjDicEntry(&accelerationNotation, 1, 0x608D, 0, true);
    // One revolution per square second is 60 RPM per second, hence the 60; notation 0 and a gear
    // factor of 9.375 give 562.5.
    units->setDevAccelUnitsPerRevPerSquareSecond(powerOfTen(accelerationNotation) * factor * 60.0);
    // One revolution is one millimetre of plunger travel.
    d->revolutionsPerMeter = 1000.0;
}

void CVantisAxis::readCommonAxisCfgFromDevice()
{
    CVantisAxisPrivate* d = d_func();
    std::int32_t homeOffset = 0;
    readObjDicEntry(&homeOffset, 4, 0x607C, 0, true);
    d->homeOffset = homeOffset;
    d->savedHomeOffset = homeOffset;

    std::uint32_t maxVelocity = 0;
    readObjDicEntry(&maxVelocity, 4, 0x607F, 0, true);
    d->maxVelocity = maxVelocity;

    std::uint32_t length = 0;
    readObjDicEntry(&length, 4, 0x200C, 2, true);
    d->axisLength = length;

    // A margin of one home offset at both ends; a negative homing polarity
    // puts the stroke below 0.
    const signed char method = eposCANopenDrive()->homingMode()->defaultHomingMethod();
    // Signed, because the negative polarity subtracts the length and needs a result below 0.
    const auto axisLength = static_cast<std::int32_t>(length);
    if (positionPolarityFromHomingMethod(method) >= 0)
    {
        d->minPosition = 0;
        // Both offsets were just set from the same entry, so length 100000 and offset 1000 give a
        // maximum of 98000; the other branch gives a minimum of -98000.
        d->maxPosition = axisLength - d->homeOffset - d->savedHomeOffset;
    }
    else
    {
        d->maxPosition = 0;
        d->minPosition = d->homeOffset - axisLength + d->savedHomeOffset;
    }

    std::uint32_t word = 0;
    readObjDicEntry(&word, 4, 0x200C, 3, true);
    d->configWord = word;
    // Not const, because productType() is not declared const.
    CVantisCfgBitfield config(word);
    setProductType(static_cast<std::uint8_t>(config.productType()));
    d->valveInstalled = config.hasValve();

    unsigned int pulses = 0;
    const int result = eposCANopenDrive()->readEncoderPulseNumber(pulses);
    // Logged and thrown by hand so that the exception carries the driver's result code;
    // throwDeviceAccess() takes only a text.
    if (result < 0)
    {
        CDeviceAccessException exception(result);
        logThrow("Orx::CDeviceAccessException", exception.what());
        throw exception;
    }
    // Quadrature counting sees four edges per encoder pulse, so 500 pulses give 2000.
    d->encoderResolution = pulses * 4;

    std::uint16_t mask = 0;
    readObjDicEntry(&mask, 2, 0x2071, 2, true);
    d->digitalInputFunctionMask = mask;
    LOG4CPLUS_INFO(cfgLogger(), "DigIN func. mask  " << mask);
}

void CVantisAxis::readLegacyAxisCfgFromDevice()
{
    CVantisAxisPrivate* d = d_func();
    const CVantisCfgBitfield config = configWord();
    // An empty table entry would leave infinite or zero unit factors.
    if (config.v1_gearRatio() == 0.0)
        throwDeviceAccess("Invalid gear type " + std::to_string(config.v1_gearType())
                          + " in the pump configuration word: no gear ratio");
    if (config.v1_spindleSlope() == 0.0)
        throwDeviceAccess("Invalid spindle type " + std::to_string(config.v1_spindleType())
                          + " in the pump configuration word: no spindle slope");
    const double factor = config.v1_gearFactor();
    d->gearFactor = factor;
    // Word 0x88 holds gear type 1 and spindle type 2, so the factor is 14.0625 / 1.5 = 9.375 and
    // the numerator 937500. The fraction is cut to five decimals, while gearFactor keeps the full
    // value.
    d->gearNumerator = static_cast<std::uint32_t>(factor * 100000.0);
    d->gearDenominator = 100000;
}

void CVantisAxis::readNewAxisCfgFromDevice()
{
    CVantisAxisPrivate* d = d_func();
    std::uint32_t numerator = 0;
    readObjDicEntry(&numerator, 4, 0x200C, 1, true);
    d->gearNumerator = numerator;
    // Both parts are checked before the division, so a zero throws and leaves gearFactor at its
    // previous value.
    if (numerator == 0)
        throwDeviceAccess("Invalid gear numerator of value 0 read from device");
    std::uint32_t denominator = 0;
    readObjDicEntry(&denominator, 4, 0x200C, 4, true);
    d->gearDenominator = denominator;
    if (denominator == 0)
        throwDeviceAccess("Invalid gear denominator of value 0 read from device");
    d->gearFactor = static_cast<double>(numerator) / static_cast<double>(denominator);
}

void CVantisAxis::registerDeviceFactory()
{
    CEnvironment::getInstance()->getDeviceFactoryRegistry().put(std::make_shared<CVantisAxisFactory>());
}

std::string CVantisAxisFactory::getTypeName() const
{
    return "Vantis::CVantisAxis";
}

const char* CVantisAxisFactory::simulatedTypeName() const
{
    return "Vantis::CVantisSimAxis";
}

IDeviceInterface* CVantisAxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::Epos::CEposDrive");
    auto* drive = lookup.typedLogicalDevice<Zub::Epos::CEposDrive>(CDriverNodeLookup::NODE_PER_DRIVER);
    // The unique pointer destroys the axis if addDevice() throws; release() passes it to the
    // caller only once the bus has it.
    auto axis = std::make_unique<CVantisAxis>(drive, properties);
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
