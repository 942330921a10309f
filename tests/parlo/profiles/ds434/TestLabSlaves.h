// CiA 434 slaves for the slave tests: a laboratory-automation slave whose
// supported commands the test sets, beside the recording pump slave.
#pragma once

#include "parlo/profiles/ds434/LabAutomationSlave.h"
#include "parlo/profiles/ds434/LabAutomationSlave_p.h"
#include "tests/support/parlo/LabSlaveRecording.h"
#include "tests/support/parlo/TestPumpSlave.h"

#include <cstdint>
#include <set>

namespace ParloTest {

class CTestLabPrivate : public CRecordingPrivate<Zub::DS434::CLabAutomationSlavePrivate>
{
public:
    bool isDirectCommandSupported(std::uint8_t command) override { return supported.count(command) != 0; }
    std::set<std::uint8_t> supported;
};

class CLabSlaveBase : public Zub::DS434::CLabAutomationSlave
{
public:
    explicit CLabSlaveBase(unsigned char nodeId)
        : CLabAutomationSlave(std::make_unique<CTestLabPrivate>(), nodeId)
    {
    }
};
using CTestLabSlave = CRecordingSlave<CLabSlaveBase, CTestLabPrivate>;

} // namespace ParloTest
