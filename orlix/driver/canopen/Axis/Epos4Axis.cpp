/*
 * Gives an EPOS4 axis its analog and digital I/O devices and reports input changes from process
 * data as channel events. The constructor creates the devices before it attaches the private part
 * to the node, and the destructor detaches it again. Analog reads and writes go straight to the
 * object dictionary through DriveAnalogValues, without a cached copy in these classes. The factory
 * looks up the drive, builds the axis and registers it with the bus.
 */
#include "orlix/driver/canopen/Axis/Epos4Axis.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/DS402DigitalOut.h"
#include "orlix/driver/canopen/Axis/DriveAnalogValues_p.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Axis/Epos4Axis_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/common/ObjDicIndex.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/driver/ds402/Epos4Drive.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace Orx {

namespace {

// In both analog objects channel n sits at sub-index n + 1.
constexpr unsigned short kAnalogInputs = 0x3160;
constexpr unsigned short kAnalogOutputs = 0x3182;
constexpr unsigned short kDigitalInputs = 0x60FD;
constexpr unsigned short kAnalogChannels = 2;

} // namespace

CEpos4AxisPrivate::CEpos4AxisPrivate(CEpos4Axis* axis)
    : CEposAxisBasePrivate(axis)
{
}

CEpos4AxisPrivate::~CEpos4AxisPrivate() = default;

// Sub-index 2 of the analog object becomes an event on channel 1; sub-index 0 is passed over.
// Digital changes are dropped while standardDigitalIn is null, which is the case until a derived
// axis sets its device.
void CEpos4AxisPrivate::onProcDataChange(const Zub::CObjDicIndex& index)
{
    try {
        if (index.index() == kAnalogInputs && index.subIndex() >= 1)
            epos4AnalogIn->emitChannelEvent(static_cast<unsigned short>(index.subIndex() - 1), 1);
        else if (index.index() == kDigitalInputs && standardDigitalIn)
            standardDigitalIn->notifyInputChanges();
    } catch (const std::exception& e) {
        // Logging instead of rethrowing keeps a failing event handler from disturbing the caller
        // that delivers process data.
        LOG4CPLUS_ERROR(owner->deviceLogger(), "Input change of " << owner->getName() << " failed: " << e.what());
    }
}

CEpos4Axis::CEpos4Axis(Zub::Epos4::CEpos4Drive* drive, const std::string& name, CEpos4AxisPrivate* d)
    : CEposAxisBase(drive, name, d != nullptr ? d : new CEpos4AxisPrivate(this))
{
    CEpos4AxisPrivate* p = d_func();
    // Made for derived axes too, and ahead of the attach below, since the change handler uses
    // epos4AnalogIn without a null test.
    p->epos4AnalogIn = std::make_shared<CEpos4AnalogIn>(this);
    p->epos4AnalogOut = std::make_shared<CEpos4AnalogOut>(this);
    // With a part of its own, a derived axis creates these devices itself; making them here as
    // well would claim the same device names first.
    if (d == nullptr) {
        p->standardDigitalIn = std::make_shared<CDS402StandardDigitalIn>(this);
        p->standardDigitalOut = std::make_shared<CDS402StandardDigitalOut>(this);
    }
    // An axis without a drive has no node to listen to.
    if (drive != nullptr)
        ProcDataRelay::attach(drive->CANopenNode(), p);
}

CEpos4Axis::~CEpos4Axis()
{
    // Ends the delivery of changes while the private part is still alive; the base class
    // destructor runs after this body.
    if (Zub::CLogicalDevice* drive = getCANopenDevice())
        ProcDataRelay::detach(drive->CANopenNode(), d_func());
}

CEpos4AxisPrivate* CEpos4Axis::d_func()
{
    // Holds because each private part passed to the base class is a CEpos4AxisPrivate or derived
    // from it.
    return static_cast<CEpos4AxisPrivate*>(CEposAxisBase::d_func());
}

const CEpos4AxisPrivate* CEpos4Axis::d_func() const
{
    return static_cast<const CEpos4AxisPrivate*>(CEposAxisBase::d_func());
}

CEpos4AnalogIn::CEpos4AnalogIn(CAxisCANopenDS402* axis)
    : IAnalogInInterface(axis->getName() + "AnalogIn")
    , m_axis(axis)
{
}

CEpos4AnalogIn::~CEpos4AnalogIn() = default;

double CEpos4AnalogIn::readInput(unsigned char channel)
{
    // Checked before the drive is touched; channels 0 and 1 pass.
    if (channel >= kAnalogChannels)
        throwLogged<std::range_error>("std::range_error", "EPOS4 analog input channel index out of range");
    return DriveAnalogValues::readInt16(m_axis->getCANopenDevice(), kAnalogInputs,
                                        static_cast<unsigned char>(channel + 1));
}

unsigned short CEpos4AnalogIn::getNoOfChannels() const
{
    return kAnalogChannels;
}

IDeviceInterface* CEpos4AnalogIn::device()
{
    return m_axis->deviceInterface();
}

CEpos4AnalogOut::CEpos4AnalogOut(CAxisCANopenDS402* axis)
    : IAnalogOutInterface(axis->getName() + "AnalogOut")
    , m_axis(axis)
{
}

CEpos4AnalogOut::~CEpos4AnalogOut() = default;

void CEpos4AnalogOut::writeOutput(unsigned int channel, double value)
{
    // Rounded first, because toInt32() only cuts: 2.7 is sent as 3, not 2. The unrounded value
    // goes along for the error message, and a refused value throws before anything is sent.
    const std::int32_t raw = DriveValues::toInt32(std::round(value), value, "Analog output value");
    DriveAnalogValues::writeInt32(m_axis->getCANopenDevice(), kAnalogOutputs,
                                  static_cast<unsigned char>((channel + 1) & 0xFF), raw);
}

double CEpos4AnalogOut::readOutput(unsigned int channel)
{
    // A double holds every 32-bit integer exactly, so the conversion loses nothing.
    return DriveAnalogValues::readInt32(m_axis->getCANopenDevice(), kAnalogOutputs,
                                        static_cast<unsigned char>((channel + 1) & 0xFF));
}

unsigned short CEpos4AnalogOut::getNoOfChannels() const
{
    return kAnalogChannels;
}

IDeviceInterface* CEpos4AnalogOut::device()
{
    return m_axis->deviceInterface();
}

CEpos4AxisFactory::CEpos4AxisFactory() = default;
CEpos4AxisFactory::~CEpos4AxisFactory() = default;

std::string CEpos4AxisFactory::getTypeName() const
{
    return "Orx::CEpos4Axis";
}

IDeviceInterface* CEpos4AxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::Epos4::CEpos4Drive");
    // The lookup asks for a CEpos4Drive, the type the constructor takes, so the axis needs no cast
    // later.
    auto* drive = lookup.typedLogicalDevice<Zub::Epos4::CEpos4Drive>(CDriverNodeLookup::NODE_PER_DRIVER);
    auto axis = std::make_unique<CEpos4Axis>(drive, name);
    // If registering throws, the unique_ptr destroys the axis; ownership leaves this function only
    // with release().
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
