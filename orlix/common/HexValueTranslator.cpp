/*
 * Converts between property-tree text and signed 64-bit integers in hexadecimal, leaving all
 * parsing to wholeNumber.
 */
#include "orlix/common/HexValueTranslator.h"

#include "orlix/common/WholeNumber.h"

#include <sstream>

namespace Orx {
namespace PropertyTree {

boost::optional<CHexValueTranslator::external_type>
CHexValueTranslator::get_value(const internal_type& text) const
{
    int radix = 16;
    const boost::optional<long long> value = wholeNumber(text, radix);
    if (!value)
        return boost::none;
    return static_cast<external_type>(*value);
}

boost::optional<CHexValueTranslator::internal_type>
CHexValueTranslator::put_value(const external_type& value) const
{
    std::ostringstream text;
    // Negating in unsigned arithmetic keeps the lowest value defined: -2^63 becomes 2^63 and is
    // written as -0x8000000000000000, just as -16 gives -0x10.
    if (value < 0)
        text << "-0x" << std::hex << (0 - static_cast<unsigned long long>(value));
    else
        text << "0x" << std::hex << value;
    return text.str();
}

} // namespace PropertyTree
} // namespace Orx
