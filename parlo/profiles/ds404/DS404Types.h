// Kinds and data types of CiA 404 function blocks. The data type of a block
// gives bits 12-15 of the indexes of its typed objects: the same object lies
// at 6xxxh for REAL32, 7xxxh for INTEGER16, 8xxxh for INTEGER24 and 9xxxh for
// INTEGER32 values.
#pragma once

namespace Zub {

// Also the slot of the device's block table, which has seven slots.
enum eDS404FunctionBlockId {
    DS404_DIGITAL_INPUT = 0,
    DS404_ANALOG_INPUT = 1,
    DS404_DIGITAL_OUTPUT = 2,
    DS404_ANALOG_OUTPUT = 3,
    DS404_CONTROLLER = 4,
};
constexpr int DS404_FUNCTION_BLOCK_SLOTS = 7;

enum eProfileDataTypes {
    DS404_DATA_TYPE_REAL32 = 0x6000,
    DS404_DATA_TYPE_INT16 = 0x7000,
    // Not supported: typed accesses move nothing.
    DS404_DATA_TYPE_INT24 = 0x8000,
    DS404_DATA_TYPE_INT32 = 0x9000,
};

// The highest channel a block operation expects; above it only a log line.
constexpr unsigned char DS404_CHANNEL_MAX = 198;

// Event ids of the blocks; the listener gets (channel << 8) | id.
constexpr int DS404_EVENT_VALUE_CHANGED = 1;
constexpr int DS404_EVENT_CONTROL_VALUE_CHANGED = 2;

} // namespace Zub
