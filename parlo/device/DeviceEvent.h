// Ids of the device events that drive and pump profiles raise through their
// logical device (emitDeviceEvent), each delivered only while its bit is set
// in the logical device's event mask.
#pragma once

namespace Zub {

enum eDeviceEvent {
    EVENT_INPUT_CHANGED = 1,
    EVENT_TARGET_REACHED = 2,
    EVENT_MOVE_STARTED = 3,
    EVENT_FAULT = 4,
    EVENT_FAULT_RESET = 5,
    EVENT_HOMING_ATTAINED = 6,
    EVENT_ENABLED = 7,
    EVENT_DISABLED = 8,
    EVENT_ACTUAL_POSITION_CHANGED = 9,
    EVENT_QUICK_STOP_ACTIVE = 10,
};

} // namespace Zub
