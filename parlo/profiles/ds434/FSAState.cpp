/*
 * Builds the table of FSA state names once and returns the same read-only map on each call.
 */
#include "parlo/profiles/ds434/FSAState.h"

#include "zub/EnumStringMap.h"

namespace Zub {
namespace DS434 {

namespace {

void fill(CEnumStringMap& map)
{
    map.insert(FSA_STATE_RESERVED, "Reserved");
    map.insert(FSA_STATE_IDLE, "Idle");
    map.insert(FSA_STATE_CONFIG, "Config");
    map.insert(FSA_STATE_NON_OPERATING, "Non-operating");
    map.insert(FSA_STATE_OPERATING, "Operating");
    map.insert(FSA_STATE_TERMINATED, "Terminated");
    map.insert(FSA_STATE_INTERRUPTED, "Interrupted");
    map.insert(FSA_STATE_ERROR, "Error");
    map.insert(FSA_STATE_DIRECT_EXECUTION, "Direct execution");
    map.insert(FSA_STATE_INVALID, "Invalid");
}

} // namespace

const CEnumStringMap& fsaStateNames()
{
    struct CNames
    {
        CNames() { fill(map); }
        CEnumStringMap map;
    };
    // A function-local static is filled once, on first use, even with several threads; the
    // constructor does the filling because names is const.
    static const CNames names;
    return names.map;
}

} // namespace DS434
} // namespace Zub
