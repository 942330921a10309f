/*
 * Steers a CiA 434 syringe pump whose firmware reports its own flow ramps, status word and
 * position counter, filling in the steps the shared base leaves open. The base's connect calls the
 * unit, limit and listener methods here and then setSyringe, which passes through Idle and ends in
 * Direct execution, the state that counts as enabled. Ramp limits are kept raw in the shared
 * private object and converted when a caller asks. Whether the pump is dosing, calibrated or
 * referenced is read from the status word on each call, not remembered.
 */
#include "orlix/driver/canopen/Pump/DS434SyringePump.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/IBus.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/Pump/DS434PumpIo.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump_p.h"
#include "parlo/profiles/ds434/IoInterface.h"
#include "parlo/profiles/ds434/PumpStatusWord.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"

namespace Orx {

using SiUnits::CUnit;

namespace {
constexpr int WRONG_DEVICE_STATE = -517;
} // namespace

CDS434SyringePump::CDS434SyringePump(Zub::DS434Pump::CSyringePumpDevice* device,
                                     const boost::property_tree::ptree& properties)
    : CDS434SyringePumpBase(IDeviceFactory::deviceNameFromProperties(properties),
                            new CDS434SyringePumpPrivate(this, device))
{
    CDS434SyringePumpPrivate* d = pumpPrivate();
    d->digitalIn = std::make_shared<CDS434PumpDigitalIn>(this);
    d->digitalOut = std::make_shared<CDS434PumpDigitalOut>(this);
    d->analogIn = std::make_shared<CDS434PumpAnalogIn>(this);
}

CDS434SyringePump::~CDS434SyringePump()
{
    // The stack's event thread must not reach the I/O devices once they go.
    if (Zub::DS434Pump::CSyringePumpDevice* device = pumpProfile()) {
        device->ioInterface()->setDigitalInEventListener(nullptr);
        device->ioInterface()->setAnalogInEventListener(nullptr);
    }
}

// The cast holds because the constructor accepts only a CSyringePumpDevice for the pointer that
// profile() returns.
Zub::DS434Pump::CSyringePumpDevice* CDS434SyringePump::pumpProfile() const
{
    return static_cast<Zub::DS434Pump::CSyringePumpDevice*>(profile());
}

int CDS434SyringePump::profileDose(bool absolute, int volume, int flow)
{
    return absolute ? pumpProfile()->doseAbsolute(volume, flow) : pumpProfile()->doseRelative(volume, flow);
}

void CDS434SyringePump::readDeviceUnits()
{
    CDS434PumpSiUnits* units = ds434Units();
    // The volume is decoded as a base unit, the flow and both ramps as derived units.
    const CUnit acceleration(Zub::CCANopenSiUnit(readU32(0x6033, 0)), CUnit::DERIVED_UNIT);
    const CUnit deceleration(Zub::CCANopenSiUnit(readU32(0x6035, 0)), CUnit::DERIVED_UNIT);
    const CUnit flow(Zub::CCANopenSiUnit(readU32(0x6041, 0)), CUnit::DERIVED_UNIT);
    const CUnit volume(Zub::CCANopenSiUnit(readU32(0x6043, 0)), CUnit::BASE_UNIT);
    // Stored only after all four reads, so a throw among them leaves the earlier units unmixed.
    units->setDeviceFlowAccelerationUnit(acceleration);
    units->setDeviceFlowDecelerationUnit(deceleration);
    units->setDeviceFlowUnit(flow);
    units->setDeviceVolumeUnit(volume);
}

void CDS434SyringePump::readLimitsFromDevice()
{
    CDS434SyringePumpPrivate* d = pumpPrivate();
    unsigned int value = 0;
    // The value is copied after its check passes; a failed read keeps the limit known before.
    check(pumpProfile()->readMaximumFlowAcceleration(value));
    d->maximumFlowAcceleration = value;
    check(pumpProfile()->readMinimumFlowAcceleration(value));
    d->minimumFlowAcceleration = value;
    CDS434SyringePumpBase::readLimitsFromDevice();
}

// Stays in device units, because stopPumpingQuickly writes it to the ramps unconverted.
unsigned int CDS434SyringePump::steepestFlowAcceleration()
{
    return pumpPrivate()->maximumFlowAcceleration;
}

unsigned short CDS434SyringePump::syringeMaximumVolumeObject() const
{
    return 0x6028;
}

// Registers the two inputs only. The profile gets raw pointers, so the destructor must take them
// back before the private object drops the devices.
void CDS434SyringePump::connectProfileListeners()
{
    CDS434SyringePumpPrivate* d = pumpPrivate();
    Zub::DS434Pump::CIoInterface* io = pumpProfile()->ioInterface();
    io->setDigitalInEventListener(d->digitalIn.get());
    io->setAnalogInEventListener(d->analogIn.get());
}

unsigned char CDS434SyringePump::pumpStatus()
{
    Zub::DS434Pump::CStatusWord status;
    check(pumpProfile()->readPumpStatus(status));
    return static_cast<unsigned char>(status);
}

bool CDS434SyringePump::isPumping()
{
    return (pumpStatus() & Zub::DS434Pump::CStatusWord::DOSING) != 0;
}

bool CDS434SyringePump::isCalibrationFinished()
{
    return (pumpStatus() & Zub::DS434Pump::CStatusWord::CALIBRATED) != 0;
}

bool CDS434SyringePump::isReferencedToHome()
{
    return (pumpStatus() & Zub::DS434Pump::CStatusWord::REFERENCED) != 0;
}

double CDS434SyringePump::maximumFlowAcceleration()
{
    return ds434Units()->deviceToFlowAccelerationUnit(pumpPrivate()->maximumFlowAcceleration);
}

double CDS434SyringePump::minimumFlowAcceleration()
{
    return ds434Units()->deviceToFlowAccelerationUnit(pumpPrivate()->minimumFlowAcceleration);
}

// Does nothing outside Error, so an enabled pump is not knocked out of Direct execution. After a
// reset the pump stays in Idle until enable is called.
void CDS434SyringePump::clearFault()
{
    if (!isInFaultState())
        return;
    toIdle();
}

void CDS434SyringePump::enable()
{
    toDirectExecution();
}

void CDS434SyringePump::disable()
{
    toIdle();
}

// The flow is ignored; completion shows in the CALIBRATED bit.
void CDS434SyringePump::calibrate(double)
{
    check(pumpProfile()->initPump());
}

void CDS434SyringePump::setSyringe(const CSyringe& syringe)
{
    std::shared_ptr<IBus> bus = getBus();
    if (bus && bus->isConnected()) {
        toIdle();
        writeSyringeParameters(syringe);
        toDirectExecution();
        readLimitsFromDevice();
    }
    // Stored last, so a throw in a device step keeps the previous syringe. Without a connected bus
    // this is the only step.
    ISyringePumpInterface::setSyringe(syringe);
}

// The dosing check precedes toIdle, so a refusal leaves the running dose alone. The counter is
// written in Idle; if that write throws, the pump remains there.
void CDS434SyringePump::restorePositionCounter(int counter)
{
    if (isPumping())
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", WRONG_DEVICE_STATE);
    toIdle();
    check(pumpProfile()->writeActuatorPositionCounter(counter));
    toDirectExecution();
}

long long CDS434SyringePump::readPositionCounter()
{
    int counter = 0;
    check(pumpProfile()->readActuatorPositionCounter(counter));
    return counter;
}

} // namespace Orx
