// Continuous-flow pumps that a client builds at run time from two syringe
// pumps of the configuration. The environment's device registry owns them,
// so they live until the configuration is closed.
#pragma once

namespace Orx {

class CDuofluxPump;
class ISyringePumpInterface;

namespace PumpApi {

// Builds the pump "DuofluxPump<N>" (the first N from 0 that no
// continuous-flow pump has), puts the two syringe pumps into its slots 0
// and 1 and hands it to the device registry. When the registry already
// holds a device of that name, the pump is destroyed again and
// CConfigurationException names the clash; nothing is left behind. The
// caller runs it as a configuration change (ConfigurationGate.h): no other
// call sees the pump half built or going again, and no other creation takes
// its name meanwhile.
CDuofluxPump* createDuofluxPump(ISyringePumpInterface* first, ISyringePumpInterface* second);

} // namespace PumpApi
} // namespace Orx
