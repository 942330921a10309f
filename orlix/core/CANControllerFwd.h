// The CAN controller driver of the CAN link layer. The CAN-controller factory
// hands out new controllers and calls none of their operations.
#pragma once

namespace Zub {

class ICANController;

} // namespace Zub
