// A named object for tests: keeps its name and can report its destruction.
#pragma once

#include "orlix/common/NamedObject.h"

#include <functional>
#include <string>
#include <utility>

namespace OrxTest {

class CTestNamedObject : public Orx::INamedObject
{
public:
    explicit CTestNamedObject(std::string name, std::function<void()> onDestroy = {})
        : m_name(std::move(name)), m_onDestroy(std::move(onDestroy))
    {
    }
    ~CTestNamedObject() override
    {
        if (m_onDestroy)
            m_onDestroy();
    }
    const std::string& getName() const override { return m_name; }

private:
    std::string m_name;
    std::function<void()> m_onDestroy;
};

} // namespace OrxTest
