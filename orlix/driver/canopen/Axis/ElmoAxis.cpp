/*
 * Binds a CiA 402 axis to its analog and digital I/O devices and turns process-data changes into
 * their channel events. The constructor makes the devices and then attaches the private part to
 * the node; the destructor detaches it. From then on the relay calls onProcDataChange(), which
 * picks the device by object index. The factory finds the drive from the configuration and hands
 * the finished axis to the bus.
 */
#include "orlix/driver/canopen/Axis/ElmoAxis.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/DS402DigitalOut.h"
#include "orlix/driver/canopen/Axis/DriveAnalogValues_p.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Axis/ElmoAxis_p.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/common/ObjDicIndex.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/driver/ds402/ElmoDrive.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <stdexcept>

namespace Orx {

namespace {

// Sub-index n holds channel n - 1, so both the read and the event path shift by one.
constexpr unsigned short kElmoAnalogInputs = 0x2205;
constexpr unsigned short kElmoDigitalInputs = 0x60FD;
constexpr unsigned short kElmoAnalogChannels = 2;

} // namespace

CElmoAxisPrivate::CElmoAxisPrivate(CElmoAxis* axis)
    : CAxisCANopenDS402Private(axis)
{
}

CElmoAxisPrivate::~CElmoAxisPrivate() = default;

// Sub-index 0 is ignored, as it belongs to no channel; sub-index 1 raises the event on channel 0.
// The digital device is tested for null because a derived part may replace it.
void CElmoAxisPrivate::onProcDataChange(const Zub::CObjDicIndex& index)
{
    // Exceptions end here and are logged, so none reaches the code that delivers the process data.
    try {
        if (index.index() == kElmoAnalogInputs && index.subIndex() >= 1)
            elmoAnalogIn->emitChannelEvent(static_cast<unsigned short>(index.subIndex() - 1), 1);
        else if (index.index() == kElmoDigitalInputs && standardDigitalIn)
            standardDigitalIn->notifyInputChanges();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(owner->deviceLogger(), "Input change of " << owner->getName() << " failed: " << e.what());
    }
}

// A derived axis passes its own private part as d; otherwise a plain one is made.
CElmoAxis::CElmoAxis(Zub::DS402::CDriveDevice* drive, const std::string& name, CElmoAxisPrivate* d)
    : CAxisCANopenDS402(drive, name, d != nullptr ? d : new CElmoAxisPrivate(this))
{
    CElmoAxisPrivate* p = d_func();
    p->elmoAnalogIn = std::make_shared<CElmoAnalogIn>(this);
    p->standardDigitalIn = std::make_shared<CDS402StandardDigitalIn>(this);
    p->standardDigitalOut = std::make_shared<CDS402StandardDigitalOut>(this);
    // Attached last, because onProcDataChange() uses elmoAnalogIn without a null test and may be
    // called once attached.
    if (drive != nullptr)
        ProcDataRelay::attach(drive->CANopenNode(), p);
}

CElmoAxis::~CElmoAxis()
{
    // Detaching comes before the base class is destroyed, while the private part the relay points
    // to still exists.
    if (Zub::CLogicalDevice* drive = getCANopenDevice())
        ProcDataRelay::detach(drive->CANopenNode(), d_func());
}

CElmoAxisPrivate* CElmoAxis::d_func()
{
    // Valid because the constructor gives the base class nothing but a CElmoAxisPrivate or a type
    // derived from it.
    return static_cast<CElmoAxisPrivate*>(CAxisCANopenDS402::d_func());
}

const CElmoAxisPrivate* CElmoAxis::d_func() const
{
    return static_cast<const CElmoAxisPrivate*>(CAxisCANopenDS402::d_func());
}

void CElmoAxis::connectToDevice()
{
    if (properties().get<bool>("Type.<xmlattr>.IsGantrySlave", false))
        return;
    CAxisCANopenDS402::connectToDevice();
}

Zub::Elmo::CElmoDrive* CElmoAxis::elmoCANopenDrive() const
{
    // A checked cast, since the constructor accepts any CDriveDevice.
    return dynamic_cast<Zub::Elmo::CElmoDrive*>(ds402CANopenDrive());
}

bool CElmoAxis::readLimitSwitchActive(eLimitSwitch which) const
{
    bool active = false;
    DriveValues::check(ds402CANopenDrive()->readInput(which == NEGATIVE_LIMIT_SWITCH ? 0 : 1, active));
    return active;
}

CElmoAnalogIn::CElmoAnalogIn(CAxisCANopenDS402* axis)
    : IAnalogInInterface(axis->getName() + "AnalogIn")
    , m_axis(axis)
{
}

CElmoAnalogIn::~CElmoAnalogIn() = default;

double CElmoAnalogIn::readInput(unsigned char channel)
{
    if (channel >= kElmoAnalogChannels)
        throwLogged<std::range_error>("std::range_error", "Elmo analog input channel index out of range");
    // Channel 1 reads sub-index 2; the 16-bit number is returned as a double without scaling.
    return DriveAnalogValues::readInt16(m_axis->getCANopenDevice(), kElmoAnalogInputs,
                                        static_cast<unsigned char>(channel + 1));
}

unsigned short CElmoAnalogIn::getNoOfChannels() const
{
    return kElmoAnalogChannels;
}

IDeviceInterface* CElmoAnalogIn::device()
{
    return m_axis->deviceInterface();
}

CElmoAxisFactory::CElmoAxisFactory() = default;
CElmoAxisFactory::~CElmoAxisFactory() = default;

std::string CElmoAxisFactory::getTypeName() const
{
    return "Orx::CElmoAxis";
}

IDeviceInterface* CElmoAxisFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, "Zub::DS402::CDriveDevice");
    auto* drive = lookup.typedLogicalDevice<Zub::DS402::CDriveDevice>(CDriverNodeLookup::NODE_PER_DRIVER);
    auto axis = std::make_unique<CElmoAxis>(drive, name);
    // The unique_ptr still owns the axis during this call, so an exception from addDevice()
    // destroys it. Only afterwards does release() pass the pointer to the caller.
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

} // namespace Orx
