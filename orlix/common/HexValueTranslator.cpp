#include "orlix/common/HexValueTranslator.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace Orx {
namespace PropertyTree {

boost::optional<CHexValueTranslator::external_type>
CHexValueTranslator::get_value(const internal_type& text) const
{
    // strtoll skips blanks, takes a sign and a "0x" prefix and stops at the
    // first character that is no hexadecimal digit.
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 16);
    if (end == begin || errno == ERANGE)
        return boost::none;
    return static_cast<external_type>(value);
}

boost::optional<CHexValueTranslator::internal_type>
CHexValueTranslator::put_value(const external_type& value) const
{
    std::ostringstream text;
    if (value < 0)
        text << "-0x" << std::hex << (0 - static_cast<unsigned long long>(value));
    else
        text << "0x" << std::hex << value;
    return text.str();
}

} // namespace PropertyTree
} // namespace Orx
