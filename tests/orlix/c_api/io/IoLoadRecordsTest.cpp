// The load and unload records of the controller and I/O C API libraries: a
// copy of each loaded at run time tells that it was loaded dynamically.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <log4cplus/loglevel.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace OrxTest {
namespace {

void expectRecordsOfACopy(void* function, const std::string& source)
{
    Dl_info info{};
    ASSERT_NE(dladdr(function, &info), 0);
    // Under another file name the library is loaded anew, with its records.
    CTempDir dir;
    const std::string copy = dir.file("copy.so");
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

TEST(IoLoadRecordsTest, EachLibraryLoadedLaterTellsSo)
{
    expectRecordsOfACopy(reinterpret_cast<void*>(&OXC_WriteSetPoint),
                         "orlix/c_api/Orlix_Controller_API.cpp");
    expectRecordsOfACopy(reinterpret_cast<void*>(&OXAIO_ReadInput),
                         "orlix/c_api/Orlix_AnalogIO_API.cpp");
    expectRecordsOfACopy(reinterpret_cast<void*>(&OXDIO_WriteOn),
                         "orlix/c_api/Orlix_DigIO_API.cpp");
}

} // namespace
} // namespace OrxTest
