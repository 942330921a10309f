// A CiA 434 syringe pump for tests, run as a local node: the pump slave with
// the objects a master-side pump profile reaches beyond the slave's own (the
// pump status 2082h sub 0 and 1, the position counter 2083h sub 1, the valve
// initialisation parameter 2085h, and the I/O objects 2044h, 2045h, 2046h),
// and a pump application behind the direct commands: a dose (40h, 41h) or a
// flow change (4Fh) sets the dosing bit, a stop (42h) clears it, the
// initialisation run (33h) sets the calibration bit. With the older FSA the
// pump keeps one pumping bit (bit 0 of 2082h sub 0) instead, which the
// initialisation run sets as well. Every executed command is recorded.
//
// The state lives in the private part, under the dictionary's data mutex,
// which the node's SDO server and receive PDOs hold while they write.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/profiles/ds434/SyringePumpSlave.h"
#include "parlo/profiles/ds434/SyringePumpSlave_p.h"
#include "tests/support/parlo/LabSlaveRecording.h"

#include <cstdint>
#include <set>
#include <vector>

namespace ParloTest {

class CTestPumpPrivate : public CRecordingPrivate<Zub::DS434Pump::CSyringePumpSlavePrivate>
{
public:
    static constexpr std::uint8_t CALIBRATED = 0x01;
    static constexpr std::uint8_t DOSING = 0x02;
    static constexpr std::uint8_t PUMPING = 0x01;

    void executeDirectCommand(const Zub::DS434::COperationCommand& command) override;
    bool isOlderPump() const;

    std::uint8_t pumpStatusV0 = 0;       // 2082h sub 0
    std::uint8_t pumpStatus = 0;         // 2082h sub 1
    std::int32_t actuatorPosition = 0;   // 2083h sub 1
    std::uint8_t valveInitParameter = 0; // 2085h
    std::uint32_t digitalInputs = 0;     // 2044h
    std::uint32_t digitalOutputs = 0;    // 2045h
    std::int16_t analogInputs[2] = {};   // 2046h sub 1, 2
    bool neverDoses = false;
    std::set<unsigned int> refusedReads;
    std::set<unsigned int> refusedWrites;
};

// A pump application; the older FSA is selected in its constructor, as a
// device application would.
class CPumpSlaveBase : public Zub::DS434Pump::CSyringePumpSlave
{
public:
    explicit CPumpSlaveBase(unsigned char nodeId, bool olderFSA = false);

    // The pump status byte (2082h sub 1, or sub 0 with the older FSA).
    std::uint8_t pumpStatus();
    void setPumpStatus(std::uint8_t status);
    // True: doses and flow changes are taken, but the pump never doses.
    void setNeverDoses(bool never);
    // The FSA state as an application sets it, past the FSA machine.
    void forceFSAState(std::uint8_t state);
    // Leaves the FSA's Error for Idle, as the application does on a fault
    // reset request.
    void clearFSAError();
    void setDigitalInputs(std::uint32_t inputs);
    void setAnalogInput(unsigned int channel, std::int16_t value);
    void setAccumulatedVolume(std::int32_t volume);
    std::uint32_t digitalOutputs();
    // True: SDO reads (writes) of the entry are refused (08000020h).
    void setReadRefused(unsigned short index, unsigned char subIndex, bool refused);
    void setWriteRefused(unsigned short index, unsigned char subIndex, bool refused);

    bool notifyObjDicRead(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode) override;
    bool notifyObjDicWrite(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode) override;

    // Maps entries into local PDO n (0 to 3), in order, and applies it.
    int mapTxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries);
    int mapRxPdo(unsigned int number, const std::vector<Zub::CObjDicIndex>& entries);

private:
    CTestPumpPrivate& pump();
    static void setRefused(std::set<unsigned int>& refusals, unsigned short index, unsigned char subIndex,
                           bool refused);
    bool isRefused(const std::set<unsigned int>& refusals, unsigned short index, unsigned char subIndex,
                   std::uint32_t& abortCode);
};

using CTestPumpSlave = CRecordingSlave<CPumpSlaveBase, CTestPumpPrivate>;

} // namespace ParloTest
