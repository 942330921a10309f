// Private part of the CiA 434 laboratory-automation slave: the values of its
// objects, the FSA adapter and the entry callbacks. A concrete device derives
// its own private part from it and supplies executeDirectCommand.
//
// Every field below is guarded by the dictionary's data mutex; the
// error-reset request also by the node's data-access mutex.
#pragma once

#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/profiles/ds434/ControlWord.h"
#include "parlo/profiles/ds434/LabAutomationFSAAdapter.h"
#include "parlo/profiles/ds434/OperationCommand.h"
#include "parlo/profiles/ds434/StatusWord.h"
#include "parlo/slave/SlaveDevice_p.h"

#include <cstdint>
#include <memory>

namespace Zub {
namespace DS434 {

class PARLO_EXPORT CLabAutomationSlavePrivate : public CSlaveDevicePrivate
{
public:
    // Bit 0 of the option word: changed writes of 6001h and 6010h are
    // processed without the toggle-bit test.
    static constexpr std::uint32_t OPTION_IGNORE_TOGGLE = 0x1;
    static constexpr std::uint32_t ABORT_DEVICE_STATE = 0x08000022u;
    static constexpr std::uint16_t EMCY_COMMAND_UNKNOWN = 0xF011;

    CLabAutomationSlavePrivate() = default;
    ~CLabAutomationSlavePrivate() override;

    // Called whenever a state's entry writes an FSA state, also an unchanged one.
    virtual void onFSAStateChanged(std::uint8_t oldState, std::uint8_t newState);
    // Whether a direct command code may run; none by default.
    virtual bool isDirectCommandSupported(std::uint8_t command);
    // Runs an accepted direct command whose toggle bit changed; called on the
    // bus's dispatch thread under the dictionary's data mutex.
    virtual void executeDirectCommand(const COperationCommand& command) = 0;

    // Entry callbacks.
    void on_H6001_ControlWordChange(CLocalObjDicEntry* entry, void* oldValue);
    bool on_H6010_DirectCommandWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param);
    void on_H6010_DirectCommandChange(CLocalObjDicEntry* entry, void* oldValue);
    void processFSACommand();

    // Actions of the state machines.
    void writeFSAState(std::uint8_t state);
    void indicateDeviceProfileError(bool on);

    // Raise one event each under the dictionary's data mutex (recursive, so
    // also from the entry callbacks), holding the adapter for the call.
    void raise(void (CLabAutomationFSAAdapter::*event)());
    std::uint8_t fsaState() const { return statusWord.FSAState(); }

    std::shared_ptr<CLabAutomationFSAAdapter> fsa;
    bool errorResetRequest = false;
    CControlWord controlWord;
    CStatusWord statusWord;
    COperationCommand directCommand;
    std::uint8_t h601A_1 = 0;
    std::uint32_t options = 0;
};

} // namespace DS434
} // namespace Zub
