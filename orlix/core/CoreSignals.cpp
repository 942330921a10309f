// The signal types of the device model's interfaces, compiled once, here
// (see cmake/Orlix.cmake, orlix_shared_instances).
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/Environment.h"

#include "orlix/common/PropertyTree.h"

template class boost::signals2::signal<void(const Zub::CEmcyMsg&, Orx::IDeviceInterface*)>;
template class boost::signals2::signal<void(const std::string&, boost::property_tree::ptree&)>;
template class boost::signals2::signal<void(std::shared_ptr<Orx::CEvent>)>;
