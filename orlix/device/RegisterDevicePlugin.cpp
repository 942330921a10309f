/*
 * Offers the built-in valve, pump and I/O channel factories to the environment. Loading the
 * library runs registerDevicePlugin through the initialiser of registeredAtLoad, which only
 * connects a functor to the environment's signal. The factories themselves are created when that
 * signal fires, and they go into two registries, one for devices and one for I/O channels.
 */
#include "orlix/device/RegisterDevicePlugin.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/Loggers.h"
#include "orlix/core/Environment.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/BufferedAnalogInChannel.h"
#include "orlix/device/io/ControllerChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/pump/DuofluxPumpFactory.h"
#include "orlix/device/pump/PeristalticPumpFactory.h"
#include "orlix/device/pump/SyringePumpWithDriveFactory.h"
#include "orlix/device/valve/DigitalIoValve.h"
#include "orlix/device/valve/MotorizedValve.h"
#include "orlix/device/valve/RotationValve.h"
#include "orlix/device/valve/ValveWithVoltageDrop.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <memory>

namespace Orx {

void RegisterDeviceFactories::operator()() const
{
    LOG4CPLUS_TRACE(envLogger(), "Registering Device plugin factories");
    // The instance is looked up on each call, not stored at connection time, so the functor fills
    // the registries of whichever environment is current when it runs.
    CEnvironment* environment = CEnvironment::getInstance();
    auto& devices = environment->getDeviceFactoryRegistry();
    // Each run builds new factory objects. Where a name is already taken the first factory stays,
    // so running again replaces nothing.
    devices.put(std::make_shared<CValveWithVoltageDropFactory>());
    devices.put(std::make_shared<CDigitalIoValveFactory>());
    devices.put(std::make_shared<CRotationValveFactory>());
    devices.put(std::make_shared<CMotorizedValveFactory>());
    devices.put(std::make_shared<CPeristalticPumpFactory>());
    devices.put(std::make_shared<CSyringePumpWithDriveFactory>());
    devices.put(std::make_shared<CDuofluxPumpFactory>());
    auto& channels = environment->getIoChannellFactoryRegistry();
    channels.put(std::make_shared<CControllerChannelFactory>());
    channels.put(std::make_shared<CAnalogInChannelFactory>());
    channels.put(std::make_shared<CAnalogOutChannelFactory>());
    channels.put(std::make_shared<CDigitalInChannelFactory>());
    channels.put(std::make_shared<CDigitalOutChannelFactory>());
    channels.put(std::make_shared<CBufferedAnalogInChannelFactory>());
    // Registered once more under its configuration name; the registry keeps
    // the first syringe-pump factory.
    devices.put("Orx::CSyringePump", std::make_shared<CSyringePumpWithDriveFactory>());
}

void registerDevicePlugin()
{
    // The functor has no state, so the copy kept by the signal needs nothing from this temporary.
    // A second call would make the factories be offered twice per firing.
    CEnvironment::getInstance()->registerFactories().connect(RegisterDeviceFactories());
}

namespace {

// The built-in plug-in registers itself once when the library is loaded.
const bool registeredAtLoad = (registerDevicePlugin(), true);

} // namespace

} // namespace Orx
