// A local CiA 434 laboratory-automation node: the FSA control word (6001h),
// FSA status word (6002h), direct command (6010h), 601Ah and an option word
// (5FFFh) in its dictionary, and the laboratory-automation FSA driven by the
// FSA commands a master writes with a toggle bit.
//
// Base of concrete CiA 434 devices: a derived class passes its private part
// (derived from CLabAutomationSlavePrivate), which executes the accepted
// direct commands.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/profiles/ds434/LabAutomationFSAAdapter.h"
#include "parlo/profiles/ds434/StatusWord.h"
#include "parlo/slave/SlaveDevice.h"

#include <memory>

namespace Zub {
namespace DS434 {

class CLabAutomationSlavePrivate;

class PARLO_EXPORT CLabAutomationSlave : public CSlaveDevice
{
public:
    ~CLabAutomationSlave() override;

    // The FSA state (6002h bits 0-3) and the whole status word, read under
    // the dictionary's data mutex from any thread.
    unsigned char FSAStatus() const;
    CStatusWord statusWord() const;

    CLabAutomationSlavePrivate* d_func();
    const CLabAutomationSlavePrivate* d_func() const;

protected:
    CLabAutomationSlave(std::unique_ptr<CLabAutomationSlavePrivate> d, unsigned char nodeId);

    // Resets the node, clears both toggle bits and restarts the FSA.
    int resetApplication() override;

    // Routes the FSA events to the older machine (FSA_VERSION_0) or the
    // current one; only before processing starts (-517 after). The selected
    // machine restarts, so 6002h reads 15.
    int selectFSAVersion(CLabAutomationFSAAdapter::eFSAVersion version);
    CLabAutomationFSAAdapter::eFSAVersion FSAVersion() const;

    // Sends the FSA to Error (7, device-profile error indication on); only a
    // reset of the application leaves it.
    void raiseFSAError();
    // FSA command 1 in Error asks for a fault reset; the application decides.
    bool isErrorResetRequested() const;
    void clearErrorResetRequest();
};

} // namespace DS434
} // namespace Zub
