/*
 * Looks up texts for emergency error codes in two static tables, chained from the specific to the
 * general. The pump lookup searches its own table and hands a miss to the DS434 lookup, which
 * hands its own misses to the CiA 301 lookup. For example, F051h is found at once, F011h in the
 * second table, and 8130h goes through to CiA 301.
 */
#include "parlo/profiles/ds434/EmcyErrCode.h"

#include "parlo/emcy/EmcyErrCode.h"

#include <cstddef>

namespace Zub {

namespace {

// The texts are string literals, so the returned pointers stay valid and must not be freed.
struct CEmcyText
{
    int code;
    const char* text;
};

// Linear search, with N deduced from the array so that a table needs no end marker. Null means the
// code is not in this table; the callers use it to go on to the next lookup.
template <std::size_t N>
const char* lookUp(const CEmcyText (&table)[N], int code)
{
    for (const CEmcyText& entry : table)
        if (entry.code == code)
            return entry.text;
    return nullptr;
}

} // namespace

namespace DS434 {
namespace EmcyErrCode {

const char* toString(int code)
{
    static const CEmcyText table[] = {
        {0xF001, "Invalid FSA command; generic error/unknown command"},
        {0xF002, "Invalid FSA command; target FSA state not supported"},
        {0xF003, "Invalid FSA command; selected command buffer or command buffer sub-index or supported"},
        {0xF004, "Invalid FSA command; single stepping not supported"},
        {0xF010, "Invalid operation command; generic error"},
        {0xF011, "Invalid operation command; command unknown"},
        {0xF012, "Invalid operation command; parameter missing"},
        {0xF020, "Invalid command structure; generic error"},
        {0xF021, "Invalid command structure; bit mask error"},
        {0xF022, "Invalid command structure; erroneous parameter"},
        {0xF030, "CPRAM; generic error"},
        {0xF031, "CPRAM; data cannot be transferred or stored due to current device state"},
        {0xF032, "CPRAM; Update with LAS application program failed"},
        {0xF033, "CPRAM; parameter locator inconsistency"},
    };
    const char* text = lookUp(table, code);
    return text != nullptr ? text : DS301::EmcyErrCode::toString(code);
}

} // namespace EmcyErrCode
} // namespace DS434

namespace DS434Pump {
namespace EmcyErrCode {

const char* toString(int code)
{
    static const CEmcyText table[] = {
        {0xF050, "Generic error of dilutor, dispenser or pump application"},
        {0xF051, "Accumulated volume value overflow"},
        {0xF052, "Generic valve error"},
        {0xF053, "Valve blocked"},
        {0xF054, "Actuator error (either motor- or electrical error"},
        {0xF055, "Motor error: return "},
        {0xF056, "Electrical error: return "},
        {0xF057, "Generic pressure error"},
    };
    const char* text = lookUp(table, code);
    return text != nullptr ? text : DS434::EmcyErrCode::toString(code);
}

} // namespace EmcyErrCode
} // namespace DS434Pump
} // namespace Zub
