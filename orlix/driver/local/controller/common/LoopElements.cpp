// Out-of-line parts of the small element interfaces, so that each has one
// home for its type information.
#include "orlix/driver/local/controller/common/ILoopIn.h"
#include "orlix/driver/local/controller/common/ILoopInOut.h"
#include "orlix/driver/local/controller/common/ILoopOut.h"
#include "orlix/driver/local/controller/common/ILoopProcessor.h"

namespace Orx {

ILoopInInterface::~ILoopInInterface() = default;

ILoopOutInterface::~ILoopOutInterface() = default;

void ILoopOutInterface::setEnabled(bool)
{
}

void ILoopOutInterface::write(double value)
{
    if (m_lastWritten && *m_lastWritten == value)
        return;
    m_lastWritten = value;
    try {
        writeOutputValue(value);
    } catch (...) {
        // The value did not arrive: the next write of it must not be dropped.
        m_lastWritten.reset();
        throw;
    }
}

ILoopIn::~ILoopIn() = default;

void ILoopIn::init()
{
}

ILoopOut::~ILoopOut() = default;

void ILoopOut::init()
{
}

ILoopInOut::~ILoopInOut() = default;

ILoopProcessor::~ILoopProcessor() = default;

} // namespace Orx
