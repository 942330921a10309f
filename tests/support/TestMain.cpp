// Test main of every test executable. Logging stays quiet unless a test
// attaches a CLogCapture to the logger it wants to see.
#include <gtest/gtest.h>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

int main(int argc, char** argv)
{
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
