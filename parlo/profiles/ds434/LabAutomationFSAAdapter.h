// The two CiA 434 laboratory-automation state machines of a local slave
// (FSA_V0 with configuration, non-operating and interrupted states, FSA_V1
// with six states) and the selector that routes the FSA events to one of
// them. Both are built and started at construction, FSA_V0 first.
//
// A machine has no lock: the slave raises every event under its dictionary's
// data mutex, so two dispatches never overlap.
#pragma once

#include "parlo/parlo_export.h"

#include <memory>
#include <string>

namespace Zub {
namespace DS434 {

class CLabAutomationSlavePrivate;

class PARLO_EXPORT CLabAutomationFSAAdapter
{
public:
    enum eFSAVersion { FSA_VERSION_0 = 0, FSA_VERSION_1 = 1 };

    // The machines write the FSA state through context and follow its node's
    // LED indicator; context outlives the adapter's machines' events.
    explicit CLabAutomationFSAAdapter(CLabAutomationSlavePrivate* context);
    virtual ~CLabAutomationFSAAdapter();
    CLabAutomationFSAAdapter(const CLabAutomationFSAAdapter&) = delete;
    CLabAutomationFSAAdapter& operator=(const CLabAutomationFSAAdapter&) = delete;

    // Each event runs to completion, with every transition it causes, before
    // the call returns. Configuration and non-operating exist in FSA_V0 only.
    void commandNonOperating();
    void commandInterrupt();
    void commandConfiguration();
    void commandIdle();
    void errorOccurred();
    void commandDirectExecution();
    void resetFSA();

    eFSAVersion version() const { return m_version; }
    void selectVersion(eFSAVersion version) { m_version = version; }
    // The current state of the selected machine ("Initial", "Idle", ...).
    std::string currentStateName() const;

private:
    struct CMachines;

    eFSAVersion m_version = FSA_VERSION_1;
    std::unique_ptr<CMachines> m_machines;
};

} // namespace DS434
} // namespace Zub
