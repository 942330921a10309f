// CDriveDevice: construction, operation modes, actual values, inputs and
// outputs, default PDOs and the handling of status-word changes. The device
// state machine is in DriveDeviceState.cpp.
#include "parlo/profiles/ds402/DriveDevice.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/DeviceEvent.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "parlo/profiles/ds402/DriveDevice_p.h"
#include "parlo/profiles/ds402/DriveObjects_p.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "parlo/profiles/ds402/HomingMode.h"
#include "parlo/profiles/ds402/ProfilePositionMode.h"
#include "parlo/profiles/ds402/ProfileVelocityMode.h"
#include "parlo/profiles/ds402/SupportedDriveModes.h"
#include "parlo/profiles/ds402/VelocityMode.h"
#include "zub/ErrorCodes.h"

#include <vector>

namespace Zub {
namespace DS402 {

namespace {
constexpr unsigned short OBJ_CONTROL_WORD = 0x6040;
constexpr unsigned short OBJ_STATUS_WORD = 0x6041;
constexpr unsigned short OBJ_MODES_OF_OPERATION = 0x6060;
constexpr unsigned short OBJ_POSITION_ACTUAL_VALUE = 0x6064;
constexpr unsigned short OBJ_CURRENT_ACTUAL_VALUE = 0x6078;
constexpr unsigned short OBJ_SOFTWARE_POSITION_LIMIT = 0x607D;
constexpr unsigned short OBJ_FOLLOWING_ERROR_ACTUAL_VALUE = 0x60F4;
constexpr unsigned short OBJ_DIGITAL_INPUTS = 0x60FD;
constexpr unsigned short OBJ_DIGITAL_OUTPUTS = 0x60FE;
constexpr unsigned char SUB_OUTPUTS_PHYSICAL = 1;
constexpr unsigned char SUB_OUTPUTS_MASK = 2;
constexpr unsigned short OBJ_SUPPORTED_DRIVE_MODES = 0x6502;
// Ids 0 to 10.
constexpr unsigned int ALL_DEVICE_EVENTS = 0x7FF;
// 10 ms between two status-word transmissions.
constexpr unsigned short STATUS_PDO_INHIBIT_TIME_100US = 100;
constexpr unsigned char HIGHEST_BIT_NUMBER = 31;
// The order in which supported modes are set up.
constexpr signed char SETUP_ORDER[] = {COperationMode::MODE_PROFILE_POSITION,
                                       COperationMode::MODE_PROFILE_VELOCITY, COperationMode::MODE_HOMING,
                                       COperationMode::MODE_VELOCITY};
} // namespace

CDriveDevicePrivate::CDriveDevicePrivate() = default;
CDriveDevicePrivate::~CDriveDevicePrivate() = default;

CDriveDevice::CDriveDevice(CRemoteDevice* node)
    : CDriveDevice(std::make_unique<CDriveDevicePrivate>(), node, 0)
{
}

CDriveDevice::CDriveDevice(CRemoteDevice* node, unsigned char logicalDeviceIndex)
    : CDriveDevice(std::make_unique<CDriveDevicePrivate>(), node, logicalDeviceIndex)
{
}

CDriveDevice::CDriveDevice(std::unique_ptr<CDriveDevicePrivate> priv, CRemoteDevice* node,
                           unsigned char logicalDeviceIndex)
    : CLogicalDevice(node, logicalDeviceIndex)
    , d(std::move(priv))
{
    // operationMode hands this object out for ids without an entry in the map, so it has to exist
    // before the first lookup.
    d->defaultMode.reset(new COperationMode(this, COperationMode::MODE_DEFAULT));
    setEventFlags(CHasFlags<unsigned int>(ALL_DEVICE_EVENTS));
}

CDriveDevice::~CDriveDevice()
{
    // No status-word change may reach a mode object while the modes go.
    removeListenersFromBus();
    // Lookups take the same mutex and so wait until the map is empty. It is not recursive: a
    // mode's destructor must not look up modes through the device.
    std::lock_guard<std::mutex> lock(d->modesMutex);
    d->modes.clear();
}

unsigned int CDriveDevice::stateCommandDelayMs() const
{
    return d->stateCommandDelayMs;
}

int CDriveDevice::initCommParam()
{
    CLogicalDevice::initCommParam();
    return setupOperationModes();
}

const char* CDriveDevice::getEmcyErrMsg(int code) const
{
    return EmcyErrCode::toString(code);
}

int CDriveDevice::readStatusWord(CStatusWord& statusWord, eTransferMode mode)
{
    unsigned short value = 0;
    const int result = readProcData(&value, 2, OBJ_STATUS_WORD, 0, ENDIAN_CANOPEN, mode);
    // The caller's status word is replaced only by a successful read; after a failure it still has
    // its former value.
    if (result == 0)
        statusWord = CStatusWord(value);
    return result;
}

int CDriveDevice::writeCtrlWord(CControlWord controlWord, eTimeOfTransmission time)
{
    const unsigned short value = controlWord.data();
    return writeProcData(&value, 2, OBJ_CONTROL_WORD, 0, time, ENDIAN_CANOPEN);
}

// Operation modes

COperationMode* CDriveDevice::createOperationMode(signed char modeId)
{
    switch (modeId) {
    case COperationMode::MODE_PROFILE_POSITION:
        return new CProfilePositionMode(this);
    case COperationMode::MODE_VELOCITY:
        return new CVelocityMode(this);
    case COperationMode::MODE_PROFILE_VELOCITY:
        return new CProfileVelocityMode(this);
    case COperationMode::MODE_HOMING:
        return new CHomingMode(this);
    default:
        // addOperationMode turns this null into -ZUB_ERR_EINVAL.
        return nullptr;
    }
}

int CDriveDevice::addOperationMode(signed char modeId)
{
    // Saves building an object for an id that is already taken. The mutex is free again after this
    // test, so the overload below repeats it under its own lock.
    if (isOperationModeSupported(modeId))
        return -ZUB_ERR_FILE_EXISTS;
    return addOperationMode(std::unique_ptr<COperationMode>(createOperationMode(modeId)));
}

// Takes ownership in every case: a mode that is refused is destroyed with the parameter.
int CDriveDevice::addOperationMode(std::unique_ptr<COperationMode> mode)
{
    if (!PARLO_CHECK(mode != nullptr, "pOperationMode"))
        return -ZUB_ERR_EINVAL;
    std::lock_guard<std::mutex> lock(d->modesMutex);
    // The key comes from the object itself, so a mode is always filed under the id it reports.
    const signed char modeId = mode->typeId();
    if (d->modes.count(modeId) != 0)
        return -ZUB_ERR_FILE_EXISTS;
    d->modes[modeId] = std::move(mode);
    return 0;
}

int CDriveDevice::setupOperationModes()
{
    unsigned int supported = 0;
    int result = readSupportedDriveModes(supported);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    const CSupportedDriveModes modes(supported);
    for (signed char modeId : SETUP_ORDER)
        if (modes.isModeSupported(modeId))
            // A mode a vendor drive made at construction keeps its object.
            addOperationMode(modeId);

    // The pointers are copied out so that init runs without the mutex; a mode that looks up
    // another one from init would otherwise deadlock. They stay valid because modes are taken out
    // of the map only in the destructor.
    std::vector<COperationMode*> ascending;
    {
        std::lock_guard<std::mutex> lock(d->modesMutex);
        for (const auto& entry : d->modes)
            ascending.push_back(entry.second.get());
    }
    // Covers all modes in the map, including those added before set-up that the drive does not
    // list as supported. The first failure ends the loop and leaves the remaining modes
    // uninitialised.
    for (COperationMode* mode : ascending) {
        result = mode->init();
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    return 0;
}

COperationMode* CDriveDevice::operationMode(signed char modeId) const
{
    std::lock_guard<std::mutex> lock(d->modesMutex);
    const auto found = d->modes.find(modeId);
    // An unknown id yields the default mode, not null, so callers can use the result directly. To
    // find out whether a mode exists, ask isOperationModeSupported.
    return found != d->modes.end() ? found->second.get() : d->defaultMode.get();
}

bool CDriveDevice::isOperationModeSupported(signed char modeId) const
{
    std::lock_guard<std::mutex> lock(d->modesMutex);
    return d->modes.count(modeId) != 0;
}

// Asks for the mode on each call and keeps no copy, so two calls in a row can return different
// objects when the drive changes mode in between.
COperationMode* CDriveDevice::actualOperationMode()
{
    signed char modeId = COperationMode::MODE_PROFILE_POSITION;
    const int result = readOperationMode(modeId);
    if (result != 0) {
        // An unknown mode must not pass for profile position.
        PARLO_REPORT_ERROR("Return code ", result);
        return d->defaultMode.get();
    }
    return operationMode(modeId);
}

CProfilePositionMode* CDriveDevice::profilePositionMode() const
{
    // For an unsupported mode operationMode returns the default object, which is a plain
    // COperationMode. The cast then fails, so this getter and the three below return null where
    // operationMode would not.
    return dynamic_cast<CProfilePositionMode*>(operationMode(COperationMode::MODE_PROFILE_POSITION));
}

CVelocityMode* CDriveDevice::velocityMode() const
{
    return dynamic_cast<CVelocityMode*>(operationMode(COperationMode::MODE_VELOCITY));
}

CProfileVelocityMode* CDriveDevice::profileVelocityMode() const
{
    return dynamic_cast<CProfileVelocityMode*>(operationMode(COperationMode::MODE_PROFILE_VELOCITY));
}

CHomingMode* CDriveDevice::homingMode() const
{
    return dynamic_cast<CHomingMode*>(operationMode(COperationMode::MODE_HOMING));
}

int CDriveDevice::readOperationMode(signed char& modeId)
{
    // Reads the display object, which tells the mode the drive is in, and not 6060h, which holds
    // the mode last requested.
    return readProcData(&modeId, 1, DriveObjects::OBJ_MODES_OF_OPERATION_DISPLAY, 0, ENDIAN_CANOPEN,
                        TRANSFER_MODE_PROCESS_IMAGE);
}

int CDriveDevice::writeOperationMode(signed char modeId, eTimeOfTransmission time)
{
    // Success means that the request was written, not that the drive has switched;
    // readOperationMode shows when it has.
    return writeProcData(&modeId, 1, OBJ_MODES_OF_OPERATION, 0, time, ENDIAN_CANOPEN);
}

int CDriveDevice::readSupportedDriveModes(unsigned int& modes)
{
    return readObjDicEntry(&modes, 4, OBJ_SUPPORTED_DRIVE_MODES, 0, ENDIAN_CANOPEN);
}

// Actual values, inputs and outputs

int CDriveDevice::readActualPosition(int& position)
{
    return readProcData(&position, 4, OBJ_POSITION_ACTUAL_VALUE, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CDriveDevice::readActualVelocity(int& velocity)
{
    // The mode object decides how velocity is read. When the mode cannot be read, the default mode
    // answers.
    return actualOperationMode()->readActualVelocity(velocity);
}

int CDriveDevice::readActualCurrent(short& current)
{
    return readProcData(&current, 2, OBJ_CURRENT_ACTUAL_VALUE, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CDriveDevice::readActualFollowingError(int& followingError)
{
    return readProcData(&followingError, 4, OBJ_FOLLOWING_ERROR_ACTUAL_VALUE, 0, ENDIAN_CANOPEN,
                        TRANSFER_MODE_PROCESS_IMAGE);
}

int CDriveDevice::readInputs(unsigned int& inputs)
{
    return readProcData(&inputs, 4, OBJ_DIGITAL_INPUTS, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CDriveDevice::readInput(unsigned char bitNumber, bool& on)
{
    // Shifting a 32-bit value by 32 or more is undefined, so the range is checked first. A refused
    // call leaves the output parameter untouched.
    if (bitNumber > HIGHEST_BIT_NUMBER)
        return -ZUB_ERR_EINVAL;
    unsigned int inputs = 0;
    const int result = readInputs(inputs);
    // Assigned even when the read failed, so the flag means something only together with a result
    // of 0. Bit 16 tests 00010000h.
    on = (inputs & (1u << bitNumber)) != 0;
    return result;
}

int CDriveDevice::writeOutputs(unsigned int values, unsigned int mask)
{
    // The mask is written first and held back, so it is already in place when the write of the
    // values triggers transmission. If it fails, the values are not written.
    int result = writeProcData(&mask, 4, OBJ_DIGITAL_OUTPUTS, SUB_OUTPUTS_MASK, TRANSMIT_LATER, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return writeProcData(&values, 4, OBJ_DIGITAL_OUTPUTS, SUB_OUTPUTS_PHYSICAL, TRANSMIT_IMMEDIATELY,
                         ENDIAN_CANOPEN);
}

int CDriveDevice::writeOutput(unsigned char bitNumber, bool on)
{
    if (bitNumber > HIGHEST_BIT_NUMBER)
        return -ZUB_ERR_EINVAL;
    const unsigned int bit = 1u << bitNumber;
    // The mask names only the one output, so the others are not addressed: bit 3 gives mask 8h
    // with value 8h for on and 0 for off.
    return writeOutputs(on ? bit : 0u, bit);
}

int CDriveDevice::readSoftwarePositionLimit(eSoftwarePositionLimit limit, int* value)
{
    if (value == nullptr)
        return -ZUB_ERR_EINVAL;
    // The enumerator is used directly as the sub-index of 607Dh, so its values must match the
    // object's layout.
    return readObjDicEntry(value, 4, OBJ_SOFTWARE_POSITION_LIMIT, static_cast<unsigned char>(limit),
                           ENDIAN_CANOPEN);
}

int CDriveDevice::writeSoftwarePositionLimit(eSoftwarePositionLimit limit, int value)
{
    return writeObjDicEntry(&value, 4, OBJ_SOFTWARE_POSITION_LIMIT, static_cast<unsigned char>(limit),
                            ENDIAN_CANOPEN);
}

// PDOs and process data

int CDriveDevice::setupPDOs()
{
    // Defaults are created only while there are no receive PDOs, so a drive that has set up its
    // own keeps them: one transmit PDO with the status word and one receive PDO with the control
    // word.
    if (pdoList(RX_PDO)->isEmpty()) {
        CRemoteTxPDO* txPdo = createRemoteTxPDO(0);
        if (PARLO_CHECK(txPdo != nullptr, "pRemoteTxPDO")) {
            // The time counts in units of 100 microseconds, so 100 units are 10 ms. It keeps a
            // rapidly changing status word from flooding the bus.
            txPdo->setInhibitTime(STATUS_PDO_INHIBIT_TIME_100US);
            // The index is converted for this logical device; handleProcDataChange converts it
            // back before comparing.
            const int result = txPdo->mapProcessData(2, logicalDeviceObjDictIdx(OBJ_STATUS_WORD), 0);
            if (result < 0)
                return PARLO_REPORT_ERROR("Return code ", result);
        }
        CRemoteRxPDO* rxPdo = createRemoteRxPDO(0);
        if (PARLO_CHECK(rxPdo != nullptr, "pRemoteRxPDO")) {
            const int result = rxPdo->mapProcessData(2, logicalDeviceObjDictIdx(OBJ_CONTROL_WORD), 0);
            if (result < 0)
                return PARLO_REPORT_ERROR("Return code ", result);
        }
    }
    // Called last, so that the base class finds the default PDOs already created.
    return CLogicalDevice::setupPDOs();
}

void CDriveDevice::handleProcDataChange(unsigned short index, unsigned char)
{
    // With the logical device's offset removed, one set of cases serves every logical device
    // index.
    switch (baseObjdDicIndex(index)) {
    case OBJ_STATUS_WORD:
        handleStatuswordChange();
        break;
    case OBJ_POSITION_ACTUAL_VALUE:
        emitDeviceEvent(EVENT_ACTUAL_POSITION_CHANGED);
        break;
    case OBJ_DIGITAL_INPUTS:
        emitDeviceEvent(EVENT_INPUT_CHANGED);
        break;
    default:
        break;
    }
}

void CDriveDevice::handleStatuswordChange()
{
    CStatusWord statusWord;
    const int result = readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE);
    // Returning here leaves lastStatusWord alone, so a change that could not be read now is still
    // seen as a change at the next successful read.
    if (result != 0) {
        PARLO_REPORT_ERROR("Return code ", result);
        return;
    }
    // Events follow edges, not levels: a status word equal to the last one emits nothing below.
    const unsigned short changed = statusWord.changedBits(CStatusWord(d->lastStatusWord));
    const auto hasChanged = [changed](unsigned short bit) { return (changed & bit) != 0; };

    // Bit 10 going from 0 to 1, as from 0237h to 0637h, reports the target as reached; the way
    // back reports a started move. A newly set internal limit also counts as the end of a move,
    // but only when bit 10 did not change in the same word, so one update never gives both events.
    if (hasChanged(CStatusWord::BIT_TARGET_REACHED))
        emitDeviceEvent(statusWord.isBitmaskSet(CStatusWord::BIT_TARGET_REACHED) ? EVENT_TARGET_REACHED
                                                                                  : EVENT_MOVE_STARTED);
    else if (hasChanged(CStatusWord::BIT_INTERNAL_LIMIT) && statusWord.isBitmaskSet(CStatusWord::BIT_INTERNAL_LIMIT))
        emitDeviceEvent(EVENT_TARGET_REACHED);
    if (hasChanged(CStatusWord::BIT_FAULT))
        emitDeviceEvent(statusWord.isFaultBitSet() ? EVENT_FAULT : EVENT_FAULT_RESET);
    // The bit's edge triggers the event, while the decoded state chooses between enabled and
    // disabled.
    if (hasChanged(CStatusWord::BIT_OPERATION_ENABLED))
        emitDeviceEvent(statusWord.isOperationEnabled() ? EVENT_ENABLED : EVENT_DISABLED);
    // The quick-stop bit is active low in CiA 402, so the event belongs to its falling edge; the
    // rising edge is silent.
    if (hasChanged(CStatusWord::BIT_QUICK_STOP) && statusWord.isBitmaskCleared(CStatusWord::BIT_QUICK_STOP))
        emitDeviceEvent(EVENT_QUICK_STOP_ACTIVE);

    // The mode is asked for again for the call: the drive may have left the
    // one looked at first.
    if (actualOperationMode() != nullptr)
        actualOperationMode()->handleStatuswordChange(statusWord, changed);
    // Stored after the events and the mode's handler, so code called from them still finds the
    // previous word here.
    d->lastStatusWord = statusWord.data();
}

} // namespace DS402
} // namespace Zub
