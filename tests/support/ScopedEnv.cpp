/*
 * Swaps an environment variable's value and puts the old one back, with an empty optional meaning
 * unset both ways.
 */
#include "tests/support/ScopedEnv.h"

#include <cstdlib>

namespace OrxTest {

static void assign(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

CScopedEnv::CScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : m_name(name)
{
    // Copied now, since setenv may invalidate getenv's pointer.
    if (const char* old = std::getenv(name.c_str()))
        m_previous = old;
    assign(name, value);
}

CScopedEnv::~CScopedEnv()
{
    assign(m_name, m_previous);
}

} // namespace OrxTest
