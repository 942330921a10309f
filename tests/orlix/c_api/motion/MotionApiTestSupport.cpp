/*
 * Supports the motion tests with helpers that find a configuration folder or axis handle, open and
 * close a configuration, and pick the error records out of a log capture.
 */
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include <log4cplus/loglevel.h>

namespace OrxTest {

const char* const kUntouched = "text before the call";

std::string configFolder(const std::string& name)
{
    return std::string(ORLIX_CONFIG_DIR) + "/" + name;
}

dev_hdl configuredAxis(const std::string& name)
{
    // The name is checked first, so an unknown axis fails the test and gives handle 0 instead of
    // reaching lookup.
    if (!Orx::IAxisInterface::NameServer.isRegistered(name)) {
        ADD_FAILURE() << "no axis " << name;
        return 0;
    }
    return axisHandleOf(Orx::IAxisInterface::NameServer.lookup(name));
}

void markLastError()
{
    OXB_SetLastErrorString(kUntouched);
}

std::vector<CLogRecord> errorRecords(const CLogCapture& capture)
{
    std::vector<CLogRecord> errors;
    for (const CLogRecord& record : capture.records()) {
        if (record.level == log4cplus::ERROR_LOG_LEVEL)
            errors.push_back(record);
    }
    return errors;
}

void openAndStart(const std::string& folder)
{
    // A failed ASSERT leaves this function only: start is skipped, but the caller runs on.
    ASSERT_EQ(OXB_Open(folder.c_str(), nullptr), 0) << lastError();
    ASSERT_EQ(OXB_Start(), 0) << lastError();
}

void stopAndClose()
{
    EXPECT_EQ(OXB_Stop(), 0);
    EXPECT_EQ(OXB_Close(), 0);
}

} // namespace OrxTest
