// Private: the error text table shared by ErrorCodes.cpp and ErrorTexts.cpp.
#ifndef ZUB_ERRORTEXTS_P_H
#define ZUB_ERRORTEXTS_P_H

#include <cstddef>

namespace Zub {
namespace ErrorTexts {

struct Entry
{
    int code;
    const char* text;
};

// Sorted by ascending code, no duplicates.
extern const Entry kTable[];
extern const std::size_t kTableSize;

} // namespace ErrorTexts
} // namespace Zub

#endif // ZUB_ERRORTEXTS_P_H
