// The check every C API library's load records get: a copy of the library
// loaded at run time writes one "DLL_PROCESS_ATTACH (dynamic load)" record
// and, when unloaded, one "DLL_PROCESS_DETACH", both TRACE on the
// diagnostics logger with the library's source file and no function.
#pragma once

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <log4cplus/loglevel.h>

#include <filesystem>
#include <string>

namespace OrxTest {

// exported: the address of a function of the library; source: the file its
// records name.
inline void expectLoadRecordsOfACopy(void* exported, const std::string& source)
{
    Dl_info info{};
    ASSERT_NE(dladdr(exported, &info), 0);
    // Under another file name the library is loaded anew, with its records.
    CTempDir dir;
    const std::string copy =
        dir.file(std::filesystem::path(info.dli_fname).stem().string() + "_copy.so");
    std::filesystem::copy_file(info.dli_fname, copy);

    CLogCapture log("DiagLogger");
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(log.count("DLL_PROCESS_ATTACH (dynamic load)"), 1);
    EXPECT_EQ(log.count("DLL_PROCESS_ATTACH (static load)"), 0);
    dlclose(handle);
    EXPECT_EQ(log.count("DLL_PROCESS_DETACH"), 1);

    for (const CLogRecord& record : log.records()) {
        EXPECT_EQ(record.level, log4cplus::TRACE_LOG_LEVEL);
        EXPECT_EQ(record.file, source);
        EXPECT_EQ(record.function, "");
    }
}

} // namespace OrxTest
