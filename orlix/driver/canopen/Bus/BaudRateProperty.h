// The bit rate of a CANopen bus as its configuration writes it: a decimal
// number of kbit/s in "BaudRateKbit".
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "parlo/common/CANopenData.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

// Reads the text as std::stoi does (leading blanks and a sign, stops at the
// first non-digit); the low 16 bits select one of the nine CAN bit rates,
// any other number gives BAUDRATE_AUTO (code 10), which names none.
// No number at all, or one out of range: CConfigurationException
// "Invalid baudrate property: <text>".
ORLIX_CANOPEN_EXPORT Zub::eBaudRate baudRateFromKbitText(const std::string& text);
// "BaudRateKbit" of a bus entry, checked while the configuration is read
// (the bus uses it only when it connects): when present it must be the whole
// number of one of the nine CAN bit rates, or the property tree's data error
// names the key and the text.
ORLIX_CANOPEN_EXPORT void checkBaudRateKbitKey(const boost::property_tree::ptree& busElement);
// The kbit/s of a code in decimal digits; "1000" for a code that names no rate.
ORLIX_CANOPEN_EXPORT std::string kbitTextFromBaudRate(Zub::eBaudRate rate);

} // namespace Orx
