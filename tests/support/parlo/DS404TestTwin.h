// A local node in the place of the CiA 404 devices of the tests: the objects
// of the SYS TEC analog modules (INTEGER16 process values 7130h with their
// status 6150h in four transmit PDOs as those modules send them, the inputs'
// configuration 6110h-6112h, 6131h, 6132h, and the outputs 7300h in receive
// PDOs 0 and 1) and the REAL32 objects of the BeagleBone controller node.
#pragma once

#include "parlo/slave/SlaveDevice.h"

#include <cstdint>

namespace ParloTest {

class CDS404TestTwin : public Zub::CSlaveDevice
{
public:
    static constexpr unsigned char CHANNELS = 8;
    static constexpr unsigned char CONTROLLERS = 2;

    // Without on/off, the node lacks 6312h (as modules whose outputs are
    // always on).
    explicit CDS404TestTwin(unsigned char nodeId, bool withOnOff = true);

private:
    void addArray(unsigned short index, unsigned char count, void* values, unsigned int size,
                  Zub::eStdDataType type, bool writable, bool mappable);
    int mapPdos();

    std::int16_t m_processValues[CHANNELS] = {};  // 7130h
    std::uint8_t m_status[CHANNELS] = {};         // 6150h
    std::uint16_t m_sensorTypes[CHANNELS] = {};   // 6110h
    std::uint32_t m_calibration[CHANNELS] = {};   // 6111h
    std::uint8_t m_operatingModes[CHANNELS] = {}; // 6112h
    std::uint32_t m_units[CHANNELS] = {};         // 6131h
    std::uint8_t m_decimals[CHANNELS] = {};       // 6132h
    std::int16_t m_outputs[CHANNELS] = {};        // 7300h
    std::uint8_t m_outputsOn[CHANNELS] = {};      // 6312h
    float m_fieldValues[CHANNELS] = {};           // 6100h
    float m_realProcessValues[CHANNELS] = {};     // 6130h
    float m_realOutputs[CONTROLLERS] = {};        // 6300h
    float m_realFieldOutputs[CONTROLLERS] = {};   // 6330h
    float m_controller[4][CONTROLLERS] = {};      // 6400h-6403h
    std::int16_t m_controlValues[CONTROLLERS] = {}; // 6410h
    std::int16_t m_manualValues[CONTROLLERS] = {};  // 6412h
    std::uint8_t m_enabled[CONTROLLERS] = {};       // 6422h
    std::uint8_t m_controlBytes[CONTROLLERS] = {};  // 6425h
    std::uint16_t m_controllerStatus[CONTROLLERS] = {}; // 6427h
    std::uint8_t m_digitalOutputs[1] = {};          // 6200h
};

} // namespace ParloTest
