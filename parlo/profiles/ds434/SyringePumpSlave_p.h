// Private part of the syringe-pump slave: the values of the pump objects,
// the supported direct commands and the write checks. Guarded, like its
// base, by the dictionary's data mutex.
#pragma once

#include "parlo/profiles/ds434/LabAutomationSlave_p.h"

#include <cstdint>

namespace Zub {
namespace DS434Pump {

class PARLO_EXPORT CSyringePumpSlavePrivate : public DS434::CLabAutomationSlavePrivate
{
public:
    static constexpr std::uint16_t OPTION_DOSING = 0x1;
    static constexpr std::uint16_t OPTION_VALVE = 0x2;
    static constexpr std::uint16_t OPTION_COMMANDS_6X = 0x4;
    static constexpr std::uint16_t OPTION_COMMANDS_7X = 0x8;
    static constexpr std::uint32_t ABORT_VALUE_RANGE = 0x06090030u;
    static constexpr std::uint32_t ABORT_VALUE_TOO_HIGH = 0x06090031u;
    static constexpr std::uint32_t ABORT_VALUE_TOO_LOW = 0x06090032u;

    CSyringePumpSlavePrivate();
    ~CSyringePumpSlavePrivate() override;

    // Codes 80h and above never; the others by the supported-command bits.
    bool isDirectCommandSupported(std::uint8_t command) override;
    void addSupportedCommand(std::uint8_t command);

    // Write checks of the pump objects; each stores an accepted value itself.
    bool onParameterWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param);
    bool onNonZeroParameterWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param);
    bool onValveInitWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param);
    bool onValveSwitchWrite(CLocalObjDicEntry* entry, CObjDicWriteParam& param);
    // Parameters are taken only in Idle (Config with the older FSA).
    bool isParameterStateActive() const;

    std::uint16_t supportedCommands[8] = {};
    std::uint16_t pumpOptions = 0;                    // 6021h
    std::uint32_t syringeRatio1[2] = {1, 1};          // 6022h sub 1, 2
    std::uint32_t syringeRatio2[2] = {1, 1};          // 6023h sub 1, 2
    std::uint32_t h6024 = 0;
    std::uint32_t maximumActuatorPosition = 0;        // 6026h
    std::uint32_t h6027 = 0;
    std::uint32_t maximumDosableVolume = 0;           // 6028h
    std::uint32_t h602E = 0;
    std::uint32_t maximumFlow = 0;                    // 6029h
    std::uint32_t maximumVolume = 0;                  // 602Ah
    std::uint32_t h602F = 0;
    std::int32_t currentFlow = 0;                     // 6040h sub 1
    std::uint32_t h6041 = 0;
    std::int32_t accumulatedVolume = 0;               // 6042h sub 1
    std::uint32_t h6043 = 0;
    std::int32_t h6045_1 = 0;
    std::uint32_t h6046 = 0;
    std::int32_t dosingVolume = 0;                    // 6050h
    std::uint32_t h6051 = 0;
    std::uint32_t dosingFlow = 0;                     // 6052h
    std::uint32_t h6053 = 0;
    std::uint32_t flowAcceleration = 0;               // 6032h
    std::uint32_t h6033 = 0;
    std::uint32_t flowDeceleration = 0;               // 6034h
    std::uint32_t h6035 = 0;
    std::uint32_t maximumFlowAcceleration = 0;        // 2041h
    std::uint32_t minimumFlowAcceleration = 0;        // 2042h
    std::uint32_t minimumFlow = 0;                    // 2043h
    std::int32_t h6054_1 = 0;
    std::uint8_t valveInitPosition = 1;               // 6060h sub 1
    std::uint8_t valvePositionCount = 2;              // 6061h sub 1
    std::uint8_t actualValvePosition = 1;             // 6062h sub 1
    std::uint8_t h6063_1 = 0;
    std::uint8_t targetValvePosition = 1;             // 6064h
    std::uint8_t channelCount = 1;
};

} // namespace DS434Pump
} // namespace Zub
