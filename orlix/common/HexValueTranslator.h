// A property-tree translator that reads a value as a hexadecimal number:
// leading blanks, an optional sign and an optional "0x"/"0X" prefix are
// allowed and whatever follows the number is ignored, so "0x03", "03", "3"
// and "0x3 abc" all give 3. A text without a hexadecimal digit, or a number
// outside the signed 64-bit range, gives no value, which the property tree
// reports as its bad-data error.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <string>

namespace Orx {
namespace PropertyTree {

class ORLIX_COMMON_EXPORT CHexValueTranslator
{
public:
    typedef std::string internal_type;
    typedef std::int64_t external_type;

    boost::optional<external_type> get_value(const internal_type& text) const;
    // Written as "0x" and lower-case digits; negative values with a sign.
    boost::optional<internal_type> put_value(const external_type& value) const;
};

} // namespace PropertyTree
} // namespace Orx
