/*
 * Maps numbered valve positions to axis positions and keeps the last known index in
 * logicalPosition. setProperties finds the axis and fills the position list, connectToDevice
 * settles the switching velocity, and initializeHardware then either homes the axis, with a second
 * thread waiting for the end, or sets its counter. Switching and position queries work from the
 * stored index and compare axis positions only while it is unknown. The lock of the axis's device
 * guards that index, while a separate mutex guards the cancelling of the homing wait.
 */
#include "orlix/device/valve/MotorizedValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/device/valve/IValve_p.h"
#include "orlix/device/valve/ValvePositions.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Orx {

namespace {

constexpr double kPositionRelativeTolerance = 0.001;
const SiUnits::CUnit kRevolution(0, 254, 1);
const SiUnits::CUnit kRevolutionsPerMinute(0, 254, 60);
constexpr auto kHomingPoll = std::chrono::milliseconds(100);

} // namespace

class CMotorizedValvePrivate : public IValvePrivate
{
public:
    explicit CMotorizedValvePrivate(IValve* owner) : IValvePrivate(owner) {}

    // Ends a homing wait under way and joins its thread.
    void stopHomingWait();

    IAxisInterface* drive = nullptr;
    std::vector<double> positions;
    int inputPositionIndex = 1;
    int outputPositionIndex = 0;
    // Read and written under the axis device's lock.
    int logicalPosition = IValve::POSITION_UNKNOWN;
    // In revolutions per minute, the unit setProperties gives the axis. This value only stands
    // until connectToDevice replaces it.
    double switchingVelocity = 100.0;

    // The homing wait: one at a time, owned and joined by the valve.
    std::thread homingWait;
    // Guards homingWaitCancelled while the wait runs. startPosition and homingStart need no lock,
    // since they are written before the thread starts and only read by it.
    std::mutex homingMutex;
    std::condition_variable homingWake;
    bool homingWaitCancelled = false;
    int startPosition = 0;
    std::chrono::steady_clock::time_point homingStart;
};

void CMotorizedValvePrivate::stopHomingWait()
{
    // A thread that has finished by itself stays joinable until it is joined, so this also clears
    // away a completed wait. Without that, assigning a new thread to homingWait would terminate
    // the program.
    if (!homingWait.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(homingMutex);
        // Set under the mutex so that the change cannot fall between the waiter's check of the
        // flag and its going to sleep, where the wake-up would be lost until the next poll.
        homingWaitCancelled = true;
    }
    homingWake.notify_all();
    homingWait.join();
}

CMotorizedValve::CMotorizedValve(const std::string& name)
    : IValve(name, new CMotorizedValvePrivate(this)), IDeviceInterface(name)
{
}

// The wait calls the valve, so it ends before any part of the valve goes.
CMotorizedValve::~CMotorizedValve()
{
    d_func()->stopHomingWait();
}

CMotorizedValvePrivate* CMotorizedValve::d_func()
{
    // The cast holds because the constructor hands IValve a CMotorizedValvePrivate and the pointer
    // is not replaced later.
    return static_cast<CMotorizedValvePrivate*>(IValve::d_func());
}

const CMotorizedValvePrivate* CMotorizedValve::d_func() const
{
    return static_cast<const CMotorizedValvePrivate*>(IValve::d_func());
}

IAxisInterface* CMotorizedValve::drive() const
{
    return d_func()->drive;
}

IAxisInterface* CMotorizedValve::axis() const
{
    IAxisInterface* drive = d_func()->drive;
    CNullPointerException::throwIfNull(drive, "Valve " + IDeviceInterface::getName() +
                                                  " has no drive axis");
    return drive;
}

void CMotorizedValve::switchToPosition(int position)
{
    // Nested calls take this lock again, as in toggle, switchToPosition and actualValvePosition,
    // so the lock of the axis's device has to be recursive.
    CDeviceAcessGuard guard(this);
    throwIfValvePositionOutOfRange(position, numberOfValvePositions());
    // An unknown (-2) or missing (-1) position never equals a checked index, so in those cases the
    // axis is moved.
    if (actualValvePosition() == position)
        return;
    CMotorizedValvePrivate* d = d_func();
    axis()->moveToPos(d->positions[position], d->switchingVelocity);
    // Recorded once the move has been commanded, so queries during the motion already give the
    // target. If moveToPos throws, the old index stands.
    d->logicalPosition = position;
}

void CMotorizedValve::toggle()
{
    CDeviceAcessGuard guard(this);
    switchToPosition(nextValvePosition(actualValvePosition(), numberOfValvePositions()));
}

int CMotorizedValve::actualValvePosition()
{
    CDeviceAcessGuard guard(this);
    initializeLogicalPosition();
    return d_func()->logicalPosition;
}

int CMotorizedValve::numberOfValvePositions() const
{
    return static_cast<int>(d_func()->positions.size());
}

int CMotorizedValve::inputPositionIndex()
{
    return d_func()->inputPositionIndex;
}

int CMotorizedValve::outputPositionIndex()
{
    return d_func()->outputPositionIndex;
}

void CMotorizedValve::initializeLogicalPosition()
{
    CMotorizedValvePrivate* d = d_func();
    IAxisInterface* drive = axis();
    // Only POSITION_UNKNOWN (-2) lies below NO_POSITION (-1). A result found once, even that of no
    // match, is therefore kept until a switch or an initialization changes it. An axis without a
    // reference leaves the index unknown, so a later call tries again.
    if (d->logicalPosition >= NO_POSITION || !drive->isPositionReferencedToHome())
        return;
    const double actual = drive->actualPosition();
    // The axis stands on whole device units, so a position between two of
    // them can only be met within half a unit.
    const double halfUnit = std::fabs(drive->toSiPosition(1.0) - drive->toSiPosition(0.0)) * 0.5;
    d->logicalPosition = NO_POSITION;
    for (std::size_t i = 0; i < d->positions.size(); ++i) {
        const double position = d->positions[i];
        // The relative part vanishes near zero, where the half unit alone carries the match. With
        // a device unit of 0.001 revolutions and a position of 0.5, the tolerance is 0.5 * 0.001 +
        // 0.0005 = 0.001, so an axis at 0.4992 matches. When several positions match, the lowest
        // index wins.
        const double tolerance =
            std::max(std::fabs(actual), std::fabs(position)) * kPositionRelativeTolerance +
            halfUnit;
        if (std::fabs(position - actual) <= tolerance) {
            d->logicalPosition = static_cast<int>(i);
            return;
        }
    }
}

void CMotorizedValve::initializeHardware(int position, int method)
{
    CMotorizedValvePrivate* d = d_func();
    IAxisInterface* drive = axis();
    switch (method) {
    case 0: {
        // Done before the device lock is taken: the old wait may need that lock to finish, and
        // joining it while holding the lock could block both threads for good.
        d->stopHomingWait();
        IHomingInterface* homing = drive->homingInterface();
        if (homing == nullptr)
            throwLogged<CUnsupportedOperation>("CUnsupportedOperation",
                                               "Axis of valve " + IDeviceInterface::getName() +
                                                   " cannot home.");
        {
            CDeviceAcessGuard guard(this);
            // The old index means nothing once the axis is homed anew. While it is unknown, the
            // switch after homing compares the axis position instead of returning early on a stale
            // match.
            d->logicalPosition = POSITION_UNKNOWN;
        }
        d->startPosition = position;
        if (homing->defaultHomingMethod() == IHomingInterface::INVALID_HOMING_METHOD)
            homing->findHome();
        else
            homing->findHomeWithDefaultMethod();
        // No wait thread exists at this point, so these fields are set without the mutex. They
        // must be set before the thread starts, because it reads them at once.
        d->homingWaitCancelled = false;
        d->homingStart = std::chrono::steady_clock::now();
        d->homingWait = std::thread(&CMotorizedValve::waitForHoming, this);
        return;
    }
    case 1: {
        // This path does not go through switchToPosition, so the index has to be checked here
        // before it is used on the list.
        if (position < 0 || position >= numberOfValvePositions())
            throwLogged<std::out_of_range>("std::out_of_range",
                                           "Valve position index " + std::to_string(position) +
                                               " out of range.");
        // With the axis's polarity and offset, as the counter will read.
        const auto counter = static_cast<int>(drive->toDevicePosition(d->positions[position]));
        CDeviceAcessGuard guard(this);
        drive->restorePositionCounter(counter);
        // Set after the counter, so a failed write does not leave an index the axis does not
        // match.
        d->logicalPosition = position;
        return;
    }
    default:
        throwLogged<std::invalid_argument>("std::invalid_argument",
                                           "Valve initialization method " +
                                               std::to_string(method) + " not supported.");
    }
}

void CMotorizedValve::waitForHoming()
{
    CMotorizedValvePrivate* d = d_func();
    const std::string name = IDeviceInterface::getName();
    IHomingInterface* homing = d->drive->homingInterface();
    std::unique_lock<std::mutex> lock(d->homingMutex);
    try {
        for (;;) {
            if (d->homingWaitCancelled)
                return;
            if (std::chrono::steady_clock::now() - d->homingStart >=
                std::chrono::milliseconds(HOMING_WAIT_MS)) {
                // The mutex is released before the device lock is requested, so stopHomingWait can
                // still set its flag while this thread waits for the device.
                lock.unlock();
                LOG4CPLUS_WARN(deviceLogger(), "Homing of valve " << name << " not attained within "
                                                                  << HOMING_WAIT_MS << " ms");
                CDeviceAcessGuard guard(this);
                d->logicalPosition = POSITION_UNKNOWN;
                return;
            }
            // The axis is asked without the mutex, so a slow device does not hold up a cancel. The
            // flag is looked at again by the wait below and at the top of the loop.
            lock.unlock();
            if (homing->isHomingAttained()) {
                switchToPosition(d->startPosition);
                return;
            }
            lock.lock();
            // The predicate ends the wait at once when the flag was set before the wait began, and
            // ignores spurious wake-ups.
            d->homingWake.wait_for(lock, kHomingPoll, [d] { return d->homingWaitCancelled; });
        }
    } catch (const std::exception& e) {
        // An exception leaving the thread function would terminate the program, so the failure is
        // logged here; the caller of initializeHardware has long returned.
        LOG4CPLUS_ERROR(deviceLogger(), "Valve " << name << " not switched after homing: "
                                                 << e.what());
    }
}

void CMotorizedValve::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    IValve::setProperties(properties);
    CMotorizedValvePrivate* d = d_func();

    IAxisInterface* drive =
        IAxisInterface::NameServer.lookup(properties.get<std::string>("DriveDevice"));
    // Configured positions and velocity go to the axis unconverted, so its units have to be the
    // ones they are written in.
    drive->siUnits()->setPositionUnit(kRevolution);
    drive->siUnits()->setVelocityUnit(kRevolutionsPerMinute);
    d->drive = drive;

    for (const auto& child : properties.get_child("Positions")) {
        // The order of the entries gives the index, whatever their names: 0.0, 0.25 and 0.5 become
        // positions 0, 1 and 2. Attributes and comments appear as children too and must not count.
        if (child.first != "<xmlattr>" && child.first != "<xmlcomment>")
            d->positions.push_back(child.second.get_value<double>());
    }

    d->inputPositionIndex = static_cast<int>(readUnsignedKey(properties, "InputPositionIndex", 255));
    d->outputPositionIndex =
        static_cast<int>(readUnsignedKey(properties, "OutputPositionIndex", 255));
}

void CMotorizedValve::connectToDevice()
{
    IAxisInterface* drive = axis();
    const auto velocity = properties().get_optional<double>("SwitchingVelocity");
    const double switchingVelocity = velocity ? *velocity : drive->maxVelocity();
    {
        CDeviceAcessGuard guard(this);
        d_func()->switchingVelocity = switchingVelocity;
    }
    const double acceleration = drive->maxAcceleration();
    drive->setMotionProfile(acceleration, acceleration);
}

// Without an axis there is nothing to serialise with.
void CMotorizedValve::lockDeviceAccess() const
{
    if (IAxisInterface* drive = d_func()->drive)
        drive->device()->lockDeviceAccess();
}

void CMotorizedValve::unlockDeviceAccess() const
{
    // Lock and unlock each read the drive pointer, so it must not change while a guard is held, or
    // the unlock would go to another device.
    if (IAxisInterface* drive = d_func()->drive)
        drive->device()->unlockDeviceAccess();
}

std::uint32_t CMotorizedValve::readLastDevErr()
{
    return axis()->device()->readLastDevErr();
}

std::string CMotorizedValve::getDevErrMsg(std::uint32_t code) const
{
    return axis()->device()->getDevErrMsg(code);
}

IObjectDictionaryInterface* CMotorizedValve::getObjectDictionaryInterface()
{
    return axis()->device()->getObjectDictionaryInterface();
}

std::shared_ptr<IBus> CMotorizedValve::getBus() const
{
    // Without a drive this gives an empty pointer, where the error calls above throw.
    IAxisInterface* drive = d_func()->drive;
    return drive ? drive->device()->getBus() : std::shared_ptr<IBus>();
}

std::string CMotorizedValveFactory::getTypeName() const
{
    return "Orx::CMotorizedValve";
}

IDeviceInterface* CMotorizedValveFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CMotorizedValve(deviceNameFromProperties(properties));
}

} // namespace Orx
