// The master side of one CiA 402 drive, a logical device of its node: runs
// the drive's device state machine through the control word (6040h) read
// back from the status word (6041h), keeps one operation-mode object per
// mode the drive supports (6502h), reads actual values, digital inputs and
// writes outputs, and turns status-word changes that arrive as process data
// into device events. Base of the vendor drives.
//
// The state, value and I/O operations take no lock of their own; callers
// that need a sequence hold CLogicalDeviceAccessGuard. Status-word changes
// are handled on "CAN Event", the only thread that keeps the last status word.
#pragma once

#include "parlo/device/LogicalDevice.h"
#include "parlo/profiles/ds402/ControlWord.h"
#include "parlo/profiles/ds402/StatusWord.h"

#include <memory>

namespace Zub {
namespace DS402 {

class CDriveDevicePrivate;
class CHomingMode;
class COperationMode;
class CProfilePositionMode;
class CProfileVelocityMode;
class CVelocityMode;

// Sub-index of 607Dh.
enum eSoftwarePositionLimit { SOFTWARE_POSITION_LIMIT_MIN = 1, SOFTWARE_POSITION_LIMIT_MAX = 2 };

class PARLO_EXPORT CDriveDevice : public CLogicalDevice
{
public:
    // The first logical device of the node, with every device event enabled.
    explicit CDriveDevice(CRemoteDevice* node);

protected:
    // Default PDOs when none are configured: TxPDO 0 with the status word,
    // RxPDO 0 with the control word.
    int setupPDOs() override;
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

public:
    // Deletes the mode objects.
    ~CDriveDevice() override;
    // Sets the operation modes up.
    int initCommParam() override;
    const char* getEmcyErrMsg(int code) const override;

protected:
    virtual int setupOperationModes();
    // 1, 2, 3 and 6 give the standard mode objects, other ids null.
    virtual COperationMode* createOperationMode(signed char modeId);

public:
    virtual int writeOperationMode(signed char modeId, eTimeOfTransmission time);
    virtual int readActualPosition(int& position);
    virtual int readActualVelocity(int& velocity);
    virtual int readActualCurrent(short& current);
    virtual int readActualFollowingError(int& followingError);
    // -1607 when the drive stays in fault after three resets.
    virtual int writeFaultReset();
    // -1604 in fault, -1606 when the steps do not reach operation enabled,
    // -1603 when the process data do not show it.
    virtual int writeEnableState();
    virtual int writeEnableStep(CStatusWord& statusWord, unsigned int delayMs);
    virtual int writeDisableState();
    virtual int readFaultState(bool& fault);
    virtual int readEnabledState(bool& enabled);

    int readStatusWord(CStatusWord& statusWord, eTransferMode mode);
    int writeCtrlWord(CControlWord controlWord, eTimeOfTransmission time);
    // Disable voltage, sent at once; nothing read back.
    int writeDisableVoltage();

    // The object of the id, or the default mode object (id 0); never null.
    COperationMode* operationMode(signed char modeId) const;
    // A mode that was set up, not the raw 6502h bit.
    bool isOperationModeSupported(signed char modeId) const;
    // The mode 6061h shows, or the default mode object when it cannot be read.
    COperationMode* actualOperationMode();
    // Null when the mode is not set up.
    CProfilePositionMode* profilePositionMode() const;
    CVelocityMode* velocityMode() const;
    CProfileVelocityMode* profileVelocityMode() const;
    CHomingMode* homingMode() const;
    int readOperationMode(signed char& modeId);
    int readSupportedDriveModes(unsigned int& modes);

    int readInputs(unsigned int& inputs);
    // -22 for a bit number above 31.
    int readInput(unsigned char bitNumber, bool& on);
    // The mask into the image, then the values sent at once.
    int writeOutputs(unsigned int values, unsigned int mask);
    int writeOutput(unsigned char bitNumber, bool on);
    // -22 for a null value.
    int readSoftwarePositionLimit(eSoftwarePositionLimit limit, int* value);
    int writeSoftwarePositionLimit(eSoftwarePositionLimit limit, int value);

    // Pause between a state command and reading the status word back.
    unsigned int stateCommandDelayMs() const;

protected:
    // Another logical device of the node, as modules with several axes have.
    CDriveDevice(CRemoteDevice* node, unsigned char logicalDeviceIndex);
    CDriveDevice(std::unique_ptr<CDriveDevicePrivate> d, CRemoteDevice* node, unsigned char logicalDeviceIndex);
    CDriveDevicePrivate* d_func() { return d.get(); }
    const CDriveDevicePrivate* d_func() const { return d.get(); }

    // -302 when the id is set up already, -22 when no object is made for it.
    int addOperationMode(signed char modeId);
    // Takes the object; it is deleted when refused (-302 for an id set up
    // already, -22 for null).
    int addOperationMode(std::unique_ptr<COperationMode> mode);

    // The status-word change of a received PDO: device events, then the
    // actual mode's own handling.
    void handleStatuswordChange();
    // Fault resets until the drive shows switch on disabled, three at most.
    int clearDeviceFaultState();

private:
    int execDrvStateCmd(CControlWord controlWord, CStatusWord& statusWord, unsigned short delayMs);
    int waitFaultReactionFinished(unsigned int timeoutMs, CStatusWord& statusWord, bool& finished);

    std::unique_ptr<CDriveDevicePrivate> d;
};

} // namespace DS402
} // namespace Zub
