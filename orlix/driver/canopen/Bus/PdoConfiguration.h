// Host-defined PDOs of a driver's logical device, from the device element's
// "PDOConfig" (see ICANopenDeviceInterface::writePdoConfiguration).
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

// Reads every "RPDO" and "TPDO" element of the device element's "PDOConfig"
// as the PDOs are built from it and drops the result: the PDOs are built
// when the device connects, and checking them when the configuration is read
// refuses a wrong one before anything connects. An element without
// attributes or "No" throws the property tree's path error; a "No" that is
// no whole number, or a "Mapped" that is no whole hexadecimal number from 0
// to FFFFFFFF (one "h" after it allowed), its data error naming the element,
// the attribute and the text.
ORLIX_CANOPEN_EXPORT void checkPdoConfiguration(const boost::property_tree::ptree& deviceElement);

} // namespace Orx
