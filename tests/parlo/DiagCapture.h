// Captures what the CANopen stack writes to the diagnostics logger.
#pragma once

#include "tests/support/LogCapture.h"
#include "zub/Diag.h"

#include <log4cplus/logger.h>

#include <string>

namespace ParloTest {

class CDiagCapture : public OrxTest::CLogCapture
{
public:
    CDiagCapture() : OrxTest::CLogCapture(loggerName()) {}

private:
    // Until the diagnostics are set up the diagnostics logger is the root.
    static std::string loggerName()
    {
        const log4cplus::Logger& logger = Zub::Diag::diagLogger();
        return logger.getName() == log4cplus::Logger::getRoot().getName() ? std::string() : logger.getName();
    }
};

} // namespace ParloTest
