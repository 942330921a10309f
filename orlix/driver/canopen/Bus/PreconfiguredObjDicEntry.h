// Object-dictionary entries with fixed values that a device element presets
// on its node ("ObjDictEntries"), and the number reading they use.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "parlo/objdic/RemoteObjDicEntry.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <ios>
#include <string>

namespace Orx {

// Reads the text as one number in the given base (std::dec or std::hex), as
// wholeNumber reads it: blanks around it and a sign are allowed, "0x" or "0X"
// at the start switches to hexadecimal, and a hexadecimal number may end in
// one "h" or "H". Anything else after the number, no number at all or one
// outside T: std::runtime_error "Cannot convert string <text> into type <T>".
// Defined for unsigned short, int and unsigned int.
template <class T>
ORLIX_CANOPEN_EXPORT T from_string(const std::string& text, std::ios_base& (*base)(std::ios_base&));

struct tPreconfiguredObjDicEntry
{
    int delay = 0; // ms to pause after the write
    Zub::CRemoteObjDicEntry entry;
};

// One "ObjDictEntry" element: attributes "Index" (hex, up to FFFF),
// "SubIndex" (hex, up to FF, default 0), "Size" (1, 2 or 4), "Value"
// (decimal unless "0x" or "0X") or "ValueHex" (hex), fitting Size bytes, and
// "Delay_ms" (0 to INT_MAX, default 0). Numbers are read whole, as
// from_string reads them (a hexadecimal one with or without its "h"). A
// size other than 1, 2 or 4 throws CConfigurationException; a missing
// attribute the property tree's path error; a number that is missing,
// followed by other text, negative or too large for its attribute the
// property tree's data error naming the attribute and the text.
ORLIX_CANOPEN_EXPORT tPreconfiguredObjDicEntry parseObjDicEntry(const boost::property_tree::ptree& element);

// Parses every entry of the device element's "ObjDictEntries" and drops
// them: the entries are written when the device connects, and checking them
// when the configuration is read refuses a wrong one before anything
// connects.
ORLIX_CANOPEN_EXPORT void checkPreconfiguredObjDictEntries(const boost::property_tree::ptree& deviceElement);

} // namespace Orx
