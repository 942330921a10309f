#include "parlo/profiles/ds434/SyringePumpDeviceV0.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/DeviceEvent.h"
#include "parlo/profiles/ds434/FSAState.h"
#include "parlo/profiles/ds434/OperationCommand.h"
#include "parlo/profiles/ds434/SyringePumpDeviceBase_p.h"
#include "zub/ErrorCodes.h"

#include <atomic>

namespace Zub {
namespace DS434Pump {

namespace {
constexpr unsigned short OBJ_V0_FSA_STATUS = 0x6002;
constexpr unsigned short OBJ_V0_PUMP_STATUS = 0x2082;
constexpr unsigned char SUB_V0_PUMP_STATUS = 0;
constexpr short PUMPING_BIT = 0;
// The status is one byte: a pumping bit beyond it could never be seen.
constexpr short HIGHEST_PUMPING_BIT = 7;

constexpr unsigned char maskOf(short bit)
{
    return static_cast<unsigned char>(1u << bit);
}
} // namespace

class CSyringePumpDeviceV0Private : public CSyringePumpDeviceBasePrivate
{
public:
    CSyringePumpDeviceV0Private()
        : CSyringePumpDeviceBasePrivate(SUB_V0_PUMP_STATUS, maskOf(PUMPING_BIT))
    {
    }

    // The end of an initialisation run: success unless the FSA is in Error.
    void updateInitializationState(bool pumping)
    {
        if (initializationState != CSyringePumpDeviceV0::INITIALIZING || pumping)
            return;
        unsigned char fsaStatus = 0;
        // A failed read counts as state 0.
        if (device->readProcData(&fsaStatus, 1, OBJ_V0_FSA_STATUS, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE) != 0)
            fsaStatus = 0;
        initializationState = DS434::CStatusWord(fsaStatus).FSAState() == DS434::FSA_STATE_ERROR
            ? CSyringePumpDeviceV0::NOT_INITIALIZED
            : CSyringePumpDeviceV0::INITIALIZED;
    }

    // Pump status change: event 3 or 2 when the pumping bit changed, and
    // the end of an initialisation run.
    void handlePumpStatusChange()
    {
        CStatusWord status;
        const int result = readPumpStatus(status);
        if (result != 0) {
            PARLO_REPORT_ERROR("Return code ", result);
            return;
        }
        if (status.hasAnyBitChanged(dosingMask, lastPumpStatus)) {
            const bool pumping = status.allBitsAreSet(dosingMask);
            // Decided before the event goes out: a listener told that the
            // run ended asks how it ended.
            updateInitializationState(pumping);
            device->emitDeviceEvent(pumping ? EVENT_MOVE_STARTED : EVENT_TARGET_REACHED);
        }
        lastPumpStatus = status;
    }

    const short pumpingBit = PUMPING_BIT;
    // Written by initPump under the device-access lock and on "CAN Event",
    // read by callers of any thread.
    std::atomic<int> initializationState{CSyringePumpDeviceV0::NOT_INITIALIZED};
};

CSyringePumpDeviceV0::CSyringePumpDeviceV0(CRemoteDevice* node)
    : CSyringePumpDeviceBase(std::make_unique<CSyringePumpDeviceV0Private>(), node)
{
}

CSyringePumpDeviceV0::~CSyringePumpDeviceV0() = default;

CSyringePumpDeviceV0Private* CSyringePumpDeviceV0::d_func()
{
    return static_cast<CSyringePumpDeviceV0Private*>(CSyringePumpDeviceBase::d_func());
}

const CSyringePumpDeviceV0Private* CSyringePumpDeviceV0::d_func() const
{
    return static_cast<const CSyringePumpDeviceV0Private*>(CSyringePumpDeviceBase::d_func());
}

void CSyringePumpDeviceV0::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    if (index == OBJ_V0_PUMP_STATUS)
        d_func()->handlePumpStatusChange();
    else
        CSyringePumpDeviceBase::handleProcDataChange(index, subIndex);
}

int CSyringePumpDeviceV0::doseWithBit(int volume, int flow, unsigned char command, short pumpingBit)
{
    if (pumpingBit < 0 || pumpingBit > HIGHEST_PUMPING_BIT)
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_PARAM_RANGE);
    return dose(volume, flow, command, maskOf(pumpingBit));
}

int CSyringePumpDeviceV0::doseAbsolute(int volume, int flow, short pumpingBit)
{
    return doseWithBit(volume, flow, DS434::OPCMD_DOSE_ABSOLUTE, pumpingBit);
}

int CSyringePumpDeviceV0::doseRelative(int volume, int flow, short pumpingBit)
{
    return doseWithBit(volume, flow, DS434::OPCMD_DOSE_RELATIVE, pumpingBit);
}

int CSyringePumpDeviceV0::initPump()
{
    CLogicalDeviceAccessGuard guard(this);
    const int result = issueOperationCommand(DS434::OPCMD_INIT_PUMP);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    d_func()->initializationState = INITIALIZING;
    return result;
}

int CSyringePumpDeviceV0::readPumpingState(bool& pumping)
{
    CStatusWord status;
    const int result = d_func()->readPumpStatus(status);
    pumping = result == 0 && status.allBitsAreSet(d_func()->dosingMask);
    return result;
}

bool CSyringePumpDeviceV0::isPumpInitialized() const
{
    return d_func()->initializationState == INITIALIZED;
}

CSyringePumpDeviceV0::eInitializationState CSyringePumpDeviceV0::initializationState() const
{
    return static_cast<eInitializationState>(d_func()->initializationState.load());
}

} // namespace DS434Pump
} // namespace Zub
