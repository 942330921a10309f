// A property-tree translator that reads a value as one hexadecimal number,
// read whole as wholeNumber reads it: blanks around it, an optional sign, an
// optional "0x"/"0X" prefix and one "h"/"H" after the digits are allowed, so
// "0x03", "03", "3" and "3h" all give 3. Any other text after the number
// ("0x3 abc", "1,2"), a text without a hexadecimal digit, or a number outside
// the signed 64-bit range gives no value, which the property tree reports as
// its bad-data error: read as its leading number, it would be another value.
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
