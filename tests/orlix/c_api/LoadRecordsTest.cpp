// The load and unload records of the bus C API library: a copy loaded at run
// time tells that it was loaded dynamically.
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

TEST(LoadRecordsTest, LibraryLoadedLaterTellsSo)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&OXB_Open), &info), 0);
    // Under another file name the library is loaded anew, with its records.
    CTempDir dir;
    const std::string copy = dir.file("libOrlix_Bus_API_copy.so");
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
        EXPECT_EQ(record.file, "orlix/c_api/Orlix_Bus_API.cpp");
        EXPECT_EQ(record.function, "");
    }
}

} // namespace
} // namespace OrxTest
