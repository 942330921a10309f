// The exported functions of the motion-control C API. Each finds its axis
// system or axis by the handle (orlix/c_api/motion/), calls one operation of
// it in the shared call frame (orlix/c_api/support/), and turns the answer
// into a result and out-parameters.
#include "orlix/c_api/Orlix_MotionControl_API.h"

#include "orlix/c_api/motion/AxisCalls.h"
#include "orlix/c_api/motion/AxisHandles.h"
#include "orlix/c_api/motion/ErrorRecord.h"
#include "orlix/c_api/motion/PositionMarkerCalls.h"
#include "orlix/c_api/support/CallBodies.h"
#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/CallerBuffers.h"
#include "orlix/c_api/support/LoadRecords.h"
#include "orlix/common/Point.h"
#include "orlix/common/SiUnits.h"
#include "orlix/core/ConfigurationGate.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/device/axis/IPositionMarker.h"
#include "zub/ErrorCodes.h"

#include <cstdint>
#include <string>

using Orx::IAxisInterface;
using Orx::IAxisSystem;
using Orx::IHomingInterface;
using Orx::IPositionMarker;
using Orx::CApi::action;
using Orx::CApi::callFrame;
using Orx::CApi::checkBuffer;
using Orx::CApi::checkPointers;
using Orx::CApi::CSourceLocation;
using Orx::CApi::query;
using Orx::MotionApi::axisCall;
using Orx::MotionApi::axisSystemCall;
using Orx::MotionApi::handleOf;
using Orx::MotionApi::homingCall;
using Orx::MotionApi::markerCall;

namespace {

// Constructed while the library's static objects are initialised; its constructor does the work,
// and no function below has to refer to it.
const Orx::CApi::CLoadRecords g_loadRecords("OXA_AxisCount", __FILE__, __LINE__);

// The codes are negated because one long carries both answers and failures: a yes/no answer is 0
// or 1, so a value below zero can be told from it. The fixed underlying type lets them be returned
// as long without a change of value.
enum : long
{
    NO_SUCH_DEVICE = -ZUB_ERR_ENODEV,
    INVALID_ARGUMENT = -ZUB_ERR_EINVAL,
    OUT_OF_RANGE = -ZUB_ERR_PARAM_RANGE
};

// A marker, not a speed to drive at: moveVelocity compares the caller's velocity with it and
// replaces it by the axis's own limit.
const double kMaximumVelocity = OXA_MAXIMUM_VELOCITY;
// The upper bound for the speed factor of OXA_MoveToPosXY, inclusive. It lies a little above 1, so
// a factor that rounding has lifted to 1.0000001 still passes, while 1.002 is refused.
const double kMaximumSpeedFactor = 1.001;

// Writes 0 to the handle first, so that a failed look-up leaves 0 behind;
// then the object entered under exactly that name.
template <class T>
long lookupByName(const Orx::CNameServer<T*>& server, const char* name, dev_hdl* handle)
{
    // The out-pointer has to be checked on its own and first, because the next step writes through
    // it.
    if (const long refused = checkPointers({handle}))
        return refused;
    *handle = 0;
    // Checked only after the handle has been cleared, so a null name also leaves 0 behind and not
    // a handle from an earlier call.
    if (const long refused = checkPointers({name}))
        return refused;
    // A miss is an ordinary answer here, not an exception: the function returns NO_SUCH_DEVICE and
    // the handle keeps the 0 written above.
    T* object = server.find(name);
    if (object == nullptr)
        return NO_SUCH_DEVICE;
    *handle = handleOf(object);
    return 0;
}

// A getter of one double of the axis: read first, written only on success.
long readAxisValue(dev_hdl handle, const CSourceLocation& here, double* value,
                   double (IAxisInterface::*read)())
{
    // The getter comes as a pointer to member, so the exported functions that use this helper
    // differ only in the member they name. The body needs the axis, so the handle is resolved
    // before the out-pointer is checked.
    return axisCall(handle, here, [&](IAxisInterface& axis) -> long {
        if (const long refused = checkPointers({value}))
            return refused;
        const double result = (axis.*read)();
        *value = result;
        return 0;
    });
}

// The given velocity, or the axis's maximum for the value that stands for it.
double moveVelocity(IAxisInterface& axis, double velocity)
{
    // The comparison is exact, so callers must pass the constant unchanged; a value merely close
    // to it is taken as a real velocity. NaN equals nothing and is handed on as it came. The limit
    // is asked of the axis at each call and not kept here.
    return velocity == kMaximumVelocity ? axis.maxVelocity() : velocity;
}

// Units arrive with the prefix in a wider integer; its low 8 bits count.
Orx::SiUnits::CUnit unitOf(int32_t prefix, int32_t unit, int32_t timeBase)
{
    // The narrowing keeps the sign of small negative prefixes: -3 has the low byte 0xFD, which
    // reads as -3 again. Higher bits are dropped, so 253 also gives -3 and 259 gives 3. Unit and
    // time base go through in full.
    return Orx::SiUnits::CUnit(static_cast<std::int8_t>(prefix), unit, timeBase);
}

} // namespace

// ---- Axis systems -----------------------------------------------------------

long OXA_GetNoOfAxisSystems() noexcept
{
    // No frame, but not while a configuration is opened or closed.
    const Orx::CConfigurationUse use;
    return static_cast<long>(IAxisSystem::NameServer.count());
}

long OXA_GetAxisSystemHandle(uint8_t index, dev_hdl* system) noexcept
{
    // Taken outside the lambda, so that the frame and the error record below share the location of
    // the exported function.
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(here, [&]() -> long {
        if (const long refused = checkPointers({system}))
            return refused;
        *system = 0;
        // Read once, so the range check and the message work with the same number. With no axis
        // systems it is 0 and even index 0 is refused.
        const std::uint64_t count = IAxisSystem::NameServer.count();
        if (index < count) {
            *system = handleOf(IAxisSystem::NameServer.objectAt(index));
            return 0;
        }
        // The 8-bit index is promoted to int by std::to_string, so it appears as a number and not
        // as a character.
        Orx::MotionApi::writeErrorRecord(here, "Invalid axis system index "
                                                   + std::to_string(index) + " (max. index: "
                                                   + std::to_string(count) + ")");
        return OUT_OF_RANGE;
    });
}

long OXA_LookupAxisSystemByName(const char* name, dev_hdl* system) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&]() -> long { return lookupByName(IAxisSystem::NameServer, name, system); });
}

long OXA_GetAxisSystemAxisNumber(dev_hdl handle) noexcept
{
    // The body returns the system's own number in place of a status, so the long result is the
    // answer itself. Valid indexes for OXA_GetAxisHandle run from 0 to one below it.
    return axisSystemCall(handle, ORX_CAPI_HERE, [](IAxisSystem& system) -> long {
        return system.axisNumber();
    });
}

long OXA_GetAxisHandle(dev_hdl handle, uint8_t index, dev_hdl* axis) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    // Uses the plain frame, not axisSystemCall, because *axis must be cleared before the system
    // handle is judged: a refused handle then leaves 0 behind. With two axes, indexes 0 and 1 are
    // served and 2 gives OUT_OF_RANGE; unlike OXA_GetAxisSystemHandle, this function writes no
    // record for it.
    return callFrame(here, [&]() -> long {
        if (const long refused = checkPointers({axis}))
            return refused;
        *axis = 0;
        IAxisSystem* system = Orx::MotionApi::axisSystemOfHandle(handle);
        if (system == nullptr)
            return Orx::MotionApi::refuseAxisSystemHandle();
        // Signed: a system that reports no axes (or a negative number)
        // accepts no index.
        if (static_cast<int>(index) >= system->axisNumber())
            return OUT_OF_RANGE;
        *axis = handleOf(system->axisAt(index));
        return 0;
    });
}

long OXA_Enable(dev_hdl handle) noexcept
{
    // For operations without an answer, action builds the call body from the member function, so
    // no lambda is needed. This one addresses the drives of the whole system; OXA_EnableAxis
    // addresses a single axis.
    return axisSystemCall(handle, ORX_CAPI_HERE, action<IAxisSystem>(&IAxisSystem::enableDrives));
}

long OXA_Disable(dev_hdl handle) noexcept
{
    return axisSystemCall(handle, ORX_CAPI_HERE, action<IAxisSystem>(&IAxisSystem::disableDrives));
}

long OXA_FindHome(dev_hdl handle) noexcept
{
    return axisSystemCall(handle, ORX_CAPI_HERE, action<IAxisSystem>(&IAxisSystem::findHome));
}

long OXA_IsHomingPosAttained(dev_hdl handle) noexcept
{
    // For yes/no questions, query takes the place of action and builds the body from a member that
    // answers a question. A refused handle gives a negative result, so callers should test for 1
    // and not for non-zero.
    return axisSystemCall(handle, ORX_CAPI_HERE, query<IAxisSystem>(&IAxisSystem::isHomingAttained));
}

long OXA_IsTargetPosReached(dev_hdl handle) noexcept
{
    return axisSystemCall(handle, ORX_CAPI_HERE, query<IAxisSystem>(&IAxisSystem::isTargetReached));
}

long OXA_StopMove(dev_hdl handle) noexcept
{
    return axisSystemCall(handle, ORX_CAPI_HERE, action<IAxisSystem>(&IAxisSystem::stopMovement));
}

// The speed factor is judged first, so 0, a negative value, NaN or 1.002 gives INVALID_ARGUMENT
// even when the handle is wrong too, and the system is not asked to move. The target itself is not
// checked here but handed to the system. The last argument is ignored.
long OXA_MoveToPosXY(dev_hdl handle, double x, double y, double speedFactor,
                     uint32_t /*reserved*/) noexcept
{
    // Before the handle is looked at; written so that NaN is refused too.
    if (!(speedFactor > 0.0 && speedFactor <= kMaximumSpeedFactor))
        return INVALID_ARGUMENT;
    return axisSystemCall(handle, ORX_CAPI_HERE, [&](IAxisSystem& system) -> long {
        // The system scales each axis's maximum velocity by the factor.
        system.moveToPositionXY(Orx::CPoint(x, y), speedFactor);
        return 0;
    });
}

long OXA_GetActualPostitionXY(dev_hdl handle, double* x, double* y) noexcept
{
    return axisSystemCall(handle, ORX_CAPI_HERE, [&](IAxisSystem& system) -> long {
        if (const long refused = checkPointers({x, y}))
            return refused;
        // Both coordinates come from one reading, so x and y belong together. If the reading
        // throws, neither out-value has been touched.
        const Orx::CPoint position = system.actualPositionXY();
        *x = position.x();
        *y = position.y();
        return 0;
    });
}

// ---- Axis look-up, homing and units -------------------------------------------

long OXA_AxisCount() noexcept
{
    const Orx::CConfigurationUse use;
    // Counts the axes entered in the axis name server, whichever system they belong to. The number
    // for one system comes from OXA_GetAxisSystemAxisNumber.
    return static_cast<long>(IAxisInterface::NameServer.count());
}

long OXA_LookupAxisByName(const char* name, dev_hdl* axis) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&]() -> long { return lookupByName(IAxisInterface::NameServer, name, axis); });
}

long OXA_FindHomeOfAxis(dev_hdl handle) noexcept
{
    // The handle is that of an axis, but homingCall hands the body the axis's homing interface,
    // which is separate from IAxisInterface. The result 0 carries no homing state;
    // OXA_IsAxisHomingPosAttained asks for that.
    return homingCall(handle, ORX_CAPI_HERE, [](IHomingInterface& homing) -> long {
        homing.findHome();
        return 0;
    });
}

long OXA_IsAxisHomingPosAttained(dev_hdl handle) noexcept
{
    return homingCall(handle, ORX_CAPI_HERE,
                      query<IHomingInterface>(&IHomingInterface::isHomingAttained));
}

long OXA_GetAxisHomingSwitchSpeed(dev_hdl handle, double* speed) noexcept
{
    return homingCall(handle, ORX_CAPI_HERE, [&](IHomingInterface& homing) -> long {
        if (const long refused = checkPointers({speed}))
            return refused;
        // Held in a local first, so *speed keeps its old value when the read throws.
        const double value = homing.getHomingSwitchSpeed();
        *speed = value;
        return 0;
    });
}

long OXA_SetAxisHomingSwitchSpeed(dev_hdl handle, double speed) noexcept
{
    return homingCall(handle, ORX_CAPI_HERE, [&](IHomingInterface& homing) -> long {
        // Handed on as given, without a range check at this level; an exception from the homing
        // object becomes the negative result of the call.
        homing.setHomingSwitchSpeed(speed);
        return 0;
    });
}

long OXA_SetAxisHomingOffset(dev_hdl handle, double offset) noexcept
{
    return homingCall(handle, ORX_CAPI_HERE, [&](IHomingInterface& homing) -> long {
        homing.setHomingOffset(offset);
        return 0;
    });
}

long OXA_GetDefaultPosUnit(dev_hdl handle, int32_t* prefix, int32_t* unit) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        if (const long refused = checkPointers({prefix, unit}))
            return refused;
        // Prefix and unit are both taken from this one copy, so they describe the same setting.
        // The prefix is signed, so a negative *prefix is a normal value and not an error.
        const Orx::SiUnits::CUnit position = axis.siUnits()->positionUnit();
        *prefix = position.prefix();
        *unit = position.numerator();
        return 0;
    });
}

long OXA_SetDefaultPosUnit(dev_hdl handle, int32_t prefix, int32_t unit) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // A position has no time part, so the denominator is fixed at 1 and the caller is not
        // asked for a time base.
        axis.siUnits()->setPositionUnit(unitOf(prefix, unit, 1));
        return 0;
    });
}

long OXA_GetDefaultVelUnit(dev_hdl handle, int32_t* prefix, int32_t* unit,
                           int32_t* timeBase) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        if (const long refused = checkPointers({prefix, unit, timeBase}))
            return refused;
        // A velocity needs all three parts: the denominator carries the time base. A caller that
        // saves a unit to restore it later has to keep the three together and give them to
        // OXA_SetDefaultVelUnit in the same order.
        const Orx::SiUnits::CUnit velocity = axis.siUnits()->velocityUnit();
        *prefix = velocity.prefix();
        *unit = velocity.numerator();
        *timeBase = velocity.denominator();
        return 0;
    });
}

long OXA_SetDefaultVelUnit(dev_hdl handle, int32_t prefix, int32_t unit, int32_t timeBase) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // The converter refuses a time base it cannot divide by.
        axis.siUnits()->setVelocityUnit(unitOf(prefix, unit, timeBase));
        return 0;
    });
}

// ---- Single-axis motion and state ---------------------------------------------

long OXA_EnableAxis(dev_hdl handle) noexcept
{
    // Acts on one axis only. A handle obtained for an axis system belongs to OXA_Enable, since
    // axisCall looks for an axis behind the handle.
    return axisCall(handle, ORX_CAPI_HERE, action<IAxisInterface>(&IAxisInterface::enable));
}

long OXA_DisableAxis(dev_hdl handle) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, action<IAxisInterface>(&IAxisInterface::disable));
}

long OXA_ClearAxisFault(dev_hdl handle) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, action<IAxisInterface>(&IAxisInterface::clearFault));
}

long OXA_MoveToPos(dev_hdl handle, double position, double velocity,
                   uint32_t /*reserved*/) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // The velocity is settled before the move is called, so if asking for the limit throws, no
        // move is started. With an axis limit of 50, the marker constant leads to
        // moveToPos(position, 50), while a given 20 stays 20.
        axis.moveToPos(position, moveVelocity(axis, velocity));
        return 0;
    });
}

long OXA_MoveDistance(dev_hdl handle, double distance, double velocity,
                      uint32_t /*reserved*/) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // The same replacement of the marker constant as in OXA_MoveToPos, but the first argument
        // is a distance and not a target position.
        axis.moveDistance(distance, moveVelocity(axis, velocity));
        return 0;
    });
}

long OXA_MoveWithVelocity(dev_hdl handle, double velocity, uint32_t /*reserved*/) noexcept
{
    // A move to the travel limit in the direction of the sign, not an
    // endless move: it ends at that limit unless it is stopped before.
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // moveVelocity is not applied here, so OXA_MAXIMUM_VELOCITY is not replaced by the axis's
        // limit. A caller who wants full speed can read OXA_GetAxisVelMax and give the value the
        // sign of the wanted direction.
        axis.moveToLimit(velocity);
        return 0;
    });
}

long OXA_StopMoveOfAxis(dev_hdl handle) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, action<IAxisInterface>(&IAxisInterface::stopMove));
}

long OXA_GetAxisPosIs(dev_hdl handle, double* position) noexcept
{
    // The shared helper does the pointer check and the write, so *position changes only when the
    // axis has delivered a value.
    return readAxisValue(handle, ORX_CAPI_HERE, position, &IAxisInterface::actualPosition);
}

long OXA_GetAxisVelIs(dev_hdl handle, double* velocity) noexcept
{
    return readAxisValue(handle, ORX_CAPI_HERE, velocity, &IAxisInterface::actualVelocity);
}

long OXA_GetAxisPosMax(dev_hdl handle, double* position) noexcept
{
    return readAxisValue(handle, ORX_CAPI_HERE, position, &IAxisInterface::maxPosition);
}

long OXA_GetAxisPosMin(dev_hdl handle, double* position) noexcept
{
    return readAxisValue(handle, ORX_CAPI_HERE, position, &IAxisInterface::minPosition);
}

long OXA_GetAxisVelMax(dev_hdl handle, double* velocity) noexcept
{
    // Asks the same member that moveVelocity uses, so this is the speed that OXA_MAXIMUM_VELOCITY
    // stands for in OXA_MoveToPos and OXA_MoveDistance.
    return readAxisValue(handle, ORX_CAPI_HERE, velocity, &IAxisInterface::maxVelocity);
}

long OXA_GetAxisPosCnt(dev_hdl handle, int32_t* counter) noexcept
{
    // The reading goes through an unsigned type before it becomes signed: 4294967295 is handed out
    // as -1. A negative *counter is therefore a position, while failure shows only in the
    // function's result.
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        if (const long refused = checkPointers({counter}))
            return refused;
        // The low 32 bits, two's complement: what the drive itself counts.
        const auto low = static_cast<std::uint32_t>(axis.readPositionCounter());
        *counter = static_cast<int32_t>(low);
        return 0;
    });
}

long OXA_RestoreAxisPosCnt(dev_hdl handle, int32_t counter) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // Takes the signed form that OXA_GetAxisPosCnt hands out, so a saved counter can be given
        // back without conversion. The value is not checked here.
        axis.restorePositionCounter(counter);
        return 0;
    });
}

long OXA_IsAxisEnabled(dev_hdl handle) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, query<IAxisInterface>(&IAxisInterface::isEnabled));
}

long OXA_IsAxisInFaultState(dev_hdl handle) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, query<IAxisInterface>(&IAxisInterface::isInFaultState));
}

long OXA_IsAxisStopped(dev_hdl handle) noexcept
{
    // Standstill and arrival are separate questions to the axis: one halted by OXA_StopMoveOfAxis
    // may be at rest without having reached its target, so this answer does not replace
    // OXA_IsAxisTargetPosReached.
    return axisCall(handle, ORX_CAPI_HERE, query<IAxisInterface>(&IAxisInterface::isStopped));
}

long OXA_IsAxisTargetPosReached(dev_hdl handle) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, query<IAxisInterface>(&IAxisInterface::isTargetPosReached));
}

// ---- Position capture and device errors -----------------------------------------

long OXA_IsPosMarkerSupported(dev_hdl handle) noexcept
{
    // The test alone: no frame, no record, no last error; but the axis must
    // not go while it is tested.
    const Orx::CConfigurationUse use;
    // A handle that leads to no such axis simply counts as no: the answer is 0 and not a negative
    // code. A 0 therefore does not prove that the handle is valid.
    return Orx::MotionApi::eposAxisOfHandle(handle) != nullptr ? 1 : 0;
}

long OXA_ReadPosMarkerCounter(dev_hdl handle, uint16_t* counter) noexcept
{
    // The marker functions reach the axis's position marker through markerCall, which runs the
    // body only when it has a marker to pass. OXA_IsPosMarkerSupported lets a client ask
    // beforehand without causing an error.
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        if (const long refused = checkPointers({counter}))
            return refused;
        *counter = marker.readCounter();
        return 0;
    });
}

long OXA_ClearCapturedPositions(dev_hdl handle) noexcept
{
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        marker.clearCapturedPositions();
        return 0;
    });
}

long OXA_ReadCapturedPosition(dev_hdl handle, uint16_t index, double* position) noexcept
{
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        // The index is not compared with the history size here; OXA_GetPositionHistorySize gives a
        // client that number. Because of the mask below, 259 (0x0103) reads entry 3 and is not
        // refused as too large.
        if (const long refused = checkPointers({position}))
            return refused;
        // Only the low byte reaches the drive: 256 reads entry 0.
        *position = marker.readCapturedPosition(static_cast<unsigned char>(index & 0xFF));
        return 0;
    });
}

long OXA_WritePosMarkerEdgeType(dev_hdl handle, uint16_t edgeType) noexcept
{
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        // The mask drops the high byte, so 0x0102 is written as 2. The cast does not test whether
        // the number is one of the enumerators, so an unlisted value reaches the marker as it is.
        marker.writeEdgeType(static_cast<IPositionMarker::eEdgeType>(edgeType & 0xFF));
        return 0;
    });
}

long OXA_ReadPosMarkerEdgeType(dev_hdl handle, uint16_t* edgeType) noexcept
{
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        // Refused before the marker is asked, so a null pointer costs no read.
        if (const long refused = checkPointers({edgeType}))
            return refused;
        *edgeType = marker.readEdgeType();
        return 0;
    });
}

long OXA_WritePosMarkerMode(dev_hdl handle, uint16_t mode) noexcept
{
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        // Treated like the edge type: only the low byte counts, and the cast accepts numbers that
        // the enumeration does not list.
        marker.writeMode(static_cast<IPositionMarker::eMode>(mode & 0xFF));
        return 0;
    });
}

long OXA_ReadPosMarkerMode(dev_hdl handle, uint16_t* mode) noexcept
{
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        // The mode travels through the pointer and the result stays a pure status, so a mode of 0
        // cannot be confused with success.
        if (const long refused = checkPointers({mode}))
            return refused;
        *mode = marker.readMode();
        return 0;
    });
}

long OXA_GetPositionHistorySize(dev_hdl handle) noexcept
{
    return markerCall(handle, ORX_CAPI_HERE, [&](IPositionMarker& marker) -> long {
        // Here the size itself is the result, so there is no out-pointer to check; a negative
        // result is a failure and not a size.
        return static_cast<long>(marker.getPositionHistorySize());
    });
}

long OXA_ReadLastAxisDevErr(dev_hdl handle, int32_t* error) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // Checked before the read: reading may reset the device's code.
        if (const long refused = checkPointers({error}))
            return refused;
        // The code is unsigned, and the cast keeps its 32 bits: 0xFFFFFFFF arrives as -1. The
        // function's 0 only says that the read worked; whether the device has an error is told by
        // *error.
        const std::uint32_t code = axis.device()->readLastDevErr();
        *error = static_cast<int32_t>(code);
        return 0;
    });
}

long OXA_GetDevErrMsg(dev_hdl handle, int32_t error, char* buffer, int16_t size) noexcept
{
    return axisCall(handle, ORX_CAPI_HERE, [&](IAxisInterface& axis) -> long {
        // Must come before the cast of size to std::size_t at the copy, which would turn a
        // negative size into a huge one. It also means that the device is not asked for a text
        // that has nowhere to go.
        if (const long refused = checkBuffer(buffer, size))
            return refused;
        // Undoes the cast of OXA_ReadLastAxisDevErr: -1 becomes 0xFFFFFFFF again, so a code can be
        // passed on exactly as it was received. The text is held in a local string until it has
        // been copied, so the buffer is untouched if the device call throws.
        const std::string text = axis.device()->getDevErrMsg(static_cast<std::uint32_t>(error));
        Orx::CApi::copyText(text, buffer, static_cast<std::size_t>(size));
        return 0;
    });
}
