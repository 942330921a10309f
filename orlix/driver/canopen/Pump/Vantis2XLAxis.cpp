/*
 * Puts the service interface on top of an Elmo axis; the overrides here mostly decide in which
 * order the two bases are called. The constructor swaps the digital inputs and sets up the task
 * state machine. Connect brings up the drive before the interface, while disconnect takes the
 * interface down first. A stop goes to the drive and then ends the running task, and the factory
 * builds the axis on a drive node and adds it to the bus.
 */
#include "orlix/driver/canopen/Pump/Vantis2XLAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Axis/ElmoAxis_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/common/CANopenData.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "parlo/profiles/ds402/DriveDevice.h"

#include <memory>

namespace Orx {

namespace {

// A task must not run on after a stop the drive failed: it would move the
// axis again. The failure still reaches the caller.
template <class Stop>
void stopEndingTheTask(CVantis2XLAxis& axis, Stop stop)
{
    // The drive is stopped before the task on both paths, and the bare throw passes on the
    // original exception unchanged.
    try {
        stop();
    } catch (...) {
        axis.stopComplexTask();
        throw;
    }
    axis.stopComplexTask();
}

} // namespace

CVantis2XLAxis::CVantis2XLAxis(Zub::DS402::CDriveDevice* drive,
                               const boost::property_tree::ptree& properties)
    : CElmoAxis(drive, IDeviceFactory::deviceNameFromProperties(properties))
{
    // Both carry the name "<axis>DigitalIn": the old one goes first.
    CElmoAxisPrivate* d = CElmoAxis::d_func();
    // Without this reset the new object would be built while the old one still exists.
    d->standardDigitalIn.reset();
    d->standardDigitalIn = std::make_shared<CVantis2XLAxisDigitalIn>(this);
    // Both bases are complete by now, so virtual calls made from here reach this class's
    // overrides.
    initStateMachine();
}

CVantis2XLAxis::~CVantis2XLAxis()
{
    // Covers an axis destroyed without a disconnect. After a normal disconnect this is a second
    // call, so disconnectInterface has to bear being repeated. In a base destructor the overrides
    // of this class would already be gone.
    disconnectInterface();
}

IDeviceInterface* CVantis2XLAxis::device()
{
    return CElmoAxis::device();
}

void CVantis2XLAxis::stopMove()
{
    // The qualified call inside the lambda goes straight to the CiA 402 axis; an unqualified one
    // would come back here without end.
    stopEndingTheTask(*this, [this] { CAxisCANopenDS402::stopMove(); });
}

void CVantis2XLAxis::stopQuickly()
{
    stopEndingTheTask(*this, [this] { CAxisCANopenDS402::stopQuickly(); });
}

double CVantis2XLAxis::maxPosition()
{
    // The interface decides the limit. Its way to the Elmo axis's own value, axisMaxPosition,
    // bypasses this override, so the two cannot call each other in a circle.
    return currentMaxPosition();
}

double CVantis2XLAxis::maxVelocity()
{
    return currentMaxVelocity();
}

void CVantis2XLAxis::setProperties(const boost::property_tree::ptree& properties)
{
    CAxisCANopenDS402::setProperties(properties);
    IVantis2XLAxisInterface::setProperties(properties);
}

void CVantis2XLAxis::connectToDevice()
{
    CElmoAxis::connectToDevice();
    // A limit set before connect reaches the drive here, once the Elmo connect has succeeded; if
    // that throws, neither this nor the service channels are touched.
    writeForceLimit(forceLimit());
    connectInterface();
}

void CVantis2XLAxis::disconnectFromDevice()
{
    disconnectInterface();
    IDeviceInterface::disconnectFromDevice();
}

std::string CVantis2XLAxis::getDevErrMsg(std::uint32_t error) const
{
    // Task errors are tried first; an empty text means the number is not one of theirs, and the
    // Elmo axis explains it.
    const std::string text = complexTaskErrorText(static_cast<int>(error));
    return text.empty() ? CElmoAxis::getDevErrMsg(error) : text;
}

void CVantis2XLAxis::resetAbsoluteEncoderPosition()
{
    Zub::Elmo::CElmoDrive* drive = elmoCANopenDrive();
    // The constructor takes any CiA 402 drive, so the Elmo pointer is checked before use.
    CNullPointerException::throwIfNull(drive, getName() + " is on no Elmo drive");
    // Only a negative result throws; 0 and positive values count as success.
    CANopenThrow::throwIfNegative(drive->resetEnDatAbsoluteEncoderPosition());
}

void CVantis2XLAxis::resetAbsoluteEncoderError()
{
    Zub::Elmo::CElmoDrive* drive = elmoCANopenDrive();
    CNullPointerException::throwIfNull(drive, getName() + " is on no Elmo drive");
    CANopenThrow::throwIfNegative(drive->resetEnDatAbsoluteEncoderError());
}

CVantis2XLAxisDigitalIn::CVantis2XLAxisDigitalIn(CAxisCANopenDS402* axis) : CDS402StandardDigitalIn(axis) {}

CVantis2XLAxisDigitalIn::~CVantis2XLAxisDigitalIn() = default;

std::uint32_t CVantis2XLAxisDigitalIn::getInputs() const
{
    const std::uint32_t inputs = CDS402StandardDigitalIn::getInputs();
    unsigned char bytes[4] = {};
    const int result = axis()->ds402CANopenDrive()->readProcData(bytes, 4, 0x1002, 0, Zub::ENDIAN_CANOPEN,
                                                                  Zub::TRANSFER_MODE_PROCESS_IMAGE);
    // When the read fails, the standard inputs are returned unchanged.
    if (result != 0)
        return inputs;
    const std::uint32_t status = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
                                 | (static_cast<std::uint32_t>(bytes[2]) << 16)
                                 | (static_cast<std::uint32_t>(bytes[3]) << 24);
    const std::uint32_t fromStatus = 0xC000u;
    // The two bits come from the status register alone: inputs 0xC001 with status 0x8000 give
    // 0x8001.
    return (inputs & ~fromStatus) | (status & fromStatus);
}

std::string CVantis2XLAxisFactory::getTypeName() const
{
    return "Orx::CVantis2XLAxis";
}

const char* CVantis2XLAxisFactory::simulatedTypeName() const
{
    return "Orx::CVantis2XLSimAxis";
}

IDeviceInterface* CVantis2XLAxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::Elmo::CElmoDrive");
    auto* drive = lookup.typedLogicalDevice<Zub::Elmo::CElmoDrive>(CDriverNodeLookup::NODE_PER_DRIVER);
    // Held by a unique_ptr so that a throw from addDevice does not leak the axis.
    auto axis = std::make_unique<CVantis2XLAxis>(drive, properties);
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
