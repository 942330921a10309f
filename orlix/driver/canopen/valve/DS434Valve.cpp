/*
 * Drives the valve through the pump: commands and readings go to the profile object of the CANopen
 * pump that connectToDevice resolves, and until then requirePump turns operations that need the
 * pump into exceptions. Callers count positions from 0; the one added or subtracted right at the
 * device call converts to the device's count from 1. The last known position is cached under its
 * own mutex, filled by the first reading and replaced after each accepted switch. Configuration
 * comes first, then the connection, then switching.
 */
#include "orlix/driver/canopen/valve/DS434Valve.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/valve/IValve_p.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"

#include <boost/property_tree/exceptions.hpp>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace Orx {

namespace {

// Cannot collide with a reading: the device's byte 0 to 255 becomes -1 to 254 in
// physicalValvePosition.
constexpr int UNKNOWN_POSITION = -2;

// A key holding a number 0 to 255; otherwise the property tree's data error
// naming the key and the text.
int byteKey(const boost::property_tree::ptree& properties, const char* key)
{
    return static_cast<int>(ConfigurationKey::readInteger(properties, key, 0, 255));
}

} // namespace

class CDS434ValvePrivate : public IValvePrivate
{
public:
    explicit CDS434ValvePrivate(IValve* owner) : IValvePrivate(owner) {}

    // Atomic because connectToDevice may store it while other threads load it; the valve does not
    // delete the pump.
    std::atomic<CDS434SyringePump*> pump{nullptr};
    // The defaults form a consistent two-position valve, both indexes being below the count, until
    // setProperties replaces them.
    int inputPositionIndex = 1;
    int outputPositionIndex = 0;
    int numberOfValvePositions = 2;
    // Guarded by its own mutex: switches hold the pump's lock, readers may not.
    std::mutex positionMutex;
    int physicalPosition = UNKNOWN_POSITION;
};

CDS434Valve::CDS434Valve(const std::string& name) : IValve(name, new CDS434ValvePrivate(this)), IDeviceInterface(name)
{
}

CDS434Valve::~CDS434Valve() = default;

// The downcast holds because the constructor hands IValve a CDS434ValvePrivate; const methods get
// a mutable object, which they need for locking and caching.
CDS434ValvePrivate* CDS434Valve::d_func() const
{
    return static_cast<CDS434ValvePrivate*>(const_cast<IValvePrivate*>(IValve::d_func()));
}

CDS434SyringePump* CDS434Valve::pump() const
{
    return d_func()->pump.load();
}

CDS434SyringePump* CDS434Valve::requirePump() const
{
    CDS434SyringePump* assigned = pump();
    // A pump whose CANopen device is absent or of another profile counts as unassigned too, so
    // callers can go on to pumpProfile() once this has passed.
    if (assigned == nullptr || dynamic_cast<Zub::DS434Pump::CSyringePumpDevice*>(assigned->getCANopenDevice()) == nullptr)
        throwLogged<std::runtime_error>("std::runtime_error", "CDS434Valve - CANopen pump device not assigned yet.");
    return assigned;
}

void CDS434Valve::switchToPosition(int position)
{
    CDS434SyringePump* assigned = requirePump();
    CDeviceAcessGuard guard(this);
    const int positions = numberOfValvePositions();
    // With two positions, 0 and 1 pass and 2 is refused before anything reaches the device.
    if (position >= positions || position < 0)
        throwLoggedRange<COutOfRangeException>("COutOfRangeException", 0, position, positions,
                                               "Valve position index out of range.");
    physicalValvePosition();
    const int target = toPhysicalPosition(position);
    // A negative result leaves by exception here, so the cache below changes only after the
    // command was accepted. Position 0 is sent as 1.
    CANopenThrow::throwIfNegative(
        assigned->pumpProfile()->switchValveToPosition(static_cast<unsigned char>(target + 1)));
    std::lock_guard<std::mutex> lock(d_func()->positionMutex);
    d_func()->physicalPosition = target;
}

void CDS434Valve::toggle()
{
    requirePump();
    CDeviceAcessGuard guard(this);
    // The mask makes a reading of -1 into 255, so next becomes 256, which is past any configurable
    // count, and the valve goes to position 0. With two positions, 0 leads to 1 and 1 back to 0.
    const int next = (actualValvePosition() & 0xFF) + 1;
    switchToPosition(next < numberOfValvePositions() ? next : 0);
}

int CDS434Valve::actualValvePosition()
{
    return toLogicalPosition(physicalValvePosition());
}

int CDS434Valve::numberOfValvePositions() const
{
    return d_func()->numberOfValvePositions;
}

void CDS434Valve::initializeHardware(int position, int parameter)
{
    CDS434SyringePump* assigned = requirePump();
    CANopenThrow::throwIfNegative(assigned->pumpProfile()->initValve(static_cast<unsigned char>(position + 1),
                                                                     static_cast<unsigned char>(parameter)));
}

int CDS434Valve::toPhysicalPosition(int position) const
{
    return position;
}

int CDS434Valve::toLogicalPosition(int position) const
{
    // Uses the same mapping in both directions, which fits the identity or a swap such as 0 and 1.
    // An override of toPhysicalPosition that is not its own inverse needs its own version of this
    // method.
    return toPhysicalPosition(position);
}

int CDS434Valve::physicalValvePosition()
{
    CDS434ValvePrivate* d = d_func();
    {
        std::lock_guard<std::mutex> lock(d->positionMutex);
        if (d->physicalPosition != UNKNOWN_POSITION)
            return d->physicalPosition;
    }
    // The mutex is released before the device is read, so threads that only want the cached value
    // do not wait for the bus.
    CDS434SyringePump* assigned = pump();
    auto* profile = assigned != nullptr ? dynamic_cast<Zub::DS434Pump::CSyringePumpDevice*>(assigned->getCANopenDevice())
                                        : nullptr;
    if (profile == nullptr)
        return UNKNOWN_POSITION;
    unsigned char position = 0;
    CANopenThrow::throwIfNegative(profile->readActualValvePosition(position));
    std::lock_guard<std::mutex> lock(d->positionMutex);
    d->physicalPosition = position - 1;
    return d->physicalPosition;
}

int CDS434Valve::inputPositionIndex() const
{
    return d_func()->inputPositionIndex;
}

int CDS434Valve::outputPositionIndex() const
{
    return d_func()->outputPositionIndex;
}

void CDS434Valve::lockDeviceAccess() const
{
    // Locking and unlocking each fetch the pump anew, so it must not be replaced by
    // connectToDevice while a lock is held.
    requirePump()->lockDeviceAccess();
}

void CDS434Valve::unlockDeviceAccess() const
{
    requirePump()->unlockDeviceAccess();
}

uint32_t CDS434Valve::readLastDevErr()
{
    return requirePump()->readLastDevErr();
}

std::string CDS434Valve::getDevErrMsg(uint32_t error) const
{
    return requirePump()->getDevErrMsg(error);
}

IObjectDictionaryInterface* CDS434Valve::getObjectDictionaryInterface()
{
    return requirePump()->getObjectDictionaryInterface();
}

std::shared_ptr<IBus> CDS434Valve::getBus() const
{
    return requirePump()->getBus();
}

void CDS434Valve::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    IValve::setProperties(properties);
    CDS434ValvePrivate* d = d_func();
    d->numberOfValvePositions = byteKey(properties, "NumberOfValvePositions");
    d->inputPositionIndex = byteKey(properties, "InputPositionIndex");
    d->outputPositionIndex = byteKey(properties, "OutputPositionIndex");
}

void CDS434Valve::connectToDevice()
{
    const std::string name = properties().get<std::string>("PumpDevice");
    IPumpInterface* found = IPumpInterface::NameServer.lookup(name);
    // A null or foreign pump is stored as null without an error; the failure shows at the next
    // call that goes through requirePump. A missing "PumpDevice" key, by contrast, throws above.
    d_func()->pump.store(dynamic_cast<CDS434SyringePump*>(found));
}

} // namespace Orx
