// Numbers of a configuration entry read with the range their use allows. A
// key that is absent keeps its default; a key that is present and holds no
// number of the range is an error: never cut, wrapped or taken as absent.
// The error is the property tree's ptree_bad_data naming the key and the text
// found, like its own conversion errors, so the configuration reader names
// the entry in front of either.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {
namespace ConfigurationKey {

// A whole decimal number from minimum to maximum; a missing key throws the
// tree's "No such node".
ORLIX_COMMON_EXPORT long long readInteger(const boost::property_tree::ptree& entry, const std::string& key,
                                          long long minimum, long long maximum);
// As above; fallback when the key is absent.
ORLIX_COMMON_EXPORT long long readInteger(const boost::property_tree::ptree& entry, const std::string& key,
                                          long long minimum, long long maximum, long long fallback);

// A number (never NaN) from minimum to maximum; -max() and max() of double
// leave that side open.
ORLIX_COMMON_EXPORT double readNumber(const boost::property_tree::ptree& entry, const std::string& key,
                                      double minimum, double maximum);
ORLIX_COMMON_EXPORT double readNumber(const boost::property_tree::ptree& entry, const std::string& key,
                                      double minimum, double maximum, double fallback);

// Throws ptree_bad_data `Value "<text>" of <key> is not <expected>`: for
// readers of their own (hexadecimal, pairs of keys).
[[noreturn]] ORLIX_COMMON_EXPORT void refuseValue(const std::string& key, const std::string& text,
                                                  const std::string& expected);

// The whole text, read as wholeNumber reads it in radix 10 or 16, as a
// number from 0 to maximum, for texts read by a reader of their own (XML
// attributes, hexadecimal values). Otherwise refuseValue, expecting "a
// number from 0 to <maximum>" or, read in hexadecimal, "a hexadecimal number
// from 0 to <maximum in hexadecimal>".
ORLIX_COMMON_EXPORT unsigned long long readUnsigned(const std::string& key, const std::string& text, int radix,
                                                    unsigned long long maximum);

// "a whole number from <minimum> to <maximum>", the expectation of readInteger.
ORLIX_COMMON_EXPORT std::string integerRangeText(long long minimum, long long maximum);

} // namespace ConfigurationKey
} // namespace Orx
