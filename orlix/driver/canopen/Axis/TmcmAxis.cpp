/*
 * Adapts the general drive axis to a stepper module: enabling recovers from a drive fault, the
 * preconfigured entries are written after a disable, and optional I/O devices are built from the
 * properties. Those devices live in an extended private part that the constructor passes to the
 * base class. The factory supplies the type name, the expected drive class and the axis object,
 * and leaves the rest of the creation to its base.
 */
#include "orlix/driver/canopen/Axis/TmcmAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402_p.h"
#include "orlix/driver/canopen/Axis/DS402DigitalIn.h"
#include "orlix/driver/canopen/Axis/DS402DigitalOut.h"
#include "parlo/driver/ds402/TmcmLogicalDrive.h"
#include "zub/PollingTimer.h"
#include "zub/Thread.h"

#include <memory>

namespace Orx {

namespace {

// Drive in fault state.
constexpr unsigned int kFaultState = 1604;
constexpr unsigned int kDisableWaitMs = 1000;
constexpr unsigned int kDisablePollMs = 10;

class CTmcmAxisPrivate : public CAxisCANopenDS402Private
{
public:
    using CAxisCANopenDS402Private::CAxisCANopenDS402Private;
    // The I/O devices go while the base part still exists, outputs before inputs.
    ~CTmcmAxisPrivate() override
    {
        digitalOut.reset();
        digitalIn.reset();
    }

    std::unique_ptr<CDS402DigitalIn> digitalIn;
    std::unique_ptr<CDS402DigitalOut> digitalOut;
};

CTmcmAxisPrivate* privateOf(CAxisCANopenDS402Private* d)
{
    // Valid because the constructor always installs this private type.
    return static_cast<CTmcmAxisPrivate*>(d);
}

} // namespace

CTmcmAxis::CTmcmAxis(Zub::DS402::CDriveDevice* drive, const std::string& name)
    : CAxisCANopenDS402(drive, name, new CTmcmAxisPrivate(this))
{
}

CTmcmAxis::~CTmcmAxis() = default;

CDS402DigitalIn* CTmcmAxis::digitalIn() const
{
    return static_cast<const CTmcmAxisPrivate*>(d_func())->digitalIn.get();
}

CDS402DigitalOut* CTmcmAxis::digitalOut() const
{
    return static_cast<const CTmcmAxisPrivate*>(d_func())->digitalOut.get();
}

void CTmcmAxis::enable()
{
    try {
        CAxisCANopenDS402::enable();
    } catch (const CDeviceAccessException& e) {
        // Other errors go to the caller unchanged, and so does a failure of the clearing or of the
        // second enable, since both run outside the try block.
        if (e.getErrorCode() != kFaultState)
            throw;
        CAxisCANopenDS402::clearFault();
        CAxisCANopenDS402::enable();
    }
}

void CTmcmAxis::setProperties(const boost::property_tree::ptree& properties)
{
    CAxisCANopenDS402::setProperties(properties);
    const auto io = properties.get_child_optional("IO");
    // Without the element, devices made by an earlier call stay; the same holds for an attribute
    // that is absent or false.
    if (!io)
        return;
    CTmcmAxisPrivate* p = privateOf(d_func());
    if (io->get<bool>("<xmlattr>.DigIn", false)) {
        // The old device goes first: both carry the same name.
        p->digitalIn.reset();
        p->digitalIn = std::make_unique<CDS402DigitalIn>(this, 0x2702, 0, 32);
    }
    if (io->get<bool>("<xmlattr>.DigOut", false)) {
        p->digitalOut.reset();
        p->digitalOut = std::make_unique<CDS402DigitalOut>(this, 0x2703, 1, 32);
    }
}

void CTmcmAxis::writePreconfiguredObjDictEntries()
{
    // Cleared before the disable, because a CiA 402 drive in fault leaves that state only through
    // a fault reset.
    clearFault();
    disable();
    const Zub::CPollingTimer deadline(kDisableWaitMs);
    // Sleeps before the first test, so the drive gets at least 10 ms to act on the disable. The
    // deadline keeps a drive that stays enabled from blocking the caller for good.
    do {
        Zub::CThread::sleep(kDisablePollMs);
    } while (isEnabled() && !deadline.isExpired());
    CAxisCANopenDS402::writePreconfiguredObjDictEntries();
}

CTmcmAxisFactory::CTmcmAxisFactory() = default;
CTmcmAxisFactory::~CTmcmAxisFactory() = default;

std::string CTmcmAxisFactory::getTypeName() const
{
    return "Orx::CTmcmAxis";
}

const char* CTmcmAxisFactory::driveClassName() const
{
    return "Zub::Trinamic::CTmcmLogicalDrive";
}

bool CTmcmAxisFactory::isExpectedDrive(Zub::CLogicalDevice* device) const
{
    // A null device also gives false here.
    return dynamic_cast<Zub::Trinamic::CTmcmLogicalDrive*>(device) != nullptr;
}

CAxisCANopenDS402* CTmcmAxisFactory::createAxisCANopenDS402(Zub::DS402::CDriveDevice* drive, const std::string& name)
{
    return new CTmcmAxis(drive, name);
}

} // namespace Orx
