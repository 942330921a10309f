// What the five element-factory bases share: their construction and
// destruction traces and the error for a factory that made nothing.
#pragma once

#include <string>

namespace Orx {
namespace ElementFactoryDetail {

// TRACE on "CtorDtorLogger".
void trace(const char* text);
// Logs "Exception std::runtime_error thrown: Could not create object of type
// <typeName>" on "ExceptionLogger" and throws that std::runtime_error.
[[noreturn]] void throwNotCreated(const std::string& typeName);

template <class Product>
Product* created(Product* product, const std::string& typeName)
{
    if (!product)
        throwNotCreated(typeName);
    return product;
}

} // namespace ElementFactoryDetail
} // namespace Orx
