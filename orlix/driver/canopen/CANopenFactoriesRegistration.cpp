/*
 * Makes the CANopen buses, devices, I/O channels and CAN controllers known to the environment.
 * Loading the library constructs loadTimeRegistration, which connects RegisterCANopenFactories to
 * the environment's registerFactories signal. The factories themselves are created only when that
 * signal runs the functor, which puts each into the registry of its kind.
 */
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/Loggers.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/ICANControllerFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/device/pump/SyringePumpWithDriveFactory.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenFactories.h"
#include "orlix/driver/canopen/AnalogIn/BeckhoffAnalogInChannel.h"
#include "orlix/driver/canopen/AnalogOut/AnalogOutCANopenFactories.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/Axis/ElmoAxis.h"
#include "orlix/driver/canopen/Axis/Epos4Axis.h"
#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "orlix/driver/canopen/Axis/SmcAxis.h"
#include "orlix/driver/canopen/Axis/TmcmAxis.h"
#include "orlix/driver/canopen/AxisSystem/AxisSystemFactories.h"
#include "orlix/driver/canopen/Bus/CANControllerFactories.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBusFactory.h"
#include "orlix/driver/canopen/Controller/ControllerKsVarioFactory.h"
#include "orlix/driver/canopen/DigitalIn/DigitalInCANopenDS401Factory.h"
#include "orlix/driver/canopen/DigitalOut/DigitalOutCANopenDS401Factory.h"
#include "orlix/driver/canopen/Encoder/EncoderCANopenDS406.h"
#include "orlix/driver/canopen/IO/MultiIoCANopenFactories.h"
#include "orlix/driver/canopen/Pump/DS434SyringePumpFactories.h"
#include "orlix/driver/canopen/Pump/MelvarAxis.h"
#include "orlix/driver/canopen/Pump/SmcPeristalticPump.h"
#include "orlix/driver/canopen/Pump/Vantis2XLAxis.h"
#include "orlix/driver/canopen/Pump/Vantis2XLSimAxis.h"
#include "orlix/driver/canopen/Pump/Vantis4Axis.h"
#include "orlix/driver/canopen/Pump/Vantis4SimAxisFactory.h"
#include "orlix/driver/canopen/Pump/VantisAxis.h"
#include "orlix/driver/canopen/Pump/VantisEposSyringePump.h"
#include "orlix/driver/canopen/Pump/VantisSimAxis.h"
#include "orlix/driver/canopen/valve/DS434ValveFactory.h"

#include <log4cplus/loggingmacros.h>

#include <memory>

namespace Orx {

// Keeps no state of its own, so the signal can hold a copy. Running it again builds new factory
// objects, but the names are taken by then and the first ones stay.
void RegisterCANopenFactories::operator()() const
{
    LOG4CPLUS_TRACE(envLogger(), "Registering CANopen plugin factories");
    CEnvironment* environment = CEnvironment::getInstance();

    // The order is part of the registration's record; a name already taken
    // keeps its first factory.
    environment->getBusFactoryRegistry().put(std::make_shared<CParloCANopenBusFactory>());

    // Axes, pumps, valves, encoders and process I/O all share this one registry, so their names
    // must differ across all the groups below.
    CFactoryRegistry<IDeviceFactory>& devices = environment->getDeviceFactoryRegistry();
    // process I/O
    devices.put(std::make_shared<CDigitalInCANopenDS401Factory>());
    devices.put(std::make_shared<CDigitalOutCANopenDS401Factory>());
    devices.put(std::make_shared<CAnalogInCANopenDS401Factory>());
    devices.put(std::make_shared<CAnalogInCANopenDS404Factory>());
    devices.put(std::make_shared<CAnalogOutCANopenDS401Factory>());
    devices.put(std::make_shared<CAnalogOutCANopenDS404Factory>());
    devices.put(std::make_shared<CMultiIoCANopenDS401Factory>());
    devices.put(std::make_shared<CMultiIoCANopenDS404Factory>());
    devices.put(std::make_shared<CControllerKsVarioFactory>());
    // CiA 402 axes.
    devices.put(std::make_shared<CAxisCANopenDS402Factory>());
    devices.put(std::make_shared<CEposAxisFactory>());
    devices.put(std::make_shared<CEpos4AxisFactory>());
    devices.put(std::make_shared<CTmcmAxisFactory>());
    // Axis systems.
    devices.put(std::make_shared<CGyrelFactory>());
    devices.put(std::make_shared<CGyrel360Factory>());
    devices.put(std::make_shared<CMultiAxisSystemFactory>());
    // Pump axes.
    devices.put(std::make_shared<CVantisAxisFactory>());
    devices.put(std::make_shared<CVantis4AxisFactory>());
    // The simulated axes are registered next to the real ones without any condition; which one is
    // used depends on the factory a configuration names.
    devices.put(std::make_shared<CVantis4SimAxisFactory>());
    devices.put(std::make_shared<CVantisSimAxisFactory>());
    devices.put(std::make_shared<CVantis2XLAxisFactory>());
    devices.put(std::make_shared<CVantis2XLSimAxisFactory>());
    // Nanotec SMC axes.
    devices.put(std::make_shared<CSmcAxisFactory>());
    // Listed with the SMC axes, though its header lies with the pumps.
    devices.put(std::make_shared<CSmcPeristalticPumpFactory>());
    // Elmo axes.
    devices.put(std::make_shared<CElmoAxisFactory>());
    // From here on come syringe pumps, a valve and one more pump axis, not Elmo drives. The header
    // of this first factory belongs to the device layer, not to the CANopen drivers.
    devices.put(std::make_shared<CSyringePumpWithDriveFactory>());
    devices.put(std::make_shared<CDS434SyringePumpFactory>());
    devices.put(std::make_shared<CVantisEposSyringePumpFactory>());
    devices.put(std::make_shared<CDS434ValveFactory>());
    // Put after CDS434SyringePumpFactory and beside it, not in its place. It can be reached only
    // under a name of its own, because the earlier factory would keep a shared one.
    devices.put(std::make_shared<CDS434SyringePumpV0Factory>());
    devices.put(std::make_shared<CMelvarAxisFactory>());
    // CiA 406 encoders.
    devices.put(std::make_shared<CEncoderCANopenDS406Factory>());

    // I/O channels
    environment->getIoChannellFactoryRegistry().put(std::make_shared<CBeckhoffAnalogInChannelFactory>());

    // CAN controllers have a registry of their own, so their names cannot collide with those of
    // devices or buses.
    CFactoryRegistry<ICANControllerFactory>& controllers = environment->getCANControllerFactoryRegistry();
    controllers.put(std::make_shared<CVci3CANControllerFactory>());
    controllers.put(std::make_shared<CSystecUsbCanControllerFactory>());
}

// Only connects the functor; no factory exists until the signal is raised. The connection must
// therefore be made before that, or the factories are missing until the signal is raised again. A
// further call adds another connection, and the functor then runs once for each.
void registerCANopenPlugin()
{
    CEnvironment::getInstance()->registerFactories().connect(RegisterCANopenFactories());
}

namespace {

// The connection made when the library is loaded. It touches nothing else of
// the library, so the order of static initialisation does not matter.
struct CLoadTimeRegistration
{
    // Runs during static initialisation, where no caller can catch an exception: one leaving this
    // constructor would end the program when it happens at start-up.
    CLoadTimeRegistration() { registerCANopenPlugin(); }
};

// Nothing reads this object; it exists for what its constructor does. When linked from a static
// library, this code is left out unless something refers to it, for example a call of
// registerCANopenPlugin.
const CLoadTimeRegistration loadTimeRegistration;

} // namespace

} // namespace Orx
