// Where a loop puts its control value. Loops go through write(), which passes
// a value on only when it differs from the one written before, so an output
// sees a change, not every cycle.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

#include <optional>

namespace Orx {

class ORLIX_LOCAL_EXPORT ILoopOutInterface
{
public:
    ILoopOutInterface() = default;
    ILoopOutInterface(const ILoopOutInterface&) = delete;
    ILoopOutInterface& operator=(const ILoopOutInterface&) = delete;

    // Declared before the destructor: every output's first slot.
    virtual void writeOutputValue(double value) = 0;
    virtual ~ILoopOutInterface();
    // The loop feeding this output was enabled or disabled.
    virtual void setEnabled(bool enabled);

    // Calls writeOutputValue unless value equals the last written value. NaN
    // equals nothing and always passes; the first write always passes. Takes
    // no lock: the writing loop holds its own.
    void write(double value);

private:
    std::optional<double> m_lastWritten;
};

} // namespace Orx
