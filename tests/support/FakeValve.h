// A minimal valve for tests that need one in the valve name server: it
// records the positions it is switched to.
#pragma once

#include "orlix/device/valve/IValve.h"
#include "orlix/device/valve/IValve_p.h"

#include <string>
#include <vector>

namespace OrxTest {

class CFakeValve : public Orx::IValve
{
public:
    explicit CFakeValve(const std::string& name, int positions = 2)
        : Orx::IValve(name, new Orx::IValvePrivate(this)), m_positions(positions)
    {
    }

    void switchToPosition(int position) override
    {
        m_switches.push_back(position);
        m_position = position;
    }
    void toggle() override { switchToPosition((m_position + 1) % m_positions); }
    int actualValvePosition() override { return m_position; }
    int numberOfValvePositions() const override { return m_positions; }

    // Every position switched to, in order.
    const std::vector<int>& switches() const { return m_switches; }

private:
    int m_positions;
    int m_position = Orx::IValve::POSITION_UNKNOWN;
    std::vector<int> m_switches;
};

} // namespace OrxTest
