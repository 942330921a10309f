/*
 * Runs two Elmo axes as one: each coupled call takes this axis's lock, then handles the slave and
 * its own CiA 402 drive in an order that depends on the call. The slave and the linear encoder are
 * looked up by name in connectToDevice and kept as atomic pointers in the private class, so before
 * connect the coupled calls act on this axis alone and the encoder readings throw. The digital
 * inputs, swapped in by the constructor, take two bits from the status register. The factory
 * builds the axis on a drive node and adds it to the bus.
 */
#include "orlix/driver/canopen/Pump/MelvarAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/SiUnits.h"
#include "orlix/core/Environment.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IEncoderInterface.h"
#include "orlix/driver/canopen/Axis/ElmoAxis_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/Encoder/EncoderCANopenDS406.h"
#include "parlo/common/CANopenData.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "platform/units/units/units.h"
#include "zub/ErrorCodes.h"

#include <atomic>
#include <limits>
#include <memory>
#include <set>

namespace Orx {

// The constructor passes this object to CElmoAxis as its private data, which is what makes the
// downcasts in d_func valid.
class CMelvarAxisPrivate : public CElmoAxisPrivate
{
public:
    explicit CMelvarAxisPrivate(CElmoAxis* axis) : CElmoAxisPrivate(axis) {}

    // Null until connect, and also when the named axis is not an Elmo axis.
    std::atomic<CElmoAxis*> gantrySlave{nullptr};
    std::atomic<CEncoderCANopenDS406*> linearEncoder{nullptr};
    // Micrometres and 0.1 mm/s.
    const units::precise_unit encoderPositionUnit{1e-6, units::precise::m};
    // A reading of 250 is 0.025 m/s.
    const units::precise_unit encoderSpeedUnit{1e-4, units::precise::m / units::precise::s};
};

CMelvarAxis::CMelvarAxis(Zub::DS402::CDriveDevice* drive, const boost::property_tree::ptree& properties)
    : CElmoAxis(drive, IDeviceFactory::deviceNameFromProperties(properties), new CMelvarAxisPrivate(this))
{
    // Both carry the name "<axis>DigitalIn": the old one goes first.
    CMelvarAxisPrivate* d = d_func();
    // make_shared builds the new object before the assignment lets go of the old one, so without
    // this reset both would exist at once.
    d->standardDigitalIn.reset();
    d->standardDigitalIn = std::make_shared<CMelvarAxisDigitalIn>(this);
}

CMelvarAxis::~CMelvarAxis() = default;

CMelvarAxisPrivate* CMelvarAxis::d_func()
{
    return static_cast<CMelvarAxisPrivate*>(CElmoAxis::d_func());
}

const CMelvarAxisPrivate* CMelvarAxis::d_func() const
{
    return static_cast<const CMelvarAxisPrivate*>(CElmoAxis::d_func());
}

CElmoAxis* CMelvarAxis::gantrySlave() const
{
    return d_func()->gantrySlave;
}

void CMelvarAxis::clearFault()
{
    CDeviceAcessGuard guard(deviceInterface());
    // The atomic pointer is read once into a local, so the test and the call see the same slave.
    // If the slave throws, this axis's own fault is not reset.
    if (CElmoAxis* slave = gantrySlave())
        slave->clearFault();
    CAxisCANopenDS402::clearFault();
}

void CMelvarAxis::enable()
{
    CDeviceAcessGuard guard(deviceInterface());
    // The slave goes first: if its enable throws, this drive is not switched on beside a slave
    // that is still off.
    if (CElmoAxis* slave = gantrySlave())
        slave->enable();
    CAxisCANopenDS402::enable();
}

void CMelvarAxis::disable()
{
    CDeviceAcessGuard guard(deviceInterface());
    // The reverse of enable: the slave is the first on and the last off.
    CAxisCANopenDS402::disable();
    if (CElmoAxis* slave = gantrySlave())
        slave->disable();
}

bool CMelvarAxis::isEnabled()
{
    CDeviceAcessGuard guard(deviceInterface());
    CElmoAxis* slave = gantrySlave();
    // The pair counts as enabled only when both drives are; a slave that is off settles the answer
    // without asking this drive.
    if (slave != nullptr && !slave->isEnabled())
        return false;
    return CAxisCANopenDS402::isEnabled();
}

bool CMelvarAxis::isInFaultState()
{
    CDeviceAcessGuard guard(deviceInterface());
    CElmoAxis* slave = gantrySlave();
    // Here one drive is enough: a fault on either side is a fault of the pair.
    if (slave != nullptr && slave->isInFaultState())
        return true;
    return CAxisCANopenDS402::isInFaultState();
}

void CMelvarAxis::setProperties(const boost::property_tree::ptree& properties)
{
    CAxisCANopenDS402::setProperties(properties);
}

void CMelvarAxis::connectToDevice()
{
    const boost::property_tree::ptree& tree = properties();
    // Both keys are required: get without a default throws when one is missing, before any pointer
    // is changed.
    const std::string slaveName = tree.get<std::string>("GantrySlave");
    const std::string encoderName = tree.get<std::string>("LinearEncoder");
    IAxisInterface* slaveAxis = IAxisInterface::NameServer.lookup(slaveName);
    IEncoderInterface* encoder = IEncoderInterface::NameServer.lookup(encoderName);

    // The coupled operations call the slave, which calls its own slave: a
    // chain back to this axis would never end.
    std::set<const IAxisInterface*> chain{this};
    // Follows the names from slave to slave. If A names B and B names A, connecting A starts with
    // A in the set, adds B, then meets A again and throws. A loop further down that leaves out
    // this axis is caught the same way.
    for (IAxisInterface* next = slaveAxis; next != nullptr;)
    {
        if (!chain.insert(next).second)
            throwLogged<CConfigurationException>("CConfigurationException",
                                                 getName() + ": the gantry slave " + slaveName
                                                     + " leads back to the axis itself");
        // Only a CMelvarAxis passes its calls on to a further slave, so any other axis ends the
        // chain.
        auto* melvar = dynamic_cast<CMelvarAxis*>(next);
        if (melvar == nullptr)
            break;
        // An axis further down may not be connected yet, so its slave is taken from its properties
        // and not from its bound pointer. A missing key or a name not registered ends the walk.
        const auto nextName = melvar->properties().get_optional<std::string>("GantrySlave");
        if (!nextName || !IAxisInterface::NameServer.isRegistered(*nextName))
            break;
        next = IAxisInterface::NameServer.lookup(*nextName);
    }

    CMelvarAxisPrivate* d = d_func();
    // Bound only after the chain check, so a refused configuration leaves the former pointers in
    // place.
    d->gantrySlave = dynamic_cast<CElmoAxis*>(slaveAxis);
    d->linearEncoder = dynamic_cast<CEncoderCANopenDS406*>(encoder);
    CElmoAxis::connectToDevice();
}

void CMelvarAxis::disconnectFromDevice()
{
    IDeviceInterface::disconnectFromDevice();
}

// Throws instead of returning null, so the two readings below can use the result directly.
CEncoderCANopenDS406* CMelvarAxis::linearEncoder() const
{
    CEncoderCANopenDS406* encoder = d_func()->linearEncoder;
    if (encoder == nullptr)
    {
        const std::string text =
            getName() + " has no CiA 406 linear encoder: connect it with LinearEncoder naming one";
        logThrow("Orx::CDeviceAccessException", text);
        throw CDeviceAccessException(ZUB_ERR_WRONG_DEVICE_STATE, text);
    }
    return encoder;
}

namespace {

// Gives not-a-number when the two units measure different things, such as a length and an angle. A
// position reading of 12500 in units of 1e-6 m becomes 12.5 for an axis in millimetres.
double convertOrNan(double value, const units::precise_unit& from, const units::precise_unit& to)
{
    if (!units::is_convertible(from, to))
        return std::numeric_limits<double>::quiet_NaN();
    return units::convert(value, from, to);
}

} // namespace

double CMelvarAxis::linearEncoderPosition() const
{
    auto* self = const_cast<CMelvarAxis*>(this);
    const double value = linearEncoder()->position();
    return convertOrNan(value, d_func()->encoderPositionUnit,
                        self->siUnits()->positionUnit().toPreciseUnit(SiUnits::CUnit::BASE_UNIT));
}

double CMelvarAxis::linearEncoderSpeed() const
{
    auto* self = const_cast<CMelvarAxis*>(this);
    const double value = linearEncoder()->speed();
    return convertOrNan(value, d_func()->encoderSpeedUnit,
                        self->siUnits()->velocityUnit().toPreciseUnit(SiUnits::CUnit::DERIVED_UNIT));
}

void CMelvarAxis::registerDeviceFactory()
{
    CEnvironment::getInstance()->getDeviceFactoryRegistry().put(std::make_shared<CMelvarAxisFactory>());
}

CMelvarAxisDigitalIn::CMelvarAxisDigitalIn(CAxisCANopenDS402* axis) : CDS402StandardDigitalIn(axis) {}

CMelvarAxisDigitalIn::~CMelvarAxisDigitalIn() = default;

std::uint32_t CMelvarAxisDigitalIn::getInputs() const
{
    const std::uint32_t inputs = CDS402StandardDigitalIn::getInputs();
    unsigned char bytes[4] = {};
    const int result = axis()->ds402CANopenDrive()->readProcData(bytes, 4, 0x1002, 0, Zub::ENDIAN_CANOPEN,
                                                                  Zub::TRANSFER_MODE_PROCESS_IMAGE);
    // A failed read is not reported: the caller gets the standard inputs whole, with their own
    // bits 14 and 15.
    if (result != 0)
        return inputs;
    // The register arrives low byte first; shifting the bytes into place gives the same value on
    // any host byte order.
    const std::uint32_t status = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
                                 | (static_cast<std::uint32_t>(bytes[2]) << 16)
                                 | (static_cast<std::uint32_t>(bytes[3]) << 24);
    // Bits 14 and 15 are replaced, not merged: inputs 0x8003 with status 0x14000 give 0x4003.
    return (inputs & ~0xC000u) | (status & 0xC000u);
}

std::string CMelvarAxisFactory::getTypeName() const
{
    return "Orx::CMelvarAxis";
}

const char* CMelvarAxisFactory::simulatedTypeName() const
{
    return "Orx::CVantis2XLSimAxis";
}

IDeviceInterface* CMelvarAxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::Elmo::CElmoDrive");
    auto* drive = lookup.typedLogicalDevice<Zub::Elmo::CElmoDrive>(CDriverNodeLookup::NODE_PER_DRIVER);
    // The unique_ptr deletes the axis if addDevice throws; release hands it to the caller only
    // after the bus has it.
    auto axis = std::make_unique<CMelvarAxis>(drive, properties);
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
