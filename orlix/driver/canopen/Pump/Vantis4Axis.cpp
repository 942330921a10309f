/*
 * Runs a pump axis on an EPOS4 drive by layering force monitoring over the drive's own motion
 * commands. Connecting reads the configuration word first, because the digital outputs need its
 * revision to decode their state, and switches monitoring on last. Each move takes the device
 * lock, passes the matching check and then goes to the base axis. The private object holds the
 * word, the outputs and the subscription whose callback limits the force-limit output once the
 * environment has connected.
 */
#include "orlix/driver/canopen/Pump/Vantis4Axis.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/Epos4Axis_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/Pump/Vantis4DigOut.h"
#include "parlo/driver/ds402/Epos4Drive.h"
#include "zub/Thread.h"

#include <boost/signals2/connection.hpp>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Orx {

class CVantis4AxisPrivate : public CEpos4AxisPrivate
{
public:
    explicit CVantis4AxisPrivate(CEpos4Axis* axis) : CEpos4AxisPrivate(axis) {}

    std::atomic<unsigned int> configWord{0};
    // The same object as standardDigitalOut, kept under its own type so that connectToDevice() can
    // call initializeShadowRegister().
    std::shared_ptr<CVantis4DigOut> vantisDigitalOut;
    boost::signals2::scoped_connection environmentConnected;
};

CVantis4Axis::CVantis4Axis(Zub::Epos4::CEpos4Drive* drive, const boost::property_tree::ptree& properties)
    : IVantis4AxisInterface(),
      CEpos4Axis(drive, IDeviceFactory::deviceNameFromProperties(properties), new CVantis4AxisPrivate(this))
{
    CVantis4AxisPrivate* d = d_func();
    d->standardDigitalIn = std::make_shared<CDS402StandardDigitalIn>(this);
    d->vantisDigitalOut = std::make_shared<CVantis4DigOut>(this);
    d->standardDigitalOut = d->vantisDigitalOut;
    d->environmentConnected = CEnvironment::getInstance()->connected().connect([this] { capForceLimitOutput(); });
}

CVantis4Axis::~CVantis4Axis()
{
    // Cut here because the scoped connection would otherwise last as long as the private object,
    // and the slot could then call into an axis whose derived part is already gone.
    d_func()->environmentConnected.disconnect();
}

CVantis4AxisPrivate* CVantis4Axis::d_func()
{
    // Holds because the constructor hands a CVantis4AxisPrivate to the base; the cast itself
    // checks nothing.
    return static_cast<CVantis4AxisPrivate*>(CEpos4Axis::d_func());
}

const CVantis4AxisPrivate* CVantis4Axis::d_func() const
{
    return static_cast<const CVantis4AxisPrivate*>(CEpos4Axis::d_func());
}

IDeviceInterface* CVantis4Axis::device()
{
    return CEpos4Axis::device();
}

Zub::Epos4::CEpos4Drive* CVantis4Axis::epos4CANopenDrive() const
{
    return static_cast<Zub::Epos4::CEpos4Drive*>(ds402CANopenDrive());
}

CVantis4CfgBitfield CVantis4Axis::deviceConfig() const
{
    return CVantis4CfgBitfield(d_func()->configWord);
}

void CVantis4Axis::connectToDevice()
{
    CAxisCANopenDS402::connectToDevice();
    std::uint32_t word = 0;
    readObjDicEntry(&word, 4, 0x210C, 3, true);
    // Stored before the shadow is initialized: the outputs take their revision from here, and a
    // word still at 0 would select the revision-0 decoding.
    d_func()->configWord = word;
    d_func()->vantisDigitalOut->initializeShadowRegister();
    _connectToDevice();
    enableForceMonitoring(true);
}

void CVantis4Axis::enableForceMonitoring(bool on)
{
    IVantis4AxisInterface::enableForceMonitoring(on);
    std::uint16_t value = 0;
    readObjDicEntry(&value, 2, 0x3141, 2, true);
    // Bit 0 is a disable bit, and the other bits are carried over from the read: 0x0005 becomes
    // 0x0004 for on, and 0x0004 becomes 0x0005 for off.
    value = on ? static_cast<std::uint16_t>(value & ~1u) : static_cast<std::uint16_t>(value | 1u);
    writeObjDicEntry(&value, 2, 0x3141, 2, true);
}

bool CVantis4Axis::hasAbsolutEncoderError() const
{
    auto* self = const_cast<CVantis4Axis*>(this);
    std::uint16_t value = 0;
    self->readObjDicEntry(&value, 2, 0x3012, 6, true);
    LOG4CPLUS_INFO(orxDeviceLogger(), "SSI Encoder Special Bits Trailing: 0x" << std::hex << value);
    // Only the two lowest bits are evaluated, so a value above 3 counts as unsettled. It is read
    // again just once, and the mask below cuts whatever comes back to two bits.
    if (value > 3)
    {
        // The trailing bits settle after a second.
        Zub::CThread::sleep(1000);
        self->readObjDicEntry(&value, 2, 0x3012, 6, true);
        LOG4CPLUS_INFO(orxDeviceLogger(), "SSI Encoder Special Bits Trailing: 0x" << std::hex << value);
    }
    const unsigned int inverted = ~static_cast<unsigned int>(value) & 3u;
    LOG4CPLUS_INFO(orxDeviceLogger(), "SSI Encoder Special Bits Trailing (inv): 0x" << std::hex << inverted);
    // An error is raw bit 1 being clear: raw 1 inverts to 2 and gives true, raw 2 inverts to 1 and
    // gives false.
    return (inverted & 2u) != 0;
}

void CVantis4Axis::capForceLimitOutput()
{
    CAnalogOutChannel* output = nullptr;
    // This runs as a slot of the connected signal, so an exception let out here would reach the
    // code that raised the signal.
    try {
        const double current = getForceLimitActualValue();
        // Without Max_kN the maximum equals the current value, the comparison fails and nothing is
        // written; with 3.5 configured and 5 read, 3.5 is written.
        const double maximum =
            properties().get_optional<double>("ForceLimitOutput.<xmlattr>.Max_kN").value_or(current);
        if (current > maximum)
        {
            const std::string name = properties().get<std::string>("ForceLimitOutput.<xmlattr>.Channel");
            output = CAnalogOutChannel::NameServer.lookup(name);
            output->writeOutput(maximum);
        }
    } catch (const std::exception& e) {
        // A connect that failed before the channels were bound has nothing to cap.
        LOG4CPLUS_WARN(deviceLogger(), getName() << ": force limit not capped: " << e.what());
    }
}

void CVantis4Axis::moveToPos(double position, double velocity)
{
    CDeviceAcessGuard guard(deviceInterface());
    // The lock spans check and command. The check's result is not used, so a refusal has to come
    // as an exception, which skips the command.
    checkMoveToPos(position, velocity);
    CEposAxisBase::moveToPos(position, velocity);
}

void CVantis4Axis::moveDistance(double distance, double velocity)
{
    CDeviceAcessGuard guard(deviceInterface());
    checkMoveDistance(distance, velocity);
    CEposAxisBase::moveDistance(distance, velocity);
}

void CVantis4Axis::moveWithVelocity(double velocity)
{
    CDeviceAcessGuard guard(deviceInterface());
    checkMoveWithVelocity(velocity);
    CEposAxisBase::moveWithVelocity(velocity);
}

void CVantis4Axis::setProperties(const boost::property_tree::ptree& properties)
{
    CEposAxisBase::setProperties(properties);
    _setProperties(properties);
}

void CVantis4Axis::setDeviceProperty(int id, double value)
{
    if (id == 0)
    {
        // Not-a-number compares unequal to 0 and so switches monitoring on.
        enableForceMonitoring(value != 0.0);
        return;
    }
    CEpos4Axis::setDeviceProperty(id, value);
}

double CVantis4Axis::deviceProperty(int id) const
{
    return CEpos4Axis::deviceProperty(id);
}

std::string CVantis4AxisFactory::getTypeName() const
{
    return "Orx::CVantis4Axis";
}

const char* CVantis4AxisFactory::simulatedTypeName() const
{
    return "Orx::CVantis4SimAxis";
}

IDeviceInterface* CVantis4AxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::Epos4::CEpos4Drive");
    auto* drive = lookup.typedLogicalDevice<Zub::Epos4::CEpos4Drive>(CDriverNodeLookup::NODE_PER_DRIVER);
    // Owned here until the bus has taken it: if addDevice() throws, the axis is destroyed; after
    // release() the caller holds the pointer.
    auto axis = std::make_unique<CVantis4Axis>(drive, properties);
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
