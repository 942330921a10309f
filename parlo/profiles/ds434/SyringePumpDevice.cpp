/*
 * Adds to the shared pump base what belongs to this pump alone: its status bits, its I/O interface
 * and its dose and initialisation commands. Changed process data arrives in handleProcDataChange,
 * which hands inputs to the I/O interface, compares the pump status with the previous one to emit
 * events, and leaves the rest to the base. Doses go through the base, which sends them and waits
 * for the dosing bit.
 */
#include "parlo/profiles/ds434/SyringePumpDevice.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/DeviceEvent.h"
#include "parlo/profiles/ds434/OperationCommand.h"
#include "parlo/profiles/ds434/SyringePumpDevice_p.h"

namespace Zub {
namespace DS434Pump {

namespace {
constexpr unsigned short OBJ_DEVICE_DIGITAL_INPUTS = 0x2044;
constexpr unsigned short OBJ_DEVICE_ANALOG_INPUTS = 0x2046;
constexpr unsigned short OBJ_DEVICE_PUMP_STATUS = 0x2082;
constexpr unsigned char SUB_DEVICE_PUMP_STATUS = 1;
} // namespace

// The base's flow-change and stop waits test the same DOSING bit that the doses below pass in
// themselves.
CSyringePumpDevicePrivate::CSyringePumpDevicePrivate()
    : CSyringePumpDeviceBasePrivate(SUB_DEVICE_PUMP_STATUS, CStatusWord::DOSING)
{
}

CSyringePumpDevicePrivate::~CSyringePumpDevicePrivate() = default;

void CSyringePumpDevicePrivate::handlePumpStatusChange()
{
    CStatusWord status;
    const int result = readPumpStatus(status);
    if (result != 0) {
        PARLO_REPORT_ERROR("Return code ", result);
        return;
    }
    // Only differing bits count: going from 0x01 to 0x03 reports a started move, and back to 0x01
    // a reached target.
    if (status.hasAnyBitChanged(CStatusWord::CALIBRATED, lastPumpStatus))
        device->emitDeviceEvent(EVENT_HOMING_ATTAINED);
    if (status.hasAnyBitChanged(CStatusWord::DOSING, lastPumpStatus))
        device->emitDeviceEvent(status.isDosing() ? EVENT_MOVE_STARTED : EVENT_TARGET_REACHED);
    // Reached only after a successful read, so a change missed by a failed read still shows at the
    // next one.
    lastPumpStatus = status;
}

CSyringePumpDevice::CSyringePumpDevice(CRemoteDevice* node)
    : CSyringePumpDeviceBase(std::make_unique<CSyringePumpDevicePrivate>(), node)
{
    d_func()->io = std::make_unique<CIoInterface>(this);
}

CSyringePumpDevice::~CSyringePumpDevice() = default;

CSyringePumpDevicePrivate* CSyringePumpDevice::d_func()
{
    // The cast holds because the constructor hands the base exactly this private type.
    return static_cast<CSyringePumpDevicePrivate*>(CSyringePumpDeviceBase::d_func());
}

const CSyringePumpDevicePrivate* CSyringePumpDevice::d_func() const
{
    return static_cast<const CSyringePumpDevicePrivate*>(CSyringePumpDeviceBase::d_func());
}

CIoInterface* CSyringePumpDevice::ioInterface() const
{
    return d_func()->io.get();
}

void CSyringePumpDevice::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    switch (index) {
    case OBJ_DEVICE_DIGITAL_INPUTS:
        ioInterface()->handleDigitalInputChange(index, subIndex);
        break;
    case OBJ_DEVICE_ANALOG_INPUTS:
        ioInterface()->handleAnalogInputChange(index, subIndex);
        break;
    case OBJ_DEVICE_PUMP_STATUS:
        d_func()->handlePumpStatusChange();
        break;
    default:
        // Without this call the FSA and accumulated-volume events of the base would be lost.
        CSyringePumpDeviceBase::handleProcDataChange(index, subIndex);
        break;
    }
}

int CSyringePumpDevice::doseAbsolute(int volume, int flow)
{
    return dose(volume, flow, DS434::OPCMD_DOSE_ABSOLUTE, CStatusWord::DOSING);
}

int CSyringePumpDevice::doseRelative(int volume, int flow)
{
    return dose(volume, flow, DS434::OPCMD_DOSE_RELATIVE, CStatusWord::DOSING);
}

int CSyringePumpDevice::initPump()
{
    // Returns once the command is written and does not wait for the run to finish.
    return issueOperationCommand(DS434::OPCMD_INIT_PUMP);
}

} // namespace DS434Pump
} // namespace Zub
