// Bodies for the C API functions that call one operation without arguments
// on the object their handle gave: an action answers 0, a query its flag
// (1 or 0). Either runs inside a call frame, which maps what it throws.
#pragma once

namespace Orx {
namespace CApi {

// The answer of a flag function.
inline long flag(bool value)
{
    return value ? 1 : 0;
}

template <class Object, class Operation> auto action(Operation operation)
{
    return [operation](Object& object) -> long {
        (object.*operation)();
        return 0;
    };
}

template <class Object, class Operation> auto query(Operation operation)
{
    return [operation](Object& object) -> long { return flag((object.*operation)()); };
}

} // namespace CApi
} // namespace Orx
