// The four element-factory registries of the local controller channels.
// Each lives for the rest of the process once made: its factories log when
// destroyed, and the loggers may be gone by the time function-local statics
// are destroyed at exit.
#include "orlix/driver/local/LocalControllerChannel.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/driver/local/controller/common/IControlLoopFactory.h"
#include "orlix/driver/local/controller/common/ILoopInFactory.h"
#include "orlix/driver/local/controller/common/ILoopInOutFactory.h"
#include "orlix/driver/local/controller/common/ILoopOutFactory.h"
#include "orlix/driver/local/controller/controlloop/ConditionalControlLoopFactory.h"
#include "orlix/driver/local/controller/controlloop/PIDControlLoopFactory.h"
#include "orlix/driver/local/controller/controlloop/TwoLevelControlLoopFactory.h"
#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopInFactory.h"
#include "orlix/driver/local/controller/controlloopinput/PT1ElementFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogTwoQuadrantLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/DigitalChannelLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMTwoQuadrantLoopOutFactory.h"
#include "orlix/driver/local/controller/controlloopoutput/PumpLoopOutFactory.h"

#include <memory>

namespace Orx {

namespace {

// Puts the default factories, in this order, when the registry is empty. Two
// threads may both find it empty; the second put of a name is refused.
template <class T, class... Factories>
CFactoryRegistry<T>& filledWhenEmpty(CFactoryRegistry<T>& registry)
{
    if (registry.count() == 0)
        (registry.put(std::make_shared<Factories>()), ...);
    return registry;
}

} // namespace

CFactoryRegistry<IControlLoopFactory>& CLocalControllerChannel::controlLoopFactories()
{
    static auto* const registry = new CFactoryRegistry<IControlLoopFactory>;
    return filledWhenEmpty<IControlLoopFactory, CPIDControlLoopFactory, CTwoLevelControlLoopFactory,
                           CConditionalControlLoopFactory>(*registry);
}

CFactoryRegistry<ILoopInFactory>& CLocalControllerChannel::loopInFactories()
{
    static auto* const registry = new CFactoryRegistry<ILoopInFactory>;
    return filledWhenEmpty<ILoopInFactory, CAnalogChannelLoopInFactory>(*registry);
}

CFactoryRegistry<ILoopInOutFactory>& CLocalControllerChannel::loopInOutFactories()
{
    static auto* const registry = new CFactoryRegistry<ILoopInOutFactory>;
    return filledWhenEmpty<ILoopInOutFactory, CPT1ElementFactory>(*registry);
}

CFactoryRegistry<ILoopOutFactory>& CLocalControllerChannel::loopOutFactories()
{
    static auto* const registry = new CFactoryRegistry<ILoopOutFactory>;
    return filledWhenEmpty<ILoopOutFactory, CAnalogChannelLoopOutFactory, CPWMLoopOutFactory,
                           CDigitalChannelLoopOutFactory, CAnalogTwoQuadrantLoopOutFactory,
                           CPWMTwoQuadrantLoopOutFactory, CPumpLoopOutFactory>(*registry);
}

} // namespace Orx
