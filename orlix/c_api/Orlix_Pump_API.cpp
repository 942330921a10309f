// The exported functions of the pump C API. Each checks its handle, calls
// one operation of a pump, its syringe, drive, continuous-flow pump or batch
// list, and converts the answer; the shared call frame (orlix/c_api/support/)
// turns exceptions into negative results and last-error texts. The prologues
// that check the handles are in orlix/c_api/pump/.
#include "orlix/c_api/Orlix_Pump_API.h"

#include "orlix/c_api/pump/BatchSchedulers.h"
#include "orlix/c_api/pump/DuofluxCreation.h"
#include "orlix/c_api/pump/PumpCalls.h"
#include "orlix/c_api/support/CallBodies.h"
#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/CallerBuffers.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/c_api/support/LastError.h"
#include "orlix/c_api/support/LoadRecords.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/AxisFlags.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxPump.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "orlix/device/pump/TimeTriggeredDosage.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/driver/canopen/Pump/IVantis4AxisInterface.h"
#include "orlix_service/ActionScheduler.h"
#include "orlix_service/ActionSchedulerEntry.h"
#include "zub/DateTime.h"
#include "zub/ErrorCodes.h"
#include "zub/PeriodOfTime.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using Orx::CApi::action;
using Orx::CApi::callFrame;
using Orx::CApi::checkBuffer;
using Orx::CApi::checkPointers;
using Orx::CApi::copyText;
using Orx::CApi::CSourceLocation;
using Orx::CApi::flag;
using Orx::CApi::handleOf;
using Orx::CApi::query;
using Orx::PumpApi::driveCall;
using Orx::PumpApi::duofluxCall;
using Orx::PumpApi::forceCall;
using Orx::PumpApi::pumpCall;
using Orx::PumpApi::syringeCall;

namespace {

// A global object: its constructor runs when the library's static objects are initialised, not on
// a first API call, and it is given the name of one exported function together with this file and
// line.
const Orx::CApi::CLoadRecords g_loadRecords("OXP_GetNoOfPumps", __FILE__, __LINE__);

// The Zub codes are positive and are negated here once, so the bodies below can return these names
// directly. The underlying type long matches the result type of the call bodies, and a client
// recognises a failure by the sign.
enum : long
{
    NO_SUCH_ENTRY = -ZUB_ERR_ENOENT,
    NO_SUCH_DEVICE = -ZUB_ERR_ENODEV,
    INVALID_ARGUMENT = -ZUB_ERR_EINVAL,
    NOT_SUPPORTED_BY_DEVICE = -ZUB_ERR_DEVICE_NOT_SUPPORTED,
    PARAMETER_RANGE = -ZUB_ERR_PARAM_RANGE
};

// Text for an entry handle that readBatchEntry does not find in a list; it goes out through
// rejectArgument. The two texts after it accompany NOT_SUPPORTED_BY_DEVICE and are set with
// setLastError.
const char* const kNotBatchEntryHandle = "The given handle is not a batch entry handle.";
const char* const kAbsoluteEncoderCalibration =
    "The pump has an absolute encoder. Calibration is therefore not needed and not possible.";
const char* const kAbsoluteEncoderRestore =
    "The pump has an absolute encoder. Restoring position counter is therefore not needed and "
    "not possible.";

// Stores the double that read() gives, once out was checked.
template <class Read> long readDouble(double* out, Read&& read)
{
    // The pointer is checked before read() runs, so a null out-pointer costs no access to the
    // device. If read() throws, the assignment never happens and the caller's variable keeps its
    // old value.
    if (const long refused = checkPointers({out}))
        return refused;
    *out = read();
    return 0;
}

// Only the low 8 bits of the prefix count, read as a signed number: 253 becomes -3, and so does -3
// itself, while 259 becomes 3. The unit code and time base are passed on as given, without a check
// here.
Orx::SiUnits::CUnit unitOf(int32_t prefix, int32_t numerator, int32_t timeBase)
{
    // The prefix is a power of ten in a signed byte.
    return Orx::SiUnits::CUnit(static_cast<std::int8_t>(prefix), numerator, timeBase);
}

bool hasAbsoluteEncoder(const Orx::IAxisInterface& drive)
{
    return drive.axisFlags().hasAbsoluteEncoder();
}

// Widening from the unsigned type keeps late times positive: 4294967295 stays 4294967295 and does
// not turn into -1. Adding, finding and removing batch entries convert the start time here, so
// equal numbers give equal keys.
Zub::CDateTime dateTimeOf(uint32_t cTime)
{
    return Zub::CDateTime(static_cast<int64_t>(cTime));
}

// Whole seconds, also beyond the range of an int.
Zub::CPeriodOfTime periodOf(uint32_t seconds)
{
    // Splitting off whole days keeps both parts within an int. 90000 s becomes 1 day and 3600 s;
    // the largest input, 4294967295 s, becomes 49710 days and 23295 s, whereas passed as plain
    // seconds it would not fit an int.
    return Zub::CPeriodOfTime(static_cast<int>(seconds / 86400u), 0, 0,
                              static_cast<int>(seconds % 86400u), 0);
}

// "No dosage task with start time <local time> found." as an ERROR record;
// -2, the last-error string left alone.
long noDosageTask(const CSourceLocation& here, uint32_t startTime)
{
    // The start time appears in the record as the text of the converted date, not as the number
    // the client passed. The location comes from the calling API function, so the record points
    // there and not at this helper.
    Orx::PumpApi::writeErrorRecord(
        here, "No dosage task with start time " + dateTimeOf(startTime).toString() + " found.");
    return NO_SUCH_ENTRY;
}

// Runs body(CActionScheduler&) with the pump's batch scheduler.
template <class Body>
long batchCall(dev_hdl handle, const CSourceLocation& here, Body&& body)
{
    // pumpCall checks the handle first, so the scheduler is looked up only for a pump that exists.
    // What body returns becomes the result of the API call.
    return pumpCall(handle, here, [&](Orx::IPumpInterface& pump) -> long {
        // The local shared_ptr keeps the scheduler alive until body has returned, even if its
        // other owners let go of it meanwhile. Body gets a plain reference and must not keep it
        // beyond the call.
        const std::shared_ptr<Orx::CActionScheduler> scheduler =
            Orx::PumpApi::batchSchedulerOf(&pump);
        return body(*scheduler);
    });
}

} // namespace

// ---- Look-up ----------------------------------------------------------------

long OXP_GetNoOfPumps() noexcept
{
    return callFrame(ORX_CAPI_HERE, []() -> long {
        return static_cast<long>(Orx::IPumpInterface::NameServer.count());
    });
}

long OXP_GetPumpHandle(uint8_t index, dev_hdl* pump) noexcept
{
    // One location serves both the call frame and the error record below, so both name the same
    // place.
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(here, [&]() -> long {
        // This check has to come before the output is set to 0, since that already writes through
        // the pointer. From then on a failed look-up leaves 0 and not a stale handle.
        if (const long refused = checkPointers({pump}))
            return refused;
        *pump = 0;
        // The count is used only for the error text. Whether the index is valid is decided by
        // objectAt, so a pump removed between the two calls cannot lead to a null handle with
        // result 0.
        const std::uint64_t count = Orx::IPumpInterface::NameServer.count();
        // Null past the end, also when a pump left after the count.
        Orx::IPumpInterface* found = Orx::IPumpInterface::NameServer.objectAt(index);
        if (found == nullptr) {
            // The number shown as max. index is the count, one more than the last valid index:
            // with two pumps, index 2 gives "Invalid pump index 2 (max. index: 2)". to_string
            // takes the uint8_t as an int, so it prints digits and not a character.
            Orx::PumpApi::writeErrorRecord(here, "Invalid pump index " + std::to_string(index)
                                                     + " (max. index: " + std::to_string(count)
                                                     + ")");
            return PARAMETER_RANGE;
        }
        *pump = handleOf(found);
        return 0;
    });
}

long OXP_LookupPumpByName(const char* name, dev_hdl* pump) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        // Both pointers are checked together before the first write, so a null name leaves the
        // caller's handle variable untouched, whereas an unknown name sets it to 0.
        if (const long refused = checkPointers({name, pump}))
            return refused;
        *pump = 0;
        // A miss is answered with the code alone: unlike OXP_GetPumpHandle, this function writes
        // no error record for it.
        Orx::IPumpInterface* found = Orx::IPumpInterface::NameServer.find(name);
        if (found == nullptr)
            return NO_SUCH_DEVICE;
        *pump = handleOf(found);
        return 0;
    });
}

long OXP_GetPumpName(dev_hdl handle, char* buffer, int32_t size) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        // Must stay ahead of the cast to size_t below: a negative size would turn into a huge
        // unsigned length there.
        if (const long refused = checkBuffer(buffer, size))
            return refused;
        const std::string name = pump.device()->getName();
        copyText(name, buffer, static_cast<std::size_t>(size));
        return 0;
    });
}

long OXP_StopAllPumps() noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(here, [&]() -> long {
        // The pointers are collected first, so the loop that stops the pumps runs over its own
        // list and not over the name server's entries.
        std::vector<Orx::IPumpInterface*> pumps;
        for (const auto& entry : Orx::IPumpInterface::NameServer.entries())
            pumps.push_back(entry.second);
        // A pump that fails to stop must not keep the later ones dosing:
        // every pump is asked, and the first failure is the answer.
        std::exception_ptr firstFailure;
        for (Orx::IPumpInterface* pump : pumps) {
            try {
                pump->stopPumping();
            } catch (...) {
                // The first exception is kept as the answer and the loop goes on. If pumps A and C
                // of A, B, C fail, B is still stopped, A's exception becomes the result and C's
                // appears only as an error record.
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                    continue;
                }
                // Throwing the current exception again inside its handler is the way to recover
                // its type after catch (...). Both handlers below catch it, so a second failure
                // does not end the loop.
                try {
                    throw;
                } catch (const std::exception& e) {
                    Orx::PumpApi::writeErrorRecord(here, e.what());
                } catch (...) {
                    // An exception not derived from std::exception has no what() to quote, so a
                    // fixed text stands in for it.
                    Orx::PumpApi::writeErrorRecord(here, "unknown exception");
                }
            }
        }
        // Thrown again only after the loop, inside the call frame, which turns it into the
        // negative result and the last-error text. With no pumps, or no failure, the pointer is
        // null and the answer is 0.
        if (firstFailure)
            std::rethrow_exception(firstFailure);
        return 0;
    });
}

// ---- Pumping ----------------------------------------------------------------

long OXP_PumpVolume(dev_hdl handle, double volume, double flow) noexcept
{
    // Volume and flow are not checked here. What the pump refuses by an exception reaches the
    // client as a negative result, and 0 means only that the pump took the command without
    // throwing.
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        pump.pumpVolume(volume, flow);
        return 0;
    });
}

long OXP_Dispense(dev_hdl handle, double volume, double flow) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        pump.dispense(volume, flow);
        return 0;
    });
}

long OXP_Aspirate(dev_hdl handle, double volume, double flow) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        pump.aspirate(volume, flow);
        return 0;
    });
}

long OXP_GenerateFlow(dev_hdl handle, double flow) noexcept
{
    // Takes no volume, so this call itself sets no amount at which the flow ends; OXP_StopPumping
    // is the explicit way to end it.
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        pump.generateFlow(flow);
        return 0;
    });
}

long OXP_StopPumping(dev_hdl handle) noexcept
{
    // The member function itself is the body. The adapter action is used for operations without an
    // answer and query for yes-or-no questions, so neither needs a lambda of its own.
    return pumpCall(handle, ORX_CAPI_HERE,
                    action<Orx::IPumpInterface>(&Orx::IPumpInterface::stopPumping));
}

long OXP_GetFlowIs(dev_hdl handle, double* flow) noexcept
{
    // The handle is checked before the out-pointer: when both are bad, the client sees the handle
    // error. The same order holds for the other getters that use readDouble inside pumpCall.
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        // FLOW_MEASURED asks for the flow the pump measures. The value is read only after the
        // pointer check and stored only when the read succeeded.
        return readDouble(flow, [&] { return pump.actualFlow(Orx::FLOW_MEASURED); });
    });
}

long OXP_GetFlowRateMax(dev_hdl handle, double* flow) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        return readDouble(flow, [&] { return pump.maximumFlow(); });
    });
}

long OXP_GetTargetVolume(dev_hdl handle, double* volume) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        return readDouble(volume, [&] { return pump.targetVolume(); });
    });
}

long OXP_GetDosedVolume(dev_hdl handle, double* volume) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        return readDouble(volume, [&] { return pump.dosedVolume(); });
    });
}

long OXP_GetVolumeMax(dev_hdl handle, double* volume) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        return readDouble(volume, [&] { return pump.maximumVolume(); });
    });
}

long OXP_IsPumping(dev_hdl handle) noexcept
{
    // The class is named explicitly because the address of a member inherited from a base has the
    // base's member-pointer type, from which the derived class could not be deduced.
    return pumpCall(handle, ORX_CAPI_HERE,
                    query<Orx::IPumpInterface>(&Orx::IPumpInterface::isPumping));
}

long OXP_IsEnabled(dev_hdl handle) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE,
                    query<Orx::IPumpInterface>(&Orx::IPumpInterface::isEnabled));
}

long OXP_IsInFaultState(dev_hdl handle) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE,
                    query<Orx::IPumpInterface>(&Orx::IPumpInterface::isInFaultState));
}

long OXP_Enable(dev_hdl handle) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE,
                    action<Orx::IPumpInterface>(&Orx::IPumpInterface::enable));
}

long OXP_Disable(dev_hdl handle) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE,
                    action<Orx::IPumpInterface>(&Orx::IPumpInterface::disable));
}

long OXP_ClearFault(dev_hdl handle) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE,
                    action<Orx::IPumpInterface>(&Orx::IPumpInterface::clearFault));
}

// ---- Units ------------------------------------------------------------------

long OXP_GetFlowUnit(dev_hdl handle, int32_t* prefix, int32_t* unit, int32_t* timeBase) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        // The three pointers are checked as one group before anything is stored, so a single null
        // leaves the other two outputs unchanged.
        if (const long refused = checkPointers({prefix, unit, timeBase}))
            return refused;
        // The unit is copied once and its three parts are taken from that copy, so they belong
        // together even if another thread sets a new unit meanwhile.
        const Orx::SiUnits::CUnit flowUnit = pump.siUnits()->flowUnit();
        *prefix = flowUnit.prefix();
        *unit = flowUnit.numerator();
        *timeBase = flowUnit.denominator();
        return 0;
    });
}

long OXP_SetFlowUnit(dev_hdl handle, int32_t prefix, int32_t unit, int32_t timeBase) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        // The three parts are put into one unit object and handed over in a single call, so
        // prefix, unit code and time base change together. The prefix is cut to a signed byte by
        // unitOf.
        pump.siUnits()->setFlowUnit(unitOf(prefix, unit, timeBase));
        return 0;
    });
}

long OXP_GetVolumeUnit(dev_hdl handle, int32_t* prefix, int32_t* unit) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        if (const long refused = checkPointers({prefix, unit}))
            return refused;
        // Only prefix and unit code are handed out. The denominator is left out because a volume
        // has no time base; OXP_SetVolumeUnit fills in 1 for it.
        const Orx::SiUnits::CUnit volumeUnit = pump.siUnits()->volumeUnit();
        *prefix = volumeUnit.prefix();
        *unit = volumeUnit.numerator();
        return 0;
    });
}

long OXP_SetVolumeUnit(dev_hdl handle, int32_t prefix, int32_t unit) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        // A volume has no time base.
        pump.siUnits()->setVolumeUnit(unitOf(prefix, unit, 1));
        return 0;
    });
}

// ---- Valve ------------------------------------------------------------------

long OXP_HasValve(dev_hdl handle) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE,
                    query<Orx::IPumpInterface>(&Orx::IPumpInterface::hasValve));
}

long OXP_GetValveHandle(dev_hdl handle, dev_hdl* valve) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        if (const long refused = checkPointers({valve}))
            return refused;
        // hasValve() is asked first so that valve() is called only on a pump that has one. A pump
        // without a valve is an expected answer: the handle becomes 0 and the code NO_SUCH_DEVICE,
        // with no text set here.
        if (!pump.hasValve()) {
            *valve = 0;
            return NO_SUCH_DEVICE;
        }
        *valve = handleOf(pump.valve());
        return 0;
    });
}

// ---- Syringe pumps ----------------------------------------------------------

long OXP_GetSyringeParam(dev_hdl handle, double* innerDiameter_mm,
                         double* maxPistonStroke_mm) noexcept
{
    return syringeCall(handle, ORX_CAPI_HERE, [&](Orx::ISyringePumpInterface& pump) -> long {
        if (const long refused = checkPointers({innerDiameter_mm, maxPistonStroke_mm}))
            return refused;
        // A copy of the syringe, so that diameter and stroke come from the same object even if
        // another thread sets a new syringe between the two reads.
        const Orx::CSyringe syringe = *pump.syringe();
        *innerDiameter_mm = syringe.innerDiameter_mm();
        *maxPistonStroke_mm = syringe.maximumPistonStroke_mm();
        return 0;
    });
}

long OXP_SetSyringeParam(dev_hdl handle, double innerDiameter_mm,
                         double maxPistonStroke_mm) noexcept
{
    return syringeCall(handle, ORX_CAPI_HERE, [&](Orx::ISyringePumpInterface& pump) -> long {
        // Diameter and stroke replace the old syringe as one object, so there is no way to change
        // one of them alone: a client that wants to keep the other must read it first with
        // OXP_GetSyringeParam.
        pump.setSyringe(Orx::CSyringe::fromInnerDiameter_mm(innerDiameter_mm, maxPistonStroke_mm));
        return 0;
    });
}

long OXP_GetFillLevel(dev_hdl handle, double* level) noexcept
{
    return syringeCall(handle, ORX_CAPI_HERE, [&](Orx::ISyringePumpInterface& pump) -> long {
        return readDouble(level, [&] { return pump.syringeFillLevel(); });
    });
}

long OXP_SetFillLevel(dev_hdl handle, double level, double flow) noexcept
{
    return syringeCall(handle, ORX_CAPI_HERE, [&](Orx::ISyringePumpInterface& pump) -> long {
        // The level is the fill level to reach, not an amount to add, and the flow goes with it.
        // OXP_GetFillLevel reads the level back.
        pump.setSyringeFillLevel(level, flow);
        return 0;
    });
}

long OXP_SyringePumpCalibrate(dev_hdl handle) noexcept
{
    return syringeCall(handle, ORX_CAPI_HERE, [](Orx::ISyringePumpInterface& pump) -> long {
        // A drive with an absolute encoder knows its position: its pump has
        // no reference run to make.
        auto* onDrive = dynamic_cast<Orx::CSyringePumpWithDrive*>(&pump);
        // The null test must come first: a syringe pump that is not a CSyringePumpWithDrive has no
        // drive to ask here and goes straight on to calibrate().
        if (onDrive != nullptr && hasAbsoluteEncoder(*onDrive->drive())) {
            // The refusal is returned and not thrown, so the frame has no exception to take a text
            // from; the text has to be set here.
            Orx::CApi::setLastError(kAbsoluteEncoderCalibration);
            return NOT_SUPPORTED_BY_DEVICE;
        }
        pump.calibrate(0.0);
        return 0;
    });
}

long OXP_IsCalibrationFinished(dev_hdl handle) noexcept
{
    // Uses pumpCall and not syringeCall, so a pump without a syringe gets the answer 1 and no
    // error. A client can therefore run the same wait loop after calibration for all its pumps.
    return pumpCall(handle, ORX_CAPI_HERE, [](Orx::IPumpInterface& pump) -> long {
        // A pump without syringe has nothing to calibrate.
        Orx::ISyringePumpInterface* syringe = Orx::PumpApi::syringeOf(pump);
        return syringe == nullptr ? 1 : flag(syringe->isCalibrationFinished());
    });
}

long OXP_IsPositionSensingInitialized(dev_hdl handle) noexcept
{
    return pumpCall(handle, ORX_CAPI_HERE, [](Orx::IPumpInterface& pump) -> long {
        // Again a pump without a syringe counts as ready and answers 1. Otherwise the answer is
        // whether the pump is referenced to its home position, which is a different question from
        // whether a calibration has ended.
        Orx::ISyringePumpInterface* syringe = Orx::PumpApi::syringeOf(pump);
        return syringe == nullptr ? 1 : flag(syringe->isReferencedToHome());
    });
}

// ---- Drive ------------------------------------------------------------------

long long OXP_GetPumpDriveHandle(dev_hdl handle) noexcept
{
    // Handles and results share the 64-bit result: a handle is positive.
    return driveCall(handle, ORX_CAPI_HERE,
                     [](Orx::IAxisInterface& drive) -> long { return handleOf(&drive); });
}

long OXP_GetDrivePosCnt(dev_hdl handle, int32_t* counter) noexcept
{
    // The counter goes through uint32_t, so higher bits are dropped and the rest is read as
    // signed: 5 stays 5, 4294967295 is stored as -1 and 4294967296 as 0.
    return driveCall(handle, ORX_CAPI_HERE, [&](Orx::IAxisInterface& drive) -> long {
        if (const long refused = checkPointers({counter}))
            return refused;
        // The low 32 bits, as the drive's own counter would wrap.
        *counter = static_cast<int32_t>(static_cast<uint32_t>(drive.readPositionCounter()));
        return 0;
    });
}

long OXP_RestoreDrivePosCnt(dev_hdl handle, int32_t counter) noexcept
{
    return driveCall(handle, ORX_CAPI_HERE, [&](Orx::IAxisInterface& drive) -> long {
        // Checked before the drive is touched: a refused call leaves the position counter as it
        // was. As in OXP_SyringePumpCalibrate, the text is set by hand because nothing is thrown.
        if (hasAbsoluteEncoder(drive)) {
            Orx::CApi::setLastError(kAbsoluteEncoderRestore);
            return NOT_SUPPORTED_BY_DEVICE;
        }
        // Takes the 32-bit value that OXP_GetDrivePosCnt gave. Only these bits come back, with
        // their sign, so a stored -1 is restored as -1.
        drive.restorePositionCounter(counter);
        return 0;
    });
}

// ---- Force monitoring -------------------------------------------------------

long OXP_HasForceMonitoring(dev_hdl handle) noexcept
{
    // Uses driveCall and not forceCall: a drive without force monitoring is a valid question here
    // and answers 0, while the bodies of forceCall need the force interface to exist.
    return driveCall(handle, ORX_CAPI_HERE, [](Orx::IAxisInterface& drive) -> long {
        return flag(Orx::PumpApi::forceMonitoringOf(drive) != nullptr);
    });
}

long OXP_EnableForceMonitoring(dev_hdl handle, int32_t enable) noexcept
{
    return forceCall(handle, ORX_CAPI_HERE, [&](Orx::IVantis4AxisInterface& force) -> long {
        // Any value but 0 switches monitoring on, negative ones included.
        force.enableForceMonitoring(enable != 0);
        return 0;
    });
}

long OXP_IsForceMonitoringEnabled(dev_hdl handle) noexcept
{
    return forceCall(
        handle, ORX_CAPI_HERE,
        query<Orx::IVantis4AxisInterface>(&Orx::IVantis4AxisInterface::isForceMonitoringEnabled));
}

long OXP_IsForceSafetyStopActive(dev_hdl handle) noexcept
{
    return forceCall(
        handle, ORX_CAPI_HERE,
        query<Orx::IVantis4AxisInterface>(&Orx::IVantis4AxisInterface::isForceSafetyStopActive));
}

long OXP_ClearForceSafetyStop(dev_hdl handle) noexcept
{
    return forceCall(
        handle, ORX_CAPI_HERE,
        action<Orx::IVantis4AxisInterface>(&Orx::IVantis4AxisInterface::clearForceSafetyStop));
}

long OXP_GetForceLimit(dev_hdl handle, double* limit) noexcept
{
    return forceCall(handle, ORX_CAPI_HERE, [&](Orx::IVantis4AxisInterface& force) -> long {
        return readDouble(limit, [&] { return force.forceLimit(); });
    });
}

long OXP_WriteForceLimit(dev_hdl handle, double limit) noexcept
{
    // The limit is passed on unchecked; a refusal must come from the drive as an exception.
    // OXP_GetMaxDeviceForce gives the device's maximum and OXP_GetForceUnit the unit to read force
    // values in.
    return forceCall(handle, ORX_CAPI_HERE, [&](Orx::IVantis4AxisInterface& force) -> long {
        force.writeForceLimit(limit);
        return 0;
    });
}

long OXP_GetMaxDeviceForce(dev_hdl handle, double* value) noexcept
{
    return forceCall(handle, ORX_CAPI_HERE, [&](Orx::IVantis4AxisInterface& force) -> long {
        return readDouble(value, [&] { return force.maxDeviceForce(); });
    });
}

long OXP_ReadForceSensor(dev_hdl handle, double* value) noexcept
{
    return forceCall(handle, ORX_CAPI_HERE, [&](Orx::IVantis4AxisInterface& force) -> long {
        return readDouble(value, [&] { return force.readForceSensor(); });
    });
}

long OXP_GetForceUnit(dev_hdl handle, int32_t* prefix, int32_t* unit) noexcept
{
    return forceCall(handle, ORX_CAPI_HERE, [&](Orx::IVantis4AxisInterface& force) -> long {
        if (const long refused = checkPointers({prefix, unit}))
            return refused;
        // Read once and split, like the other units. A force has no time base, so the denominator
        // is not handed out.
        const Orx::SiUnits::CUnit forceUnit = force.forceUnit();
        *prefix = static_cast<int32_t>(forceUnit.prefix());
        *unit = static_cast<int32_t>(forceUnit.numerator());
        return 0;
    });
}

// ---- Continuous-flow pumps --------------------------------------------------

long OXP_CreateDuofluxPump(dev_hdl firstSyringePump, dev_hdl secondSyringePump,
                           dev_hdl* pump) noexcept
{
    // The only call in this file that gives the frame FRAME_CONFIGURATION_CHANGE: it adds a pump
    // to the configuration, where the others work on pumps that are already there.
    return callFrame(
        ORX_CAPI_HERE,
        [&]() -> long {
            // Two handles are involved, so they are resolved by hand and not by a prologue such as
            // syringeCall, which handles one and would leave a text on refusal.
            Orx::IPumpInterface* firstPump = Orx::PumpApi::pumpOfHandle(firstSyringePump);
            Orx::IPumpInterface* secondPump = Orx::PumpApi::pumpOfHandle(secondSyringePump);
            // The null test protects the dereference. A handle that is no pump and a pump without
            // a syringe both end as null and get the same answer below.
            Orx::ISyringePumpInterface* first =
                firstPump ? Orx::PumpApi::syringeOf(*firstPump) : nullptr;
            Orx::ISyringePumpInterface* second =
                secondPump ? Orx::PumpApi::syringeOf(*secondPump) : nullptr;
            // Refused without a text: clients test for -22 here.
            if (first == nullptr || second == nullptr)
                return INVALID_ARGUMENT;
            // Checked after the two pump handles but before the pump is created. Otherwise a null
            // pointer would leave a new pump behind whose handle the client never received.
            if (const long refused = checkPointers({pump}))
                return refused;
            // The handle is made from the IPumpInterface pointer, not from the CDuofluxPump one: a
            // base part may lie at another address than the whole object, and the pump calls look
            // handles up as IPumpInterface.
            Orx::CDuofluxPump* created = Orx::PumpApi::createDuofluxPump(first, second);
            *pump = handleOf(static_cast<Orx::IPumpInterface*>(created));
            return 0;
        },
        Orx::CApi::FRAME_CONFIGURATION_CHANGE);
}

long OXP_ConfigureDuofluxValve(dev_hdl handle, uint32_t slot, uint32_t valveIndex,
                               dev_hdl valveHandle, int32_t aspiratingPosition,
                               int32_t dispensingPosition, int32_t closedPosition) noexcept
{
    return duofluxCall(handle, ORX_CAPI_HERE, [&](Orx::CDuofluxPump& pump) -> long {
        // All arguments are checked before the parameters are touched, so a refused call leaves
        // the pump's valve set-up as it was.
        Orx::IValve* valve = Orx::PumpApi::valveOfHandle(valveHandle);
        if (valve == nullptr)
            return Orx::CApi::rejectArgument(Orx::PumpApi::kNotValveHandle);
        // Both are unsigned, so the upper bound is enough to admit just 0 and 1. The test must
        // precede the cast to unsigned char below, where 256 would turn into 0. Unlike a bad valve
        // handle, this refusal sets no text.
        if (slot > 1 || valveIndex > 1)
            return INVALID_ARGUMENT;
        // -1 (no such position) and any negative value pass.
        const int32_t positions = valve->numberOfValvePositions();
        // Positions count from 0: a valve with 4 positions accepts 0 to 3 and refuses 4.
        if (aspiratingPosition >= positions || dispensingPosition >= positions
            || closedPosition >= positions)
            return INVALID_ARGUMENT;

        // The whole parameter set is copied, one valve entry is replaced and the set is written
        // back. This keeps the entries of the other slot and valve index, so valves can be
        // configured one call at a time.
        Orx::CDuofluxParam parameters = pump.duofluxParameters();
        Orx::stValveConfig config;
        config.setValve(valve, aspiratingPosition, dispensingPosition, closedPosition);
        parameters.setValveConfig(static_cast<unsigned char>(slot),
                                  static_cast<unsigned char>(valveIndex), config);
        pump.setDuofluxParameters(parameters);
        return 0;
    });
}

long OXP_InitializeDuoflux(dev_hdl handle) noexcept
{
    // Uses duofluxCall, so an ordinary pump handle does not get this far. Progress and outcome are
    // asked for separately, with OXP_IsDuofluxInitializing and OXP_IsDuofluxInitialized.
    return duofluxCall(handle, ORX_CAPI_HERE,
                       action<Orx::CDuofluxPump>(&Orx::CDuofluxPump::initialize));
}

long OXP_IsDuofluxInitialized(dev_hdl handle) noexcept
{
    return duofluxCall(handle, ORX_CAPI_HERE,
                       query<Orx::CDuofluxPump>(&Orx::CDuofluxPump::isInitialized));
}

long OXP_IsDuofluxInitializing(dev_hdl handle) noexcept
{
    return duofluxCall(handle, ORX_CAPI_HERE,
                       query<Orx::CDuofluxPump>(&Orx::CDuofluxPump::isInitializing));
}

long OXP_GetDuofluxSyringePump(dev_hdl handle, uint32_t slot, dev_hdl* syringePump) noexcept
{
    // The slot is looked at before the handle.
    if (slot > 1)
        return INVALID_ARGUMENT;
    return duofluxCall(handle, ORX_CAPI_HERE, [&](Orx::CDuofluxPump& pump) -> long {
        if (const long refused = checkPointers({syringePump}))
            return refused;
        // The cast to ePumpId relies on the slot check at the top, which leaves only 0 and 1. The
        // handle is again made from the IPumpInterface pointer, so it works in the other pump
        // calls.
        Orx::ISyringePumpInterface* syringe =
            pump.syringePump(static_cast<Orx::CDuofluxPump::ePumpId>(slot));
        *syringePump = handleOf(static_cast<Orx::IPumpInterface*>(syringe));
        return 0;
    });
}

// ---- Batch dosing -----------------------------------------------------------

long OXP_AddBatchEntry(dev_hdl handle, double volume, double flow, uint32_t startTime,
                       uint32_t repeatCount, uint32_t period_s) noexcept
{
    // Does not go through batchCall because the body needs the pump as well as its scheduler: the
    // dosage is created with a pointer to the pump.
    return pumpCall(handle, ORX_CAPI_HERE, [&](Orx::IPumpInterface& pump) -> long {
        const std::shared_ptr<Orx::CActionScheduler> scheduler =
            Orx::PumpApi::batchSchedulerOf(&pump);
        // Ownership moves inwards to outwards: the entry takes the dosage and the scheduler takes
        // the entry. The pump goes in as a plain pointer and is not owned by the dosage, so it has
        // to outlive the entry.
        scheduler->addEntry(std::make_unique<Orx::CActionSchedulerEntry>(
            std::make_unique<Orx::CTimeTriggeredDosage>(&pump, volume, flow),
            dateTimeOf(startTime), repeatCount, periodOf(period_s), true));
        return 0;
    });
}

long OXP_GetBatchEntry(dev_hdl handle, uint32_t startTime, long long* entry) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    return batchCall(handle, here, [&](Orx::CActionScheduler& scheduler) -> long {
        if (const long refused = checkPointers({entry}))
            return refused;
        // The start time is the search key. The result is stored on both paths, so a miss
        // overwrites the caller's old entry handle; it is also logged, without changing the
        // last-error string.
        Orx::CActionSchedulerEntry* found = scheduler.findEntry(dateTimeOf(startTime));
        *entry = handleOf(found);
        return found != nullptr ? 0 : noDosageTask(here, startTime);
    });
}

long OXP_GetBatchEntryAtIndex(dev_hdl handle, uint32_t index, long long* entry) noexcept
{
    return batchCall(handle, ORX_CAPI_HERE, [&](Orx::CActionScheduler& scheduler) -> long {
        if (const long refused = checkPointers({entry}))
            return refused;
        // The position in the list is only as lasting as the list itself: adding or removing
        // entries can change what an index refers to.
        Orx::CActionSchedulerEntry* found = scheduler.entryAt(index);
        *entry = handleOf(found);
        if (found == nullptr) {
            // Unlike the search by start time, this miss sets the last-error string. In a list of
            // three, index 3 gives "Invalid batch entry index 3 (list size: 3)".
            Orx::CApi::setLastError("Invalid batch entry index " + std::to_string(index)
                                    + " (list size: " + std::to_string(scheduler.size()) + ")");
            return PARAMETER_RANGE;
        }
        return 0;
    });
}

long OXP_GetBatchEntryParam(long long entry, double* volume, double* flow, uint32_t* startTime,
                            uint32_t* repeatCount, uint32_t* period_s) noexcept
{
    // The entry handle stands alone, with no pump handle beside it, so no prologue can check it.
    // Its validity is settled by readBatchEntry further down.
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        if (const long refused = checkPointers({volume, flow, startTime, repeatCount, period_s}))
            return refused;
        // The handle is turned back into an address, which may belong to an entry already
        // destroyed. It must not be dereferenced here; only the entry that readBatchEntry passes
        // to the lambda is read.
        const auto* wanted =
            static_cast<const Orx::CActionSchedulerEntry*>(Orx::CApi::addressOfHandle(entry));
        // Read while the entry cannot leave its list, and stored only then.
        double foundVolume = 0.0;
        double foundFlow = 0.0;
        uint32_t foundStart = 0;
        uint32_t foundRepeats = 0;
        uint32_t foundPeriod = 0;
        // Gives false when the entry is in no list; the lambda's values are then not used and the
        // outputs stay untouched.
        const bool live = Orx::PumpApi::readBatchEntry(
            wanted, [&](const Orx::CActionSchedulerEntry& listed) {
                // The cast to a reference throws std::bad_cast if the action is of another type.
                // Entries made by OXP_AddBatchEntry carry a CTimeTriggeredDosage.
                const auto& dosage = dynamic_cast<const Orx::CTimeTriggeredDosage&>(*listed.action());
                foundVolume = dosage.volume();
                foundFlow = dosage.flow();
                foundRepeats = listed.repeatCount();
                // The reverse of dateTimeOf: a start time given as 4000000000 comes back as
                // 4000000000.
                foundStart = static_cast<uint32_t>(listed.startTime().c_time());
                // The reverse of periodOf: 90 s is held as 90000 ms and divided back to 90. A
                // fraction of a second would be cut off.
                foundPeriod = static_cast<uint32_t>(listed.period().getMsecs() / 1000u);
            });
        if (!live)
            return Orx::CApi::rejectArgument(kNotBatchEntryHandle);
        *volume = foundVolume;
        *flow = foundFlow;
        *repeatCount = foundRepeats;
        *startTime = foundStart;
        *period_s = foundPeriod;
        return 0;
    });
}

long OXP_GetBatchListSize(dev_hdl handle) noexcept
{
    return batchCall(handle, ORX_CAPI_HERE, [](Orx::CActionScheduler& scheduler) -> long {
        return static_cast<long>(scheduler.size());
    });
}

long OXP_RemoveBatchEntry(dev_hdl handle, uint32_t startTime) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    // Works by start time like OXP_GetBatchEntry and reports a miss the same way: NO_SUCH_ENTRY,
    // an error record and an unchanged last-error string. A handle to the removed entry is refused
    // by OXP_GetBatchEntryParam afterwards.
    return batchCall(handle, here, [&](Orx::CActionScheduler& scheduler) -> long {
        // Found and taken out in one step, then destroyed here.
        if (!scheduler.removeEntry(dateTimeOf(startTime)))
            return noDosageTask(here, startTime);
        return 0;
    });
}

long OXP_ClearBatchList(dev_hdl handle) noexcept
{
    // Empties the list in one call, so entry handles obtained earlier are no longer accepted. An
    // empty list is no error here, unlike removing a start time that is not found.
    return batchCall(handle, ORX_CAPI_HERE,
                     action<Orx::CActionScheduler>(&Orx::CActionScheduler::clear));
}

long OXP_StartBatchProcessing(dev_hdl handle) noexcept
{
    return batchCall(handle, ORX_CAPI_HERE,
                     action<Orx::CActionScheduler>(&Orx::CActionScheduler::start));
}

long OXP_StopBatchProcessing(dev_hdl handle) noexcept
{
    return batchCall(handle, ORX_CAPI_HERE,
                     action<Orx::CActionScheduler>(&Orx::CActionScheduler::stop));
}

long OXP_IsBatchRunning(dev_hdl handle) noexcept
{
    return batchCall(handle, ORX_CAPI_HERE,
                     query<Orx::CActionScheduler>(&Orx::CActionScheduler::isRunning));
}

long OXP_GetNextDosageTime(dev_hdl handle) noexcept
{
    // Times and error codes share one result, so the sign has to stay free for errors. Where long
    // has 64 bits, 2147483648 arrives as that positive number; taken as a signed 32-bit value it
    // would read as -2147483648.
    return batchCall(handle, ORX_CAPI_HERE, [](Orx::CActionScheduler& scheduler) -> long {
        // The 32-bit time value as an unsigned number: a time from 2038 on
        // stays positive and never reads like an error.
        return static_cast<long>(
            static_cast<uint32_t>(scheduler.nextActionExcecutionTime().c_time()));
    });
}
