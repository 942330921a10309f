// The CiA 401 functionalities: bit 16 + id of the device type (1000h) says
// whether a node has them.
#pragma once

namespace Zub {

enum eDS401FunctionalityId {
    DS401_DIGITAL_INPUTS = 0,
    DS401_DIGITAL_OUTPUTS = 1,
    DS401_ANALOG_INPUTS = 2,
    DS401_ANALOG_OUTPUTS = 3,
};

} // namespace Zub
