// Sets or clears one environment variable for the lifetime of the object and
// puts the previous value back afterwards.
#pragma once

#include <optional>
#include <string>

namespace OrxTest {

class CScopedEnv
{
public:
    CScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace OrxTest
